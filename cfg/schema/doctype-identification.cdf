# Document type recognition of a proxy; the order checks of each proxy's directions are
# added where the block is used.
PROTOTYPE SECTION doctype-identification "Document type recognition" {
  ITEM * order IS doctype-ident-order;
  ITEM mime-types "Shared file of the MIME types by extension" { shared-file-NAME filename; }
  ITEM magic "Shared file of the magic numbers, and how much of a document is scanned" {
    shared-file-NAME filename = 0;
    uint32 scan-size = 4096;
  }
}
