#include "tests/cfg/link_schema.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "cml/lexer.h"
#include "cml/readcdf.h"
#include "runtime/pool.h"
#include "tests/runtime/logcapture.h"

namespace link_test {

const cdf_node *system_record()
{
    static bool loaded = false;
    if (!loaded) {
        LogCapture log{4};
        if (!root_pool)
            pool_new(nullptr, "test", -1, -1, -1, nullptr);
        const char *path = LINK_SCHEMA_DIR "/cml.cdf";
        EXPECT_EQ(initfileparser(path, nullptr, CFG_MODE_FLAT, nullptr), 0);
        int errors = readcdf(path);
        std::string all;
        for (const auto &l : log.lines)
            all += l + "\n";
        // The schema's own faults are the schema tests' business; show them only.
        if (errors)
            std::cout << errors << " schema errors:\n" << all;
        closeallcfgfiles();
        loaded = true;
    }
    return find_cdf(&cdf_cml_root, "system");
}

} // namespace link_test
