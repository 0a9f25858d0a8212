// The driver: systems, directories, component files, the fixed failures.
#include "tests/gen/gen_fixture.h"

#include <sys/stat.h>

#include "cfg/schema/tables.h"
#include "gen/frame.h"

namespace {

using namespace gen_fixture;

std::string sample_text()
{
    std::ifstream in(BUNDLED_SAMPLE_CML);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(Generate, TheBundledSampleGivesEverySystemItsFiles)
{
    ASSERT_EQ(generate(sample_text()), 0) << all();
    for (const char *system : {"gw", "branch"})
        for (const char *rel : {"etc/velkor-system", "etc/rc.conf", "etc/ip6addrctl.conf", "etc/rtadvd.conf",
                                "etc/sysctl.conf", "etc/crontab", "etc/periodic.conf", "etc/services", "etc/hosts",
                                "etc/resolv.conf", "etc/ipsec.conf", "etc/.velkor-apply.conf",
                                "etc/.sorvia-db-update.conf", "usr/local/etc/smartd.conf",
                                "usr/local/velkor/etc/sv-uri.conf", "usr/local/velkor/etc/usb.conf",
                                "usr/local/velkor/etc/newsyslog.master", "usr/local/velkor/etc/rotatelog.master",
                                "usr/local/velkor/etc/component.lst", "usr/local/velkor/etc/reporter_stats.cfg",
                                "usr/local/velkor/etc/reporter.cfg", "usr/local/velkor/etc/lan.cfg"})
            EXPECT_TRUE(exists(rel, system)) << system << " " << rel;
}

} // namespace
