# Cluster monitor and inter-node communication.
PROTOTYPE SECTION doderoz "Cluster monitor" IS alone-application {
  SECTION listen-on IS listen-on {
    USE non-transparent AS socket;
    EXCLUDE transparent;
  }
  SECTION * virtual-cluster "Set of virtual addresses with redundancy monitoring" {
    ITEM * interface "Virtual interface of the cluster" { interface-NAME virt; }
    ITEM * iface-monitor "Monitored interface" { interface-NAME name; }
  }
  DEPENDENCY ADD use-resolver;
  DEPENDENCY ADD sysctl;
}

PROTOTYPE SECTION zidur "Inter-node communication master" {
  ITEM phase IS phase { DEFAULT number = 20; }
  ITEM * tag IS cfg-tag;
  SECTION listen-on IS listen-on {
    USE non-transparent AS socket;
    EXCLUDE transparent;
  }
  ITEM priv-key "Private SSH key of the master" { shared-file-NAME id-rsa; }
  SECTION * slave "Slave admitted" {
    ITEM pub-key "Public SSH key of the slave" { shared-file-NAME id-rsa-pub; }
  }
}

PROTOTYPE SECTION vuzuv "Inter-node communication slave" {
  ITEM phase IS phase { DEFAULT number = 20; }
  ITEM * tag IS cfg-tag;
  ITEM priv-key "Private SSH key of the slave" { shared-file-NAME id-rsa; }
  SECTION * master "Master to connect to" {
    ITEM addr "Address of the master" { sock addr; }
    ITEM pub-key "Public SSH key of the master" { shared-file-NAME id-rsa-pub; }
  }
}
