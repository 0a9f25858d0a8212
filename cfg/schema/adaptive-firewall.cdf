# Adaptive firewall and its IDS agent.
PROTOTYPE SECTION adaptive-firewall "Adaptive IDS/IPS system" {
  SECTION ids-agent "IDS agent" {
    ITEM phase IS phase;
    ITEM * tag IS cfg-tag;
    ITEM * iface "Interface watched by the agent" { interface-NAME name; }
    SECTION rules "Rules of the agent" {
      ITEM * include-rules "Rules written raw in a shared file" { shared-file-NAME file; }
      ITEM * modify-rules "Rules to modify" {
        uint64-LIST sid;
        regexp replace-regex;
        str replace-with;
      }
      ITEM enable-rules "Rules to enable" { uint64-LIST sid; }
      ITEM disable-rules "Rules to disable" { uint64-LIST sid; }
      ITEM change-rules-to-block "Rules whose action becomes block" { uint64-LIST sid; }
    }
    SECTION engine "Engine of the agent" {
      ITEM cfg-file "Configuration file of the agent" { shared-file-NAME file; }
    }
  }
  SECTION honeypot "Dummy server whose clients are port scanners" IS listen-on {
    EXCLUDE transparent;
  }
}
