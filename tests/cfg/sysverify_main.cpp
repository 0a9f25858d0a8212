// Verifies a configuration file with the compiled schema and prints every message and the
// error count: a flat system body, or with -c a file in the configuration language.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/cfg/sysverify.h"

int main(int argc, char **argv)
{
    bool cml = argc > 1 && !strcmp(argv[1], "-c");
    const char *path = argv[cml ? 2 : 1];
    if (argc != (cml ? 3 : 2)) {
        fprintf(stderr, "usage: %s [-c] FILE\n", argv[0]);
        return 2;
    }
    std::ifstream in(path);
    if (!in) {
        fprintf(stderr, "%s: cannot read %s\n", argv[0], path);
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    sysverify_result r = cml ? sysverify_cml(text.str()) : sysverify_flat(text.str());
    fputs(sysverify_report(r).c_str(), stdout);
    return r.errors == 0 ? 0 : 1;
}
