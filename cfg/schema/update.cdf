# Updates, statistics, feedback and HTTP cache.
PROTOTYPE SECTION http-cache "HTTP cache" {
  ITEM phase IS phase { DEFAULT number = 40; }
  SECTION listen-on IS listen-on {
    USE non-transparent AS socket;
    EXCLUDE transparent;
  }
}
PROTOTYPE SECTION update "Download of updates" {
  SECTION adaptive-firewall "Update of the adaptive firewall" {
    SECTION ids-agent "Download of the IPS rules" {
      ITEM enabled "Whether the update runs" { yes-no-always val = yes; }
    }
  }
}
PROTOTYPE SECTION feedback "Feedback to the maker";
PROTOTYPE SECTION stats "Statistics";
PROTOTYPE SECTION stats-daily "Daily statistics";
PROTOTYPE SECTION stats-weekly "Weekly statistics";
PROTOTYPE SECTION stats-monthly "Monthly statistics";
