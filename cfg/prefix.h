// The head of a text that many readings begin with, read once: every system's flat text
// begins with the same shared files. A root read after it gets the named sections it made
// (the very instances, shared read-only), its messages and its errors again, as if it
// had read the head itself. The text after the head must define none of those sections.
#pragma once

#include "cfg/readcfg.h"

struct cfg_prefix;

// Reads the text into root, a fresh root structure from the pool that is to hold the
// sections, with the reader's options as initcfgreader left them. Null when the head
// left more than named sections in the root: then it cannot be lent.
cfg_prefix *cfg_read_prefix(const char *text, cfg_sect_reader reader, cfg_section *root);
void cfg_free_prefix(cfg_prefix *prefix);
// readstrcfg of the text that followed the head, into a fresh root of the same record;
// the errors of the head count as the read's own.
int readstrcfg_after(const cfg_prefix *prefix, const char *text, cfg_sect_reader reader, cfg_section *root);
// While a root is read after a head: the first section of that name in a chain the head
// made, found by its index; false when first does not begin such a chain.
bool cfg_prefix_find(const cfg_section *first, const char *name, cfg_section **found);
