# Antivirus, antispam and document filters.

PROTOTYPE SECTION sock-opt "Options of the connection to the engine" {
  ITEM conn-timeout "Longest connect time" {
    uint16 seconds = 75;
    CASE (seconds == 0) "Timeout must not be set to zero";
  }
  ITEM recv-timeout "Longest socket read time" {
    uint16 seconds = 120;
    CASE (seconds == 0) "Timeout must not be set to zero";
  }
  ITEM recv-bufsize "Input buffer size" { uint32 bytes = 16384; }
  ITEM send-timeout "Longest socket write wait" {
    uint16 seconds = 120;
    CASE (seconds == 0) "Timeout must not be set to zero";
  }
  ITEM close-timeout "Longest wait for the peer to close its half (0: reset)" { uint16 seconds = 5; }
  ITEM send-bufsize "Output buffer size" { uint32 bytes = 16384; }
  ITEM log-limit "Per-block data limit of the full log" { uint32 bytes; }
  EXCLUDE recv-timeout;
  EXCLUDE send-timeout;
}

PROTOTYPE SECTION * antivirus "Antivirus" {
  ITEM connection "Engine and socket" {
    SELECT antivirus-protocol protocol;
    sock inet-socket BRANCH { clamav-file, clamav-net, kav-net, icap };
    str uri = "/av" BRANCH { icap };
  }
  SECTION sock-opt IS sock-opt;
  ITEM timeout "Total time for checking one document, seconds" { uint16 sec = 300; }
  ITEM comm-dir "Directory for communication with the engine" { str path = "/data/tmp/antivirus"; }
  ITEM altq "ALTQ queues for data sent to the engine" IS altq2;
  ITEM max-checked-size "Largest part of a document sent to the engine" {
    uint64 bytes;
    key skip = 0;
  }
  ITEM icap-pass-200-with-pure-body "A 200 OK response with the bare document counts as virus-free" {
    enabling status = enable;
  }
  ITEM persistent-stream "Keep the engine connection open across attempts at one file";
  SECTION clamav-agent "ClamAV engine run as a local agent" {
    ITEM phase IS phase { DEFAULT number = 40; }
    ITEM * tag IS cfg-tag;
    ITEM exclude-pua "Values of the engine's ExcludePUA option, comma-separated" {
      str list = "Packed,PUA.Win.Packer,EncryptedDoc";
    }
    ITEM * clamd-raw "Raw line of the engine's configuration" { str line; }
    ITEM custom-db-source "Where the custom virus-database URLs come from" {
      SELECT database-source src = file;
      str file = "/usr/local/velkor/etc/clamav-custom-db-urls" BRANCH { file };
    }
    ITEM * custom-db-url "A further custom virus-database URL" { str url; }
    ITEM * freshclam-raw "Raw line of the updater's configuration" { str line; }
  }
  SECTION kav-agent "Kaspersky engine run as a local agent" {
    ITEM phase IS phase { DEFAULT number = 40; }
    ITEM * tag IS cfg-tag;
    ITEM max-http-sessions-num "Most HTTP sessions handled at once" { uint16 value = 6; }
    ITEM accept-queue-len "Listen backlog of the agent" { uint16 value = 1024; }
    ITEM scanners-count "Number of scanning processes" { uint16 value = 1; }
    ITEM threads-count "Most scanning threads at once" { uint16 value = 6; }
    ITEM queue-len "Longest queue of asynchronous scanning tasks" { uint16 value = 1024; }
    ITEM timeout "Time for scanning one document, seconds" { uint16 sec = 300; }
    ITEM log-level "Engine log level (L0: off)" { kav-debug-level value = 0; }
    ITEM watchdog "Periodic check that the engine runs" {
      yes-no enabled = yes;
      key str schedule = "00-59/30 * * * *";
    }
    CASE KAVD-500-W (threads-count.value < scanners-count.value) "THREADS-COUNT >= SCANNERS-COUNT is recommended.";
    CASE KAVD-501-W (threads-count.value < max-http-sessions-num.value)
      "THREADS-COUNT >= MAX-HTTP-SESSIONS-NUM is recommended.";
  }
  CASE ((clamav-agent || kav-agent) && connection.protocol == icap) "ICAP Antivirus engine is not available as agent";
  CASE (kav-agent && connection.protocol != kav-net) "KAV-AGENT are allowed only for KAV-NET antivirus";
  CASE (clamav-agent && connection.protocol != clamav-net && connection.protocol != clamav-file)
    "CLAMAV-AGENT are allowed only for CLAMAV-* antiviruses";
}

PROTOTYPE SECTION * antispam "Antispam" {
  ITEM connection "Socket address of the antispam daemon" { sock socket; }
  SECTION sock-opt IS sock-opt;
  ITEM altq "ALTQ queues for data sent to the daemon" IS altq2;
  CASE (!connection) "Connection parameters of SpamAssassin server must be defined";
}

PROTOTYPE ITEM * html-rule "Rule removing or keeping active content" {
  accept-deny action;
  str-SET val;
}
PROTOTYPE ITEM html-replacement "Text put in place of removed content" { str val; }

PROTOTYPE SECTION * html-filter "HTML filter" {
  ITEM * script-tag-language "SCRIPT elements by scripting language" IS html-rule;
  ITEM replace-head-script-tags "Replacement of scripts removed from HEAD" IS html-replacement;
  ITEM replace-body-script-tags "Replacement of scripts removed from BODY" IS html-replacement;
  ITEM * style-tag-type "STYLE elements by type" IS html-rule;
  ITEM replace-style-tags "Replacement of removed STYLE elements" IS html-replacement;
  ITEM * iframe-tag-src "IFRAME elements by source" IS html-rule;
  ITEM replace-iframe-tags "Replacement of removed IFRAME elements" IS html-replacement;
  ITEM * intrinsic-language "Intrinsic event attributes by scripting language" IS html-rule;
  ITEM * intrinsic-hack "Intrinsic event attributes by value" IS html-rule;
  ITEM replace-intrinsic "Replacement of removed intrinsic events" IS html-replacement;
  ITEM * macro-language "Attributes holding script macros by scripting language" IS html-rule;
  ITEM * macro-hack "Attributes holding script macros by value" IS html-rule;
  ITEM replace-macros "Replacement of removed macros" IS html-replacement;
  ITEM * uri "URI-valued attributes" IS html-rule;
  ITEM replace-uri "Replacement of removed URI-valued attributes" IS html-replacement;
  ITEM * embed-tag-type "EMBED elements by type and language" IS html-rule;
  ITEM * embed-src-hack "EMBED elements by source" IS html-rule;
  ITEM * embed-plugin-hack "EMBED elements by plug-in page" IS html-rule;
  ITEM replace-head-embed-tags "Replacement of embeds removed from HEAD" IS html-replacement;
  ITEM replace-body-embed-tags "Replacement of embeds removed from BODY" IS html-replacement;
  ITEM * applet "APPLET elements by code and object" IS html-rule;
  ITEM replace-applets "Replacement of removed applets" IS html-replacement;
  ITEM * object "OBJECT elements by type and code type" IS html-rule;
  ITEM * object-classid-hack "OBJECT elements by class identifier" IS html-rule;
  ITEM * object-data-hack "OBJECT elements by data" IS html-rule;
  ITEM replace-head-object-tags "Replacement of objects removed from HEAD" IS html-replacement;
  ITEM replace-body-object-tags "Replacement of objects removed from BODY" IS html-replacement;
  ITEM * param-tags "PARAM tags by name and value" {
    accept-deny action;
    str-SET name;
    str-SET value;
  }
  ITEM replace-param "Replacement of removed PARAM tags" IS html-replacement;
  ITEM script-end-hack "SCRIPT and STYLE content ends only at the matching end tag";
}

# Reactions to one format violation; the strict forms refuse DROP.
PROTOTYPE ITEM * mail-violation "Reactions to a format violation" {
  mail-reaction clear = fix;
  mail-reaction signed = pass;
  key mail-fallback fallback = pass;
  CASE (clear == drop || signed == drop || fallback == drop) "DROP reaction is not allowed here";
}
PROTOTYPE ITEM * mail-violation-limit "Reactions to a format violation above a line length" {
  mail-reaction clear = fix;
  mail-reaction signed = pass;
  key mail-fallback fallback = pass;
  uint16 limit = 0;
  CASE (clear == drop || signed == drop || fallback == drop) "DROP reaction is not allowed here";
}
PROTOTYPE ITEM * mail-header-violation "Reactions to a format violation in headers" {
  mail-reaction clear = fix;
  mail-reaction signed = pass;
  key mail-fallback fallback = pass;
  str-SET header = *;
}

PROTOTYPE SECTION * mail-filter "Mail filter" {
  ITEM stamp-limit "Most Received headers in a mail" {
    uint16 number = 30;
    str text = 0;
  }
  ITEM stamp-filter "Remove Received headers, counting them in X-Velkor-Loop-Info";
  ITEM * unflagged-8bit "Unannounced 8-bit transport" IS mail-violation;
  ITEM * bad-end-of-line "Wrong end-of-line sequences" IS mail-violation;
  ITEM * invalid-header "Headers of invalid format" IS mail-header-violation;
  ITEM * long-header-lines "Headers longer than 1000 characters" {
    mail-reaction clear = fix;
    mail-reaction signed = pass;
    key mail-fallback fallback = pass;
    str-SET header = *;
    uint16 limit = 0;
  }
  ITEM * invalid-chars "Bare NUL and CR characters" IS mail-violation;
  ITEM * header-8bit-chars "Non-ASCII characters in headers" IS mail-header-violation;
  ITEM * bad-boundary-chars "Invalid characters in MIME boundaries" IS mail-violation;
  ITEM * bad-boundary-length "Boundaries longer than 70 characters" IS mail-violation;
  ITEM * long-body-lines "Body lines longer than 998 characters" IS mail-violation-limit;
  ITEM * long-encoded-lines "Encoded lines longer than 76 characters" IS mail-violation-limit;
  ITEM enc-line-len "Line length limit of encoded lines" { uint16 len = 80; }
  ITEM * bad-mime-struct "Invalid MIME structure" IS mail-violation;
  ITEM * invalid-encoding "Invalid Content-Transfer-Encoding modes" {
    mail-reaction clear = fix;
    mail-reaction signed = pass;
    key mail-fallback fallback = pass;
    str-SET header = *;
    CASE (clear == drop || signed == drop || fallback == drop) "DROP reaction is not allowed here";
  }
  ITEM treat-rfc822-as-text "Read included mail documents as plain text";
}

PROTOTYPE SECTION * data-match "Data matching rules" {
  ITEM max-size "Data after which the final decision is given" { uint32 bytes = 512; }
  ITEM init-match "PASS tests are made only within this much data" { uint32 bytes = 0; }
  ITEM max-match "Longest matching piece" { uint32 bytes = 0; }
  ITEM step-size "Matching is repeated every this many new bytes" { uint32 bytes; }
  ITEM step-match "Matching is repeated whenever COND matches" {
    str-SET cond;
    uint32 back = 0;
  }
  ITEM * test "One matching test" {
    SELECT data-match-action action;
    str-SET match BRANCH { pass, accept, deny, require, html-save, html-hash };
    key match-data-mime = 0 BRANCH { pass, accept, deny, require };
    str-LIST controls BRANCH { html-replace, html-replace-radius };
    str file BRANCH { html-save, html-hash, html-alert, html-replace, html-replace-radius };
    key str-LIST report-controls = 0 BRANCH { html-replace, html-replace-radius };
    key store-orig = 0 BRANCH { html-save };
    key deny = 0 BRANCH { html-alert };
    key keep-not-found = 0 BRANCH { html-replace, html-replace-radius };
    key str replace-not-found = 0 BRANCH { html-replace, html-replace-radius };
    key radius-client-NAME radius BRANCH { html-replace-radius };
    key str radius-delimiter BRANCH { html-replace-radius };
    CASE (keep-not-found && replace-not-found) "Only one of elements KEEP-NOT-FOUND and REPLACE-NOT-FOUND may be specified";
    CASE (html_replace_ctl_list_len()) "CONTROL must contain at least 2 items if HTML-REPLACE-RADIUS action is used.";
  }
}
