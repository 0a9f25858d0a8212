# Local mailer and SSH servers.
PROTOTYPE SECTION local-mailer "Local mailer" {
  ITEM phase IS phase { DEFAULT number = 40; }
  ITEM master-cf "Source of the master.cf files" { shared-file-NAME file; }
  ITEM transport-map "Transport map" {
    SELECT postfix-transport-map-mode mode = none;
    host fallback BRANCH { fallback };
    port port BRANCH { fallback };
    shared-file-NAME file BRANCH { extern };
  }
}
PROTOTYPE SECTION * ssh-server "SSH server" {
  ITEM phase IS phase { DEFAULT number = 30; }
  ITEM * tag IS cfg-tag;
  SECTION listen-on IS listen-on {
    USE non-transparent AS socket;
    EXCLUDE transparent;
    DEFAULT socket.port = 22;
    DEFAULT socket.proto = tcp;
  }
  CASE (!listen-on) "Addresses to listen on must be specified";
}
