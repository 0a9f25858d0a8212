# Antivirus, antispam and document filters.
PROTOTYPE SECTION * html-filter "HTML filter";
PROTOTYPE SECTION * mail-filter "Mail filter";
PROTOTYPE SECTION * antivirus "Antivirus";
PROTOTYPE SECTION * antispam "Antispam";
PROTOTYPE SECTION * data-match "Data matching rules";
