# Mail ACLs: the conditions and actions on whole mails and their documents, and the
# mail scanning items of the command-level ACLs.

PROTOTYPE ITEM * mime-header-check "Condition on the content of MIME headers" {
  str-SET name;
  SELECT mime-header-check-type type = txt;
  str-SET value BRANCH { txt, raw };
  str-LIST pattern BRANCH { enc };
  CASE (invalid_mime_hdr_encoding()) "MIME encoded strings must comply with MIME definition";
}

PROTOTYPE ITEM * smtp-adr-check "Condition on envelope addresses" {
  str-SET addrs = *;
}

PROTOTYPE ITEM use-antispam "Antispam check of the mails" {
  SELECT enabling switch;
  antispam-NAME channel BRANCH { enable };
  uint64 limit = 0 BRANCH { enable };
}

PROTOTYPE ITEM use-antivirus "Antivirus check of the mails" {
  SELECT enabling switch;
  antivirus-NAME-LIST channel BRANCH { enable };
}

PROTOTYPE ITEM prefix-subject "Text written in front of the Subject" {
  str prefix;
  CASE SMTD-531-W (bad_subj_pref()) "Subject prefix must comply with RFC";
}

# How the mails of one direction are scanned.
PROTOTYPE SECTION mail-scanning "Scanning of mails" {
  ITEM mail-filter "Mail filter that handles the mails" { mail-filter-NAME name; }
  ITEM use-antispam IS use-antispam;
  ITEM use-antivirus IS use-antivirus;
  ITEM no-mail-scanning "Pass mails without any check";
  CASE (no-mail-scanning && (mail-filter || use-antispam || use-antivirus))
    "MAIL-FILTER, USE-ANTISPAM, and USE-ANTIVIRUS cannot be used together with NO-MAIL-SCANNING";
}

# Decision about a whole mail. Each proxy renames parent-acl to its previous phase and
# refuses what its protocol cannot test.
PROTOTYPE SECTION * mail-acl "Mail access control list" IS acl-3 {
  EXCLUDE to;
  EXCLUDE server;
  EXCLUDE user;
  EXCLUDE doctype-ident-order;
  EXCLUDE mime-type;
  EXCLUDE force-doctype-ident;
  EXCLUDE html-filter;
  ITEM * sender "Envelope sender (MAIL FROM) condition" IS smtp-adr-check;
  ITEM * recipient "Envelope recipient (RCPT TO) condition" IS smtp-adr-check;
  ITEM * recipients "Number of recipients, counting those that match ADDRS" IS range-cond {
    str-SET addrs = *;
  }
  ITEM * spam-score "Score given by the antispam check" IS range-cond;
  ITEM * header "MIME header content condition" IS mime-header-check;
  ITEM from-quarantine "Mail released from quarantine, optionally only with these tags" { str-SET tags = *; }
  ITEM prefix-subject IS prefix-subject;
}

# Decision about each document of a mail.
PROTOTYPE SECTION * mail-doc-acl "Mail document access control list" IS acl-3 {
  EXCLUDE to;
  EXCLUDE server;
  EXCLUDE user;
  EXCLUDE doctype-ident-order;
  ITEM * sender "Envelope sender (MAIL FROM) condition" IS smtp-adr-check;
  ITEM * recipient "Envelope recipient (RCPT TO) condition" IS smtp-adr-check;
  ITEM * spam-score "Score given by the antispam check" IS range-cond;
  ITEM * header "MIME header content condition" IS mime-header-check;
  ITEM * filename "Document name condition" { str-SET names; }
  ITEM from-quarantine "Mail released from quarantine, optionally only with these tags" { str-SET tags = *; }
  ITEM add-virus-names "Add one header per virus found";
  CASE (add-virus-names && deny) "Item ADD-VIRUS-NAMES is not allowed if DENY is on";
}
