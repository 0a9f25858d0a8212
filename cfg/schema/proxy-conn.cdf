# Connection and TLS blocks of the proxies: socket options, the TLS session cache and
# the certificate conditions.

PROTOTYPE SECTION socket-options "Socket options of a connection" {
  ITEM conn-timeout "Longest time to establish the connection" {
    uint16 seconds = 75;
    CASE (seconds == 0) "Timeout must not be set to zero";
  }
  ITEM recv-timeout "Longest wait for data to read" {
    uint16 seconds = 120;
    CASE (seconds == 0) "Timeout must not be set to zero";
  }
  ITEM recv-bufsize "Input buffer size" { uint32 bytes = 16384; }
  ITEM send-timeout "Longest wait to write" {
    uint16 seconds = 120;
    CASE (seconds == 0) "Timeout must not be set to zero";
  }
  ITEM close-timeout "Wait for the peer to close its half (0: reset it)" { uint16 seconds = 5; }
  ITEM send-bufsize "Output buffer size" { uint32 bytes = 16384; }
  ITEM log-limit "Data limit of a block of the full log for this connection" { uint32 bytes; }
}

PROTOTYPE SECTION ssl-session-cache "Cache of TLS sessions kept for resumption" {
  ITEM capacity "Most sessions cached on the server and on the client side" {
    uint16 server = 0;
    uint16 client = 0;
  }
  ITEM dir "Directory of the session files" { str val; }
  ITEM lock "Lock of the cache" { str path = 0; }
  CASE (!dir) "Item DIR (session cache directory) must be set";
}

PROTOTYPE ITEM * cert-match "Condition on a peer certificate's subject and issuer" {
  key str-SET subject = *;
  key str-SET issuer = *;
}
