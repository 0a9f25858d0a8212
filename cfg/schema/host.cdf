# Host basics (the kernel parameters are a common definition; ntp has a file of its own).
PROTOTYPE ITEM * ssh-key2 "SSH version 2 key" {
  str email;
  ssh-key-type type;
  str key;
  str ignored = 0;
}

PROTOTYPE SECTION users "Users of the appliance" {
  SECTION * user "Administrative user (the name is the login)" {
    ITEM role "Role of the user" { user-type type; }
    ITEM full-name "Full name" {
      str gecos = "&";
      CASE (bad_gecos()) "Full name must not contain colon (':')";
    }
    ITEM * ssh-key "SSH key of the user" IS ssh-key2;
    CASE (!role) "User role must be specified";
    CASE (mixed_case_username());
  }
}

PROTOTYPE SECTION ipv6-addrctl "IPv6 address selection" {
  ITEM * rule "Policy table entry" {
    DENY-ADDR-FORM NAME + IPV4;
    net prefix;
    uint16 precedence;
    uint16 label;
  }
}

PROTOTYPE SECTION routes "Static routes" {
  ITEM default "Default route" {
    DENY-ADDR-FORM NAME + IPV6;
    host gw;
  }
  ITEM default6 "Default IPv6 route" {
    DENY-ADDR-FORM NAME + IPV4;
    host gw;
  }
  SECTION * static "Static route" {
    DENY-ADDR-FORM NAME;
    ITEM dest "Destination" { net dst; }
    ITEM gw "Router" { host gw; }
    ITEM flags "Route flags" { route-flag-LIST set; }
    CASE (!dest) "Route destination must be specified";
    CASE (!gw) "Router address must be specified";
    CASE (route_family_consistency()) "Dest and gateway must be of the same internet family";
  }
}

PROTOTYPE SECTION rc-conf "System start-up settings" {
  ITEM no-kld-list "Do not generate the kernel module list";
  ITEM * set-env "Variable of the start-up configuration" IS set-var;
  ITEM * append-env "Addition to a variable of the start-up configuration" IS set-var;
}

PROTOTYPE SECTION hosts-table "Host table" {
  ITEM * host "Known machine" {
    addr address;
    str-LIST names;
    str mac = 0;
    str dhcp-opt = 0;
    CASE (names == {}) "Name list must not be empty";
    CASE (bad_host_names()) "Hostnames must comply RFC1034";
    CASE (bad_mac_format()) "MAC address must be in colon, dash or dot separated format";
  }
}

PROTOTYPE SECTION * rotate-log "Rotation of a log file" {
  ITEM rotate "Rotation policy" IS rotate-file { DEFAULT user = "root"; }
  ITEM * file "Log file rotated by the policy" {
    str name;
    str pidfile = 0;
    uint8 signo = 0;
    CASE (bad_log_file()) "Log file name must be absolute and must not contain punctuation chars";
    CASE (bad_pid_file()) "PID file name must be absolute and must not contain punctuation chars";
  }
}

PROTOTYPE SECTION crontab "Periodic tasks" {
  ITEM mailto "Address of the table's mail" { str addr; }
  ITEM * set-env "Variable of the table" IS set-var;
  ITEM * plan "Raw table line" { str line; }
  ITEM * monthly "Monthly task" {
    key time at;
    key str by = "root";
    str cmd;
    key report-mode report = nothing;
  }
  ITEM * weekly "Weekly task" {
    key week-day on;
    key time at;
    key str by = "root";
    str cmd;
    key report-mode report = nothing;
  }
  ITEM * daily "Daily task" {
    key time at;
    key str by = "root";
    str cmd;
    key report-mode report = nothing;
  }
  ITEM * hourly "Hourly task" {
    key time at;
    key str by = "root";
    str cmd;
    key report-mode report = nothing;
  }
  ITEM * every "Task run every few minutes" {
    time min;
    key time at;
    key str by = "root";
    str cmd;
    key report-mode report = nothing;
  }
}

PROTOTYPE SECTION periodic-conf "Periodic system maintenance" {
  ITEM mailto "Address of the output of the periodic runs" { str addr; }
  ITEM * set-env "Variable of the periodic runs" IS set-var;
}

PROTOTYPE SECTION ssh-keys "SSH keys of the system" {
  ITEM * key2 "SSH version 2 key" IS ssh-key2;
}

PROTOTYPE SECTION watch "Watched system parameters" {
  ITEM disable "Switch the watching off";
}
