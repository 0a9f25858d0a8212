# Cluster monitor and inter-node communication.
PROTOTYPE SECTION * ping-group "Group of hosts pinged; alive while one of them answers" {
  ITEM timeout "Timeout for ping responses" { uint16 seconds; }
  ITEM * host "Host to ping" {
    host target;
    key host source-address = [0.0.0.0];
  }
  CASE (!host) "At least one HOST must be specified";
  CASE (!timeout) "Ping timeout must be specified";
}

# Statistics sections that a daemon accepts but does not use.
PROTOTYPE SECTION unused-summary "Statistics not kept by this daemon" IS summary {
  EXCLUDE *;
}

PROTOTYPE SECTION doderoz "Cluster monitor" {
  ITEM phase IS phase;
  ITEM * tag IS cfg-tag;
  SECTION log-debug "Debug log" IS log;
  SECTION log-stats "Statistics log" IS log;
  ITEM use-resolver IS use-resolver;
  ITEM cfg-resolution IS cfg-resolution;
  SECTION monitoring IS monitoring;
  SECTION stats-daily "Daily statistics" IS unused-summary;
  SECTION stats-weekly "Weekly statistics" IS unused-summary;
  SECTION stats-monthly "Monthly statistics" IS unused-summary;
  ITEM nodaemon "Do not daemonize";
  ITEM singleproc "Do not fork";
  ITEM app-user "User to run as" { str name = "velkor"; }
  ITEM idle-timeout "Inactivity timeout in seconds" { uint32 seconds = 3600; }
  ITEM run-block-sigalrm "Block the alarm signal while a module runs" { yes-no val = yes; }
  SECTION listen-on IS listen-on {
    USE non-transparent AS socket;
    EXCLUDE transparent;
    LOCK socket.proto = tcp;
    CASE PIKE-501-C (!socket) "Exactly one address to listen on must be specified";
    CASE (duplicite_heart_beat());
  }
  SECTION udpserver "UDP server limits" {
    ITEM max-sessions "Simultaneously active sessions" { uint16 number; }
    CASE (!max-sessions) "Maximum number of sessions must be specified";
  }
  ITEM priority "Process priority" {
    SELECT proc-priority type = realtime;
    uint8 realtime = 16 BRANCH { realtime };
    CASE (realtime > 31) "Priority value must be between 0 and 31";
  }
  ITEM status-file "File with the current cluster status" { str name = "/var/run/doderoz.status"; }
  ITEM hmac "HMAC check of the cluster packets" {
    key optional = 0;
    SECRET str shared-secret;
    CASE (hmac_misconfigured());
  }
  ITEM devd-socket "Socket of the device daemon" { str path = "/var/run/devd.pipe"; }
  SECTION * virtual-cluster "Set of virtual addresses with redundancy monitoring" {
    ITEM id "Virtual cluster ID" { uint8 id = 0; }
    ITEM * interface "Virtual interface of the cluster" { interface-NAME virt; }
    ITEM hello-period "Period of the HELLO subprotocol" { uint8 sec = 1; }
    ITEM hello-timeout "HELLO timeout" { uint8 sec = 10; }
    SECTION * ping-group IS ping-group;
    ITEM * iface-monitor "Monitored interface" { interface-NAME name; }
    ITEM down-timeout "Unreachable time before going down" { uint32 sec = 0; }
    ITEM up-timeout "Reachable time before going up" { uint32 sec = 0; }
    ITEM preemptive "Preemptive mode" { yes-no status = yes; }
    ITEM primary "The primary node in preemptive mode" { yes-no status = no; }
    ITEM * control "Control of components on a change of role" {
      SELECT pike-control-type type = tag;
      str tag BRANCH { tag };
      str up BRANCH { cmd };
      str down BRANCH { cmd };
    }
    CASE (void_virtual_cluster());
  }
  CASE (!virtual-cluster) "At least one VIRTUAL-CLUSTER must be defined";
  CASE (duplicite_virtual_cluster_id());
  CASE (!hmac) "HMAC has to be configured";
  DEPENDENCY ADD use-resolver;
  DEPENDENCY ADD sysctl;
  DEPENDENCY ADD use-resolver;
  DEPENDENCY ADD sysctl;
}

PROTOTYPE SECTION zidur "Inter-node communication master" {
  ITEM phase IS phase { DEFAULT number = 20; }
  ITEM * tag IS cfg-tag;
  SECTION listen-on IS listen-on {
    DENY-ADDR-FORM NAME + IPV6;
    USE non-transparent AS socket;
    EXCLUDE transparent;
    LOCK socket.version = ipv4;
    LOCK socket.proto = tcp;
    CASE (!socket) "At least one address to listen on must be specified";
  }
  ITEM priv-key "Private SSH key of the master" { shared-file-NAME id-rsa; }
  SECTION * slave "Slave admitted" {
    ITEM pub-key "Public SSH key of the slave" { shared-file-NAME id-rsa-pub; }
    CASE (!pub-key) "Public key must be specified";
  }
  CASE (!listen-on) "Listen-on must be specified";
  CASE (!priv-key) "Private key must be specified";
}

PROTOTYPE SECTION vuzuv "Inter-node communication slave" {
  ITEM phase IS phase { DEFAULT number = 20; }
  ITEM * tag IS cfg-tag;
  ITEM priv-key "Private SSH key of the slave" { shared-file-NAME id-rsa; }
  SECTION * master "Master to connect to" {
    ITEM addr "Address of the master" { sock addr; }
    ITEM pub-key "Public SSH key of the master" { shared-file-NAME id-rsa-pub; }
    CASE (!addr) "Address of the zere daemon must be specified";
    CASE (!pub-key) "Public key must be specified";
  }
  CASE (!priv-key) "Private key must be specified";
}
