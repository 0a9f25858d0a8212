// The figure of generation: the bundled sample, and the sample's head-office system copied
// into many systems (the copies use the first copy's shared files). Prints the time per
// system of each run beside the verification of the same configuration in the same run
// (medians of rounds, taken in turn) and their ratio, and the programs a generation started;
// the runs of 25, 50 and 100 systems show how it grows (the exponent of a log-log fit: 1 is
// linear). Each run is measured twice: with the log taking what the program takes by
// default (level 4), and with every trace taken (level 9), where formatting the traces is
// most of the time; the programs are counted from the traces of the second.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cfg/schema/tables.h"
#include "cml/llcfg.h"
#include "gen/gen.h"
#include "runtime/hooks.h"
#include "tests/runtime/lists_fixture.h"
#include "tests/runtime/tempdir.h"

namespace {

int errors_seen;
std::string first_error;
// Programs started (each logs its command line) and, of them, the appliance's scripts.
int programs, scripts;

void count_errors(const char *text, unsigned length)
{
    if (length > 9 && strchr("XACE", text[9]) && !errors_seen++)
        first_error.assign(text, length);
    std::string_view t(text, length);
    if (t.substr(0, 10) == "LIBU-950-T") {
        ++programs;
        scripts += t.find("/bin/yaml_merge.pl") != std::string_view::npos;
    }
}

// The process's own processor time (its children's aside), in seconds.
double cpu_now()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string read(const char *path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The head-office system of the sample, copied count times; only the first copy keeps
// the shared-file sections.
std::string scaled(const std::string &sample, int count)
{
    size_t from = sample.find("system gw {"), to = sample.find("\nsystem branch {");
    std::string head = sample.substr(0, from), gw = sample.substr(from, to - from + 1);
    std::string out = head;
    for (int n = 0; n < count; ++n) {
        std::stringstream in(gw);
        for (std::string line; std::getline(in, line);) {
            if (n && (line.rfind("  shared-file ", 0) == 0 || line.rfind("  shared-dir ", 0) == 0))
                continue;
            if (line == "system gw {")
                line = "system gw" + std::to_string(n) + " {";
            out += line + "\n";
        }
    }
    return out;
}

// Every shared source the text names, made in dir.
void make_shared(const std::string &text, const std::string &dir)
{
    size_t at = 0;
    while ((at = text.find("shared-", at)) != std::string::npos) {
        bool is_dir = text.compare(at, 10, "shared-dir") == 0;
        size_t p = text.find("path \"", at), close = text.find('}', at);
        at += 7;
        if (p == std::string::npos || p > close)
            continue;
        std::string name = text.substr(p + 6, text.find('"', p + 6) - p - 6);
        if (is_dir)
            std::filesystem::create_directories(dir + "/" + name);
        else
            std::ofstream(dir + "/" + name) << "# " << name << "\n";
    }
}

// The appliance's merge script of the intrusion detection YAML, which this machine has not:
// a stand-in that passes the generated part through.
void merge_script(const std::string &root)
{
    std::filesystem::create_directories(root + "/bin");
    std::string script = root + "/bin/yaml_merge.pl";
    // One process, as the script is: the shell becomes the program that passes the file on.
    std::ofstream(script) << "#!/bin/sh\nexec cat \"$2\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

// Rounds of verification and generation in turn, each generation into a directory of its
// own (an earlier tree would be removed first).
bool run(const char *label, int level, const std::string &text, int systems, const std::string &dir,
         double *seconds = nullptr)
{
    enum { ROUNDS = 3 };
    llcfg.setMessageCallback(count_errors, level);
    std::vector<double> verified, generated, verified_cpu, generated_cpu;
    int started = 0, started_scripts = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        std::string here = dir + "/level" + std::to_string(level) + "-round" + std::to_string(round);
        std::filesystem::create_directories(here);
        make_shared(text, here);
        std::string path = here + "/velkor.cml";
        std::ofstream(path) << text;
        errors_seen = 0;
        if (llcfg.load(path.c_str()) != 0) {
            printf("%s: not loaded: %s\n", label, first_error.c_str());
            return false;
        }
        auto start = std::chrono::steady_clock::now();
        double cpu = cpu_now();
        llcfg.verifyAll();
        verified.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        verified_cpu.push_back(cpu_now() - cpu);
        programs = scripts = 0;
        start = std::chrono::steady_clock::now();
        cpu = cpu_now();
        int rc = generate_systems();
        generated.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        generated_cpu.push_back(cpu_now() - cpu);
        started = programs;
        started_scripts = scripts;
        if (rc != 0) {
            printf("%s: generation failed: %s\n", label, first_error.c_str());
            return false;
        }
    }
    double g = median(generated), v = median(verified), gc = median(generated_cpu), vc = median(verified_cpu);
    printf("%-22s %4d systems, log level %d: generation %6.1f ms per system, verification %5.1f ms, ratio %5.2f"
           " (processor time %5.1f and %5.1f ms, ratio %5.2f)",
           label, systems, level, 1000 * g / systems, 1000 * v / systems, v > 0 ? g / v : 0, 1000 * gc / systems,
           1000 * vc / systems, vc > 0 ? gc / vc : 0);
    // The command lines of the programs are traces: below level 8 none is seen.
    if (level >= 8)
        printf("; programs started %.2f per system, %.2f of them the appliance's scripts",
               static_cast<double>(started) / systems, static_cast<double>(started_scripts) / systems);
    printf("\n");
    if (seconds)
        *seconds = g;
    return true;
}

} // namespace

int main()
{
    static char arg0[] = "gen-bench";
    static char *argv[] = {arg0, nullptr};
    llcfg.initLibrary(argv);
    // Regular expressions as the program's host layer gives them.
    static const zev_host_hooks hooks{lists_test::re_comp, lists_test::re_exec, lists_test::re_error,
                                      lists_test::re_free, nullptr};
    zev_set_host_hooks(&hooks);
    install_schema_tables();
    TempDir root;
    setenv("VELKOR_ROOT", root.path.c_str(), 1);
    if (llcfg.init(nullptr, nullptr) != 0) {
        printf("library not started\n");
        return 1;
    }
    merge_script(root.path);
    std::string sample = read(BUNDLED_SAMPLE_CML);
    bool ok = true;
    for (int level : {4, 9}) {
        ok = run("bundled sample", level, sample, 2, root.path) && ok;
        std::vector<std::pair<double, double>> points;
        for (int n : {25, 50, 100}) {
            std::string d = root.path + "/scaled" + std::to_string(n);
            std::filesystem::create_directories(d);
            double s = 0;
            bool done = run(("sample scaled to " + std::to_string(n)).c_str(), level, scaled(sample, n), n, d, &s);
            if (done && s > 0)
                points.emplace_back(std::log(n), std::log(s));
            ok = done && ok;
        }
        if (points.size() > 1) {
            double n = static_cast<double>(points.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (const auto &[x, y] : points) {
                sx += x;
                sy += y;
                sxx += x * x;
                sxy += x * y;
            }
            printf("growth exponent at log level %d: %.2f\n", level, (n * sxy - sx * sy) / (n * sxx - sx * sx));
        }
    }
    return ok ? 0 : 1;
}
