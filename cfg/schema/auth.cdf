# Authentication services. They come before the common definitions, whose AUTH item names
# them, so their items are written out here.
PROTOTYPE SECTION * radius-client "RADIUS client identity and its servers" {
  ITEM nas "NAS identification" { str id; }
  ITEM groups "Attribute of the access-accept reply that carries the groups" { radius-attr attr = reply-message; }
  ITEM * server "RADIUS server with its shared secret" {
    host host;
    key port port = 0;
    SECRET str secret;
    uint16 timeout = 5;
    uint16 tries = 5;
  }
  CASE (!nas) "Item NAS required";
  CASE (!server) "Item SERVER required";
}

PROTOTYPE SECTION * ldap-client-auth "LDAP directory for authentication and group lookup" {
  ITEM server "LDAP server locations and timeout" {
    str-LIST uri;
    key uint32 timeout = 2;
  }
  SECTION ssl "TLS towards the LDAP server" {
    ITEM id "Own private key and certificate" {
      shared-file-NAME private-key;
      shared-file-NAME certificate;
    }
    ITEM auth-cert "Certificates of trusted certification authorities" {
      key shared-file-NAME file = 0;
      key shared-dir-NAME dir = 0;
    }
    ITEM tls-reqcert "Whether the server's certificate is required and checked" {
      ldap-tls-reqcert-mode tls-reqcert-mode = demand;
    }
  }
  ITEM bindinfo "Distinguished name and password to bind with" {
    str binddn;
    SECRET str bindpasswd;
  }
  ITEM kerberos "Bind with Kerberos authentication";
  ITEM users "Where and how the user list is stored" {
    str dnusers;
    key str uname-attr = "uid";
    key str gidnum-attr = "gidNumber";
    key ldap-search-scope search-scope = onelevel;
  }
  ITEM groups "Node holding the group list, and its attributes" {
    str dngroups;
    key str gidnum-attr = "gidNumber";
    key str gmember-attr = "memberUID";
    key str gname-attr = "cn";
    key ldap-search-scope search-scope = onelevel;
  }
  ITEM active-directory "The LDAP server is an Active Directory" {
    str domain;
    key ldap-group-match group-match = short;
    key str users-search-base = "";
    key str users-object = "user";
    key str username-attribute = "sAMAccountName";
    key str member-of-attribute = "memberOf";
  }
  CASE (!server) "Item server required";
  CASE (bindinfo && kerberos) "Items BINDINFO a KERBEROS are mutually exclusive";
  CASE (!bindinfo && !kerberos) "Item BINDINFO or KERBEROS required";
  CASE (!(users && groups) && !active-directory) "Pair of items USERS and GROUPS or item ACTIVE-DIRECTORY required";
  CASE ((users || groups) && active-directory) "Item ACTIVE-DIRECTORY is mutually exclusive with USERS and GROUPS";
}

PROTOTYPE SECTION * oob-auth "Out-of-band authentication sessions" {
  ITEM method "Out-of-band authentication method" {
    SELECT oob-authentication-method method = html-form;
    ldap-client-auth-NAME ldap = 0 BRANCH { external, ext-mod };
    key even-no-group = 0 BRANCH { external, ext-mod };
  }
  ITEM max-sessions "Most simultaneously active sessions" {
    uint16 val = 1500;
    CASE (val == 0) "MAX-SESSIONS must be nonzero";
  }
  ITEM max-user "Longest user name" {
    uint16 val = 48;
    CASE (val == 0) "MAX-USER must be nonzero";
  }
  ITEM max-groups "Space for the group list of one user" {
    uint16 val = 2048;
    CASE (val == 0) "MAX-GROUPS must be nonzero";
  }
  ITEM truncate-groups "Truncate a group list that does not fit";
  ITEM file "Session table file" { str path = "/tmp/oob-auth"; }
  ITEM lock "Lock implementation" {
    SELECT lock-type type = multilock2;
    str path = 0 BRANCH { lock2, multilock2 };
  }
}

PROTOTYPE SECTION * aproxy "Authentication proxy for HTTP servers" {
  ITEM auth "Authentication method" {
    SELECT auth-method method;
    str file BRANCH { passwd, ext };
    radius-client-NAME client BRANCH { radius };
    ldap-client-auth-NAME ldap BRANCH { ldap };
    oob-auth-NAME oob BRANCH { oob };
    obligation mode = required BRANCH { oob };
    CASE (method == oob) "Out-of-band authentication cannot be used here";
  }
  ITEM insecure-cookies "Session cookie also over connections without SSL/TLS";
  ITEM oob-auth "Out-of-band authentication server, not an HTTP authentication proxy";
  ITEM cookie-name "Name of the session cookie" { str val = "VelkorAProxySession"; }
  ITEM logout "Request path that logs the user out" { str path = "/logout"; }
  ITEM timeout-idle "Seconds after which an idle client's authentication expires" { uint32 sec = 360; }
  ITEM timeout-unauth "Maximum lifetime of an authentication" { uint32 sec = 3600; }
  ITEM bufsz "Input buffer size" { uint32 bytes = 16384; }
  CASE (!auth) "Authentication method must be set";
}

PROTOTYPE SECTION * ntlm-auth "NTLM authentication against Active Directory" {
  ITEM domain "Active Directory domain" { str name; }
  ITEM workgroup "Workgroup (by default the first component of the domain)" { str name; }
  ITEM * ad-controller "Address of a domain controller" { host addr; }
  SECTION interfaces "Interfaces or networks used to talk to the domain controller" {
    ITEM * interface "Communicate on this interface" { interface-NAME name; }
    ITEM * network "Communicate on this network" { net addr; }
    CASE (!interface && !network) "NTLM-related communication must be limited by INTERFACE or NETWORK";
  }
  ITEM ldap "LDAP server asked for the groups of each user" { ldap-client-auth-NAME name; }
  ITEM timeout "Timeout of the communication with the helper (0: none)" { uint16 sec = 5; }
  ITEM timeout-idle "Seconds until a cached authentication of an idle client expires" { uint32 sec = 360; }
  ITEM timeout-unauth "Maximum lifetime of a cached authentication" { uint32 sec = 3600; }
  CASE (!domain) "Active Directory domain name must be specified";
  CASE (!ad-controller) "Active Directory controller address must be specified";
  CASE (!interfaces) "INTERFACES must be specified";
}

PROTOTYPE SECTION * kerberos-auth "Kerberos authentication against Active Directory" {
  ITEM domain "Active Directory domain" { str name; }
  ITEM user-match "How a user name is matched in ACLs and logged" { kerberos-user-match match = short; }
  ITEM kinit "Principal of the ticket for LDAP access" { str principal; }
  ITEM keytab "Keytab file" { shared-file-NAME path; }
  ITEM proxy-host "Proxy host name in the proxy's principal" { str name; }
  ITEM * ad-controller "Address of a domain controller" { host addr; }
  ITEM ldap "LDAP server asked for the groups of each user" {
    SELECT ldap-select select = name;
    ldap-client-auth-NAME name BRANCH { name };
  }
  ITEM timeout-idle "Seconds until cached group membership of an idle client expires" { uint32 sec = 7200; }
  ITEM timeout-unauth "Maximum lifetime of cached group membership" { uint32 sec = 86400; }
  ITEM lock "Lock implementation" {
    SELECT lock-type type = multilock2;
    str path = 0 BRANCH { lock2, multilock2 };
  }
  ITEM lock-ldap "Protect the LDAP group lookup by LOCK" { yes-no val = no; }
  ITEM one-per-session "Authenticate only once per session" { yes-no val = yes; }
  CASE (!domain) "Active Directory domain name must be specified";
  CASE (!ad-controller) "Active Directory controller address must be specified";
}
