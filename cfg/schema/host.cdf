# Host basics (the kernel parameters are a common definition; ntp has a file of its own).
PROTOTYPE SECTION users "Users of the appliance";
PROTOTYPE SECTION ipv6-addrctl "IPv6 address selection";
PROTOTYPE SECTION routes "Static routes";
PROTOTYPE SECTION rc-conf "System start-up settings";
PROTOTYPE SECTION hosts-table "Host table";
PROTOTYPE SECTION * rotate-log "Rotation of a log file";
PROTOTYPE SECTION crontab "Periodic tasks";
PROTOTYPE SECTION periodic-conf "Periodic system maintenance";
PROTOTYPE SECTION ssh-keys "SSH keys of users";
PROTOTYPE SECTION watch "Watched files";
