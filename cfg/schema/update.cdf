# Updates, feedback, statistics and the HTTP cache.
PROTOTYPE ITEM schedule "When the task runs" IS cron-schedule;

PROTOTYPE SECTION update "Download of updates" {
  SECTION adaptive-firewall "Update of the adaptive firewall" {
    SECTION ids-agent "Download of the IPS rules" {
      ITEM enabled "Whether the update runs" { yes-no-always val = yes; }
      ITEM schedule IS schedule;
      ITEM source "Where the rules come from" {
        SELECT ids-agent-rules-download-type type = velkor-ips;
        str rule_url BRANCH { custom };
      }
      ITEM ignore-categories "Rule categories of the download that are ignored" {
        str ignore = "deleted.rules,experimental.rules,local.rules";
      }
      ITEM downloader-extra-flags "Extra command-line flags of the rules downloader" { str flags; }
      ITEM * downloader-conf-raw "Raw line of the downloader's configuration" { str row; }
    }
    SECTION adaptive-database "Update of the blocking rules of the adaptive database" {
      ITEM enabled "Whether the update runs" { yes-no-always val = yes; }
      ITEM schedule IS schedule;
    }
  }
  SECTION sorvia "Download of the Sorvia URL database" {
    ITEM enabled "Whether the update runs" { yes-no-always val = yes; }
    ITEM db-download "Where the database data and updates come from" { str url = 0; }
    ITEM credentials "User name and password of the download" {
      str user;
      str password;
    }
    ITEM no-sig-check "Do not verify the signature of the downloaded data";
  }
}

PROTOTYPE SECTION feedback "Feedback sent by the appliance" {
  SECTION adaptive-firewall "Addresses reported by the IDS" {
    ITEM enabled "Whether they are sent" { yes-no-always val = yes; }
    ITEM schedule IS schedule;
  }
  SECTION sorvia "Anonymised list of accessed web pages for categorisation" {
    ITEM enabled "Whether it is sent" { yes-no-always val = yes; }
  }
  ITEM system-status "Upload information on the system version and state" { yes-no enabled = yes; }
  ITEM reporter "Upload information on the reporting database" { yes-no enabled = yes; }
  ITEM errors "Upload information on errors and failures" { yes-no enabled = yes; }
}

PROTOTYPE SECTION stats "Generation of statistics" {
  ITEM keep-days "Days of log data kept in the reporting database (0: all)" { uint16 val = 31; }
  ITEM disable "Do not generate the reporting component";
}

PROTOTYPE SECTION global-summary "Sizes of the lists of the periodic summaries" IS summary {
  EXCLUDE top-groups;
  EXCLUDE top-categories;
  EXCLUDE top-senders;
  EXCLUDE top-recipients;
  EXCLUDE top-mime-types;
  EXCLUDE top-qnames;
  EXCLUDE top-qtypes;
  EXCLUDE top-callers;
  EXCLUDE top-receivers;
  EXCLUDE top-sids;
  EXCLUDE top-server-ports;
  EXCLUDE spam-threshold;
  EXCLUDE activity-report;
  EXCLUDE top-src-ips;
  EXCLUDE top-dst-ips;
  EXCLUDE top-rules;
}
PROTOTYPE SECTION stats-daily "Daily statistics" IS global-summary;
PROTOTYPE SECTION stats-weekly "Weekly statistics" IS global-summary;
PROTOTYPE SECTION stats-monthly "Monthly statistics" IS global-summary;

PROTOTYPE SECTION http-cache "HTTP cache" {
  ITEM phase IS phase { DEFAULT number = 40; }
  ITEM * tag IS cfg-tag;
  SECTION listen-on IS listen-on {
    USE non-transparent AS socket;
    EXCLUDE transparent;
    LOCK socket.proto = tcp;
    CASE (!socket) "At least one address to listen on must be specified";
  }
  ITEM hand-off "Next-hop proxy" { sock addr; }
  ITEM cache-size "Disk cache size" { uint64 size; }
  ITEM max-object-size "Largest object kept in the cache" { uint64 size; }
  ITEM * raw IS raw-line;
  CASE (!listen-on) "Addresses to listen on must be specified";
  CASE (!cache-size) "HTTP cache size must be specified";
}
