# The grouping tag: the interfaces carry it too, so it comes before them.
PROTOTYPE ITEM * cfg-tag "Configuration tag grouping applications" {
  str value;
  CASE (bad_tag_charset()) "Tag must contain letters, digits, hyphens and dots, only";
}
