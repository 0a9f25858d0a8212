# The FTP proxy: sessions, then the FTP commands of a session, then the files it
# transfers.
PROTOTYPE SECTION * ftp-proxy "FTP proxy" IS proxy {
  EXCLUDE monitoring.aproxy-user;
  USE monitoring.data AS file;
  DEFAULT idle-timeout.seconds = 900;
  DEFAULT listen-on.non-transparent.port = 21;
  DEFAULT listen-on.transparent.port = 21;
  LOCK listen-on.non-transparent.proto = tcp;
  LOCK listen-on.transparent.proto = tcp;
  CASE.listen-on (!non-transparent && !transparent) "At least one address to listen on must be specified";
  EXCLUDE udpserver;
  CASE.doctype-identification.order (ftp_ident_method_types()) "Only EXTENSION and MAGIC allowed for doctype identification";
  SECTION client-ctrl "Control connection from the client" IS socket-options {
    EXCLUDE conn-timeout;
    EXCLUDE recv-timeout;
    EXCLUDE send-timeout;
    DEFAULT recv-bufsize.bytes = 1536;
  }
  SECTION server-ctrl "Control connection to the server" IS socket-options {
    EXCLUDE recv-timeout;
    EXCLUDE send-timeout;
    DEFAULT send-bufsize.bytes = 1536;
  }
  SECTION client-data "Data connection with the client" IS socket-options {
    EXCLUDE recv-timeout;
    EXCLUDE send-timeout;
  }
  SECTION server-data "Data connection with the server" IS socket-options {
    EXCLUDE recv-timeout;
    EXCLUDE send-timeout;
  }
  ITEM init-timeout "Time limit of the initial phase of a session" { uint16 seconds = 120; }
  ITEM init-cmdlimit "Most commands in the initial phase of a session" { uint16 number = 10; }
  ITEM * data-transfer "Data-connection method towards the listed servers" {
    data-type type;
    host-SET list = *;
  }
  ITEM retry-data "Further data blocks tried without looking at the control connection" { uint8 attempts = 0; }
  SECTION * session-acl "First-phase access control list" IS acl-1 {
    EXCLUDE user;
    EXCLUDE idle-timeout-peer;
    CASE.doctype-ident-order (ftp_ident_method_types()) "Only EXTENSION and MAGIC allowed for doctype identification";
    CASE.auth (mode == allowed) "OOB authentication mode cannot be ALLOWED";
    ITEM language "Language and character set of the replies" IS nls;
    SECTION msgs "Texts of the greeting" {
      ITEM welcome "First part: introduces the host" { str text; }
      ITEM hello-conn "Second part when the client gives remote user and host" { str text; }
      ITEM hello-autr "Second part when the client authenticates and gives the remote user" { str text; }
      ITEM hello-aunt "Second part when the client gives authentication user, remote user and host" { str text; }
      ITEM hello-user "Second part when the client gives the remote user" { str text; }
    }
    ITEM hand-off "Forward the session to a next-hop proxy" {
      sock addr;
      str cmd;
      data-type data = auto;
    }
    ITEM data-port "Local port of active data connections to clients" { port port; }
    ITEM htftp-mode "Serve the client in HTTP-to-FTP mode";
    CASE (accept && !auth) "Authentication method must be set";
  }
  SECTION * command-acl "Handling of FTP commands" IS acl-2 {
    USE parent-acl AS session-acl;
    CASE.doctype-ident-order (ftp_ident_method_types()) "Only EXTENSION and MAGIC allowed for doctype identification";
    ITEM enable-port "The user may name the server port";
    ITEM * command "Permit, deny or abort the listed commands" {
      ftp-cmd-SET names;
      SELECT permission perm;
      key uint64 size = 0 BRANCH { permit };
    }
    ITEM * feature "Pass or remove features of the server's FEAT reply" {
      str-SET names;
      key str-SET param = *;
      pass-remove policy;
    }
    ITEM control-client-altq "Queues of data to the client on the control connection" IS altq2;
    ITEM control-server-altq "Queues of data to the server on the control connection" IS altq2;
    ITEM data-client-altq "Queues of data to the client on the data connection" IS altq2;
    ITEM data-server-altq "Queues of data to the server on the data connection" IS altq2;
    CASE (accept && !command) "Command configuration must be set";
  }
  SECTION * doc-acl "Handling of transferred files" IS acl-3 {
    USE parent-acl AS command-acl;
    EXCLUDE size;
    EXCLUDE content-type;
    EXCLUDE virus-status;
    EXCLUDE modify-header;
    EXCLUDE replace;
    ITEM * filename "Condition on the name of the file" { str-SET names; }
    ITEM antivirus IS antivirus-keepalive;
    ITEM accept-antivirus-status IS accept-antivirus-status;
    ITEM control-client-altq "Queues of data to the client on the control connection" IS altq2;
    ITEM control-server-altq "Queues of data to the server on the control connection" IS altq2;
    ITEM data-client-altq "Queues of data to the client on the data connection" IS altq2;
    ITEM data-server-altq "Queues of data to the server on the data connection" IS altq2;
    CASE (antivirus && deny) "Item ANTIVIRUS not allowed if DENY is on";
    CASE (accept-antivirus-status && deny) "Item ACCEPT-ANTIVIRUS-STATUS not allowed if DENY is on";
  }
  DEPENDENCY ADD admin;
  CASE (!session-acl) "At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)";
  CASE (!command-acl) "At least one COMMAND-ACL must be specified";
  CASE (!doc-acl) "At least one DOC-ACL must be specified";
}
