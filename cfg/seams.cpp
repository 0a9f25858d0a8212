/*
 * Hands the engine the reader's functions as two tables of pointers, one for whole reads and one
 * for reads that go on from a kept prefix. A prefix crosses the seam as a void pointer, and the
 * small wrappers cast it back to the reader's type.
 */
#include "cfg/seams.h"

#include "cfg/globsearch.h"
#include "cfg/interp.h"
#include "cfg/prefix.h"
#include "cfg/readcfg.h"
#include "cml/reader.h"
#include "cml/shared_read.h"

namespace {

void *read_prefix(const char *text, cfg_sect_reader reader, cfg_section *root)
{
    return cfg_read_prefix(text, reader, root);
}

int read_after(const void *prefix, const char *text, cfg_sect_reader reader, cfg_section *root)
{
    return readstrcfg_after(static_cast<const cfg_prefix *>(prefix), text, reader, root);
}

void free_prefix(void *prefix) { cfg_free_prefix(static_cast<cfg_prefix *>(prefix)); }

} // namespace

void cfg_install_reader_hooks()
{
    // Both tables are static so that the addresses passed on stay valid after this function
    // returns.
    static const cml_reader_hooks hooks = {initcfgreader, getcdfversion, readstrcfg, globsearch_isrelated,
                                           cfg_interp_prepare, cfg_interp_new_root};
    set_reader_hooks(&hooks);
    static const cml_prefix_hooks prefix_hooks = {read_prefix, read_after, free_prefix};
    set_prefix_hooks(&prefix_hooks);
}
