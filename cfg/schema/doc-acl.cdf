# Document ACLs: the third ACL phase of the proxies that look into documents, with the
# small items it and the mail ACLs are made of.

PROTOTYPE ITEM * mime-type-check "Set of MIME types: a type alone, type/subtype, or a regexp on type/subtype" {
  str-SET type;
}

PROTOTYPE ITEM * range-cond "Comparison of a number with limits" {
  SELECT range-op op;
  uint64 limit BRANCH { lt, le, eq, ne, gt, ge };
  uint64 lower BRANCH { in, ni };
  uint64 upper BRANCH { in, ni };
}

PROTOTYPE ITEM nls "Language and character set of the messages the proxy generates" {
  nls code;
}

PROTOTYPE SECTION * acl-3 "Document access control list" IS acl {
  ITEM direction "Transfer directions the ACL applies to" { direction-SET dir = *; }
  ITEM * size "Document size condition" IS range-cond {
    CASE (op == unknown) "Value UNKNOWN is not allowed";
  }
  ITEM * content-type "Condition on the Content-Type as received" IS mime-type-check;
  ITEM * mime-type "Condition on the recognised MIME type" IS mime-type-check;
  ITEM virus-status "Condition on the antivirus result" { virus-status-SET status = *; }
  ITEM * modify-header "Delete headers, or add or replace one header" {
    SELECT header-op action;
    str-SET names BRANCH { delete };
    str name BRANCH { add, replace };
    str text BRANCH { add, replace };
    CASE LIBA-511-W (bad_hdr_mod()) "Header modification text must comply with RFC";
  }
  ITEM force-doctype-ident "Replace the received Content-Type of these types by the recognised one" {
    str-SET apply = *;
  }
  ITEM replace "Replace the document by a shared file" {
    shared-file-NAME filename;
    str mime-type = "text/plain";
    CASE LIBA-501-W (bad_content_type()) "MIME type of replacement must comply with RFC";
  }
  ITEM html-filter "Pass the document through an HTML filter" { html-filter-NAME htmlf; }
  CASE ((replace || html-filter || force-doctype-ident) && deny)
    "Filtration items (REPLACE, HTML-FILTER, FORCE-DOCTYPE-IDENT) are not allowed if DENY is on";
  CASE ((html-filter || force-doctype-ident) && replace) "Items HTML-FILTER/FORCE-DOCTYPE-IDENT and REPLACE are mutually exclusive";
}
