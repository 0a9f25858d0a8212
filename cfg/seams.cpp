#include "cfg/seams.h"

#include "cfg/globsearch.h"
#include "cfg/interp.h"
#include "cfg/readcfg.h"
#include "cml/reader.h"

void cfg_install_reader_hooks()
{
    static const cml_reader_hooks hooks = {initcfgreader, getcdfversion, readstrcfg, globsearch_isrelated,
                                           cfg_interp_prepare, cfg_interp_new_root};
    set_reader_hooks(&hooks);
}
