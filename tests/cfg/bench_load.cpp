// Load, verification and printing of a large generated configuration, against a plain
// count of its statements (what `grep -c ';'` does), and the program's start to its first
// window. As a test it runs on about 1 MB; "--full" generates 10 MB as well.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <spawn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <map>
#include <vector>
#include <sstream>
#include <string>
#include <unistd.h>

#include "cfg/schema/tables.h"
#include "cml/llcfg.h"
#include "cml/printer.h"
#include "cml/tree.h"
#include "runtime/pool.h"
#include "tests/runtime/tempdir.h"

#ifdef VELKOR_BENCH_XCB
#include <poll.h>
#include <xcb/xcb.h>
#endif

namespace {

TempDir root;
int errors_seen;
std::string first_error;

void count_errors(const char *text, unsigned length)
{
    if (length > 9 && strchr("XACE", text[9]) && !errors_seen++)
        first_error.assign(text, length);
}

std::string failure(const char *what) { return std::string(what) + ": " + first_error; }

// One system: interfaces, ntp servers and restrictions, shared files, acls, comments.
void write_system(std::ostream &out, int n, int members)
{
    out << "# system " << n << " of the generated configuration\n"
        << "system gw" << n << " {\n"
        << "  hostname gw" << n << ";\n"
        << "  domain example.org;\n";
    // Shared files are one list over the whole tree, written into every system: a few
    // systems define them, all use the first one's.
    if (n % 50 == 0)
        out << "  shared-file services" << n << " { path \"services-" << n << "\"; }\n"
            << "  shared-file hosts" << n << " { path \"hosts-" << n << "\"; format text; }\n";
    out << "  interface lan { dev \"em0\"; ipv4 [192.168.1.1/24]; }\n"
        << "  use-services services0;\n"
        << "  use-resolver r1;\n"
        << "  resolver r1 { server ns [192.0.2.53]; }\n"
        << "  crontab { }\n"
        << "  ntp {\n"
        << "    # time sources\n";
    for (int s = 0; s < members; ++s)
        out << "    server [10." << (s / 250) % 250 << "." << s % 250 << ".1];\n";
    for (int r = 0; r < members; ++r)
        out << "    restrict net [10." << r % 250 << ".0.0/16] { nomodify, notrap };\n";
    out << "  }\n";
    for (int a = 0; a < members / 2; ++a)
        out << "  acl a" << a << " {\n"
            << "    # clients of block " << a << "\n"
            << "    from { [192.168." << a % 250 << ".0/24] };\n"
            << "    service { \"tcp-proxy\" };\n"
            << "    accept;\n"
            << "  }\n";
    out << "}\n";
}

// A configuration of about the given size, written once per size.
std::string config(size_t bytes)
{
    std::string path = root.path + "/gen-" + std::to_string(bytes) + ".cml";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    std::ofstream out(path);
    std::ostringstream one;
    write_system(one, 0, 40);
    size_t systems = bytes / one.str().size() + 1;
    for (size_t n = 0; n < systems; ++n) {
        if (n % 50 == 0)
            std::ofstream(root.path + "/services-" + std::to_string(n)) << "smtp 25/tcp\n";
        if (n % 50 == 0)
            std::ofstream(root.path + "/hosts-" + std::to_string(n)) << "gw\n";
        write_system(out, static_cast<int>(n), 40);
    }
    return path;
}

std::string read_all(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Minor page faults of this process so far: a measure that writes memory it had used
// before should take none, and a round that does shows it.
long faults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Started without fork(): a fork write-protects every page of this process, and the next
// round of any measure that writes memory it had used before (the printer's text buffers)
// would pay a copy-on-write fault per page.
pid_t spawn(std::vector<std::string> args, const std::vector<std::string> &settings, bool quiet)
{
    std::vector<std::string> env = settings;
    for (char **e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string &s : settings)
            replaced |= !strncmp(*e, s.c_str(), s.find('=') + 1);
        if (!replaced)
            env.push_back(*e);
    }
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

size_t bytes_of(const benchmark::State &state) { return static_cast<size_t>(state.range(0)) << 20; }

void CountStatements(benchmark::State &state)
{
    std::string path = config(bytes_of(state));
    for (auto _ : state) {
        // What grep -c ';' does: read the file and count its lines with a semicolon.
        std::string text = read_all(path);
        long lines = 0;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            if (memchr(text.data() + at, ';', end - at))
                ++lines;
            at = end + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
}

// The same with grep itself, process start included.
void GrepCount(benchmark::State &state)
{
    std::string path = config(bytes_of(state));
    for (auto _ : state) {
        FILE *p = popen(("grep -c ';' '" + path + "'").c_str(), "r");
        long lines = -1;
        if (!p || fscanf(p, "%ld", &lines) != 1 || pclose(p) != 0)
            state.SkipWithError("grep failed");
        benchmark::DoNotOptimize(lines);
    }
}

// What `cp` does with the file, process start included: the yardstick of printing. It is
// started itself, not through a shell, whose start would count on the yardstick's side.
void Copy(benchmark::State &state)
{
    std::string path = config(bytes_of(state));
    std::string out = root.path + "/copied.cml";
    for (auto _ : state) {
        pid_t pid = spawn({"cp", path, out}, {}, false);
        int status = -1;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("cp failed");
    }
}

// This thread's processor time in microseconds: on a busy machine a wall time mostly
// counts the waits for a processor.
double cpu_us()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// A load in this process, after the first: its memory and the schema's pages are warm.
void Load(benchmark::State &state)
{
    std::string path = config(bytes_of(state));
    long before = faults();
    for (auto _ : state) {
        errors_seen = 0;
        if (llcfg.load(path.c_str()) != 0 || errors_seen)
            state.SkipWithError(failure("the generated configuration does not load").c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes_of(state)));
    state.counters["faults"] = static_cast<double>(faults() - before) / static_cast<double>(state.iterations());
}

// The load a user waits for: the first of a fresh process (this program run with
// "--first-load FILE"), as the editor and the command line do it once, with its page faults.
void FirstLoad(benchmark::State &state)
{
    std::string path = config(bytes_of(state));
    double faulted = 0, cpu = 0;
    for (auto _ : state) {
        char self[4096] = {};
        if (readlink("/proc/self/exe", self, sizeof self - 1) < 0)
            state.SkipWithError("no path of this program");
        std::string command = std::string("'") + self + "' --first-load '" + path + "'";
        FILE *p = popen(command.c_str(), "r");
        double us = -1, f = -1, c = -1;
        if (!p || fscanf(p, "%lf %lf %lf", &us, &f, &c) != 3 || pclose(p) != 0 || us < 0) {
            state.SkipWithError("the generated configuration does not load");
            break;
        }
        state.SetIterationTime(us / 1e6);
        faulted = f;
        cpu = c;
    }
    state.counters["faults"] = faulted;
    state.counters["cpu_ms"] = cpu / 1e3;
}

void Verify(benchmark::State &state)
{
    std::string path = config(bytes_of(state));
    errors_seen = 0;
    if (llcfg.load(path.c_str()) != 0)
        state.SkipWithError("the generated configuration does not load");
    for (auto _ : state) {
        if (llcfg.verifyAll() != 0 || errors_seen)
            state.SkipWithError(failure("the generated configuration does not verify").c_str());
    }
}

// The tree printed as it is saved, and the text written to a file, as cp writes it.
void Print(benchmark::State &state)
{
    std::string path = config(bytes_of(state));
    if (llcfg.load(path.c_str()) != 0)
        state.SkipWithError("the generated configuration does not load");
    std::string out = root.path + "/printed.cml";
    long before = faults();
    for (auto _ : state) {
        pool *text = pool_new(current_pool, "bench-print", 0, 0, 1, nullptr);
        const char *printed = cml_print_text(text, llcfg.root(), 0, -1);
        // Measured once: the compiler cannot know the write leaves the text as it was.
        const size_t length = printed ? strlen(printed) : 0;
        FILE *f = printed ? fopen(out.c_str(), "wb") : nullptr;
        if (!f || fwrite(printed, 1, length, f) != length || fclose(f) != 0)
            state.SkipWithError("printing failed");
        pool_destroy(text);
    }
    state.counters["faults"] = static_cast<double>(faults() - before);
}

// The save: a temporary file beside the target, synced to the disk, renamed over it; with
// SAVE_READ_BACK as the editor makes it, the text read again before it replaces the file.
void Save(benchmark::State &state, unsigned flags)
{
    std::string path = config(bytes_of(state));
    if (llcfg.load(path.c_str()) != 0)
        state.SkipWithError("the generated configuration does not load");
    std::string out = root.path + "/saved.cml";
    long before = faults();
    for (auto _ : state) {
        if (llcfg.save(out.c_str(), flags, true) != 0)
            state.SkipWithError("saving failed");
    }
    state.counters["faults"] = static_cast<double>(faults() - before);
}

// A status figure of this process in kB ("VmRSS", "VmHWM").
long status_kb(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, strlen(field), field) == 0 && line[strlen(field)] == ':')
            return atol(line.c_str() + strlen(field) + 1);
    return -1;
}

// The growth of the resident size by a load, per MB of input: in a fresh process (this
// program run with "--peak-load FILE"), so that nothing loaded before counts.
void PeakMemory(benchmark::State &state)
{
    std::string path = config(bytes_of(state));
    double per_mb = 0;
    for (auto _ : state) {
        char self[4096] = {};
        if (readlink("/proc/self/exe", self, sizeof self - 1) < 0)
            state.SkipWithError("no path of this program");
        std::string command = std::string("'") + self + "' --peak-load '" + path + "'";
        FILE *p = popen(command.c_str(), "r");
        long kb = -1;
        if (!p || fscanf(p, "%ld", &kb) != 1 || pclose(p) != 0 || kb < 0)
            state.SkipWithError("the generated configuration does not load");
        per_mb = kb / 1024.0 / static_cast<double>(state.range(0));
    }
    state.counters["peak_MB_per_MB"] = per_mb;
}

// From the program's start until its first window is there, in a private runtime directory.
// On an X display (DISPLAY named) that is the window mapped, as a user sees it; without one
// the program runs on the offscreen platform, and its window counts as there once it listens
// on its local socket (the launcher does from its construction, right before it is shown;
// the bare window right after). The program uses the session's agent (SSH_AUTH_SOCK);
// without one an agent of the benchmark's own stands in, since the launcher would leave one
// of its own running.
bool answers(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    bool up = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(fd);
    return up;
}

// The processes whose environment holds SETTING ("NAME=value"): what a round's program left
// running (an agent it started for its session), told by the private folder it was given.
std::vector<pid_t> processesWith(const std::string &setting)
{
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    if (!proc)
        return found;
    while (dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long pid = strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end || pid == getpid())
            continue;
        std::ifstream environment("/proc/" + std::string(entry->d_name) + "/environ", std::ios::binary);
        std::string variable;
        while (std::getline(environment, variable, '\0'))
            if (variable == setting) {
                found.push_back(static_cast<pid_t>(pid));
                break;
            }
    }
    closedir(proc);
    return found;
}

// Ends what a round's program left running, and waits until it is gone.
void endLeftWith(const std::string &setting)
{
    for (int round = 0; round < 1000; ++round) {
        const std::vector<pid_t> left = processesWith(setting);
        if (left.empty())
            return;
        for (pid_t pid : left)
            kill(pid, round < 500 ? SIGTERM : SIGKILL);
        usleep(10000);
    }
}

using Clock = std::chrono::steady_clock;

#ifdef VELKOR_BENCH_XCB
// The display's top-level windows as they are mapped: the one awaited is told by its title,
// since a program may map others (a tray icon before it is docked).
class MapWatch
{
public:
    MapWatch()
    {
        if (!getenv("DISPLAY"))
            return;
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) {
            xcb_disconnect(c_);
            c_ = nullptr;
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }
    ~MapWatch()
    {
        if (c_)
            xcb_disconnect(c_);
    }
    MapWatch(const MapWatch &) = delete;
    MapWatch &operator=(const MapWatch &) = delete;

    bool usable() const { return c_ != nullptr; }

    // What the display said before a round is not of it.
    void forget()
    {
        sync();
        while (xcb_generic_event_t *e = xcb_poll_for_event(c_))
            free(e);
    }

    // Until a window of this title is mapped, the program has ended or the time is up; the
    // time of the map when it came.
    bool wait(pid_t pid, const std::string &title, Clock::time_point deadline, Clock::time_point *mapped)
    {
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t *e = xcb_poll_for_event(c_)) {
                Clock::time_point at = Clock::now();
                bool found = false;
                if ((e->response_type & 0x7f) == XCB_CREATE_NOTIFY) {
                    // A window manager that frames windows maps a new window inside its frame,
                    // out of the root's sight: its own map is watched on the window itself.
                    auto *c = reinterpret_cast<xcb_create_notify_event_t *>(e);
                    if (!c->override_redirect) {
                        uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                        xcb_change_window_attributes(c_, c->window, XCB_CW_EVENT_MASK, &mask);
                        xcb_flush(c_);
                    }
                } else if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    auto *m = reinterpret_cast<xcb_map_notify_event_t *>(e);
                    found = !m->override_redirect && titleOf(m->window) == title;
                }
                free(e);
                if (found) {
                    *mapped = at;
                    return true;
                }
            }
            if (xcb_connection_has_error(c_) || waitpid(pid, nullptr, WNOHANG) != 0)
                return false;
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            poll(&p, 1, 10);
        }
        return false;
    }

private:
    void sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    std::string titleOf(xcb_window_t w)
    {
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        std::string name;
        if (r) {
            name.assign(static_cast<const char *>(xcb_get_property_value(r)),
                        static_cast<size_t>(xcb_get_property_value_length(r)));
            free(r);
        }
        return name;
    }

    xcb_connection_t *c_ = nullptr;
    xcb_window_t root_ = 0;
};
#else
struct MapWatch
{
    bool usable() const { return false; }
    void forget() {}
    bool wait(pid_t, const std::string &, Clock::time_point, Clock::time_point *) { return false; }
};
#endif

MapWatch &display()
{
    static MapWatch watch;
    return watch;
}

void StartUp(benchmark::State &state, bool bare)
{
    MapWatch &x = display();
    const std::string tail = strchr(VELKOR_VERSION_TAG, '-') + 1;
    const std::string socket = bare ? "/bare.sock"
                                    : "/run/velkor-" + std::to_string(geteuid()) + "/VELKOR%20" + tail + "%20GUI."
                                          + std::to_string(geteuid());
    for (auto _ : state) {
        // The socket's folder short enough for its address, however long TMPDIR is.
        TempDir run(make_socket_dir("velkor-bench", socket.size()));
        std::string runtime = run.path + "/run";
        mkdir(runtime.c_str(), 0700);
        std::string path = run.path + socket;
        std::vector<std::string> settings = {"XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + run.path};
        if (x.usable())
            x.forget();
        else
            settings.push_back("QT_QPA_PLATFORM=offscreen");
        auto start = Clock::now();
        pid_t pid = spawn(bare ? std::vector<std::string>{VELKOR_BARE_WINDOW, path} : std::vector<std::string>{VELKOR_GUI},
                          settings, true);
        if (pid < 0) {
            state.SkipWithError("the program could not be started");
            break;
        }
        bool up = false;
        Clock::time_point there{};
        if (x.usable()) {
            up = x.wait(pid, bare ? "bare" : "VELKOR " + tail + " GUI", start + std::chrono::seconds(20), &there);
        } else {
            while (!up && waitpid(pid, nullptr, WNOHANG) == 0 && Clock::now() - start < std::chrono::seconds(20)) {
                up = answers(path);
                if (!up)
                    usleep(1000);
            }
            there = Clock::now();
        }
        state.SetIterationTime(std::chrono::duration<double>(there - start).count());
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        endLeftWith("XDG_RUNTIME_DIR=" + runtime);
        // Where the runtime folder's path leaves no room for the socket's, the launcher keeps
        // its folder in the temporary folder, linked from there: it goes with the round.
        std::error_code ignored;
        const std::filesystem::path link = runtime + "/velkor-" + std::to_string(geteuid());
        if (std::filesystem::is_symlink(link, ignored)) {
            const std::filesystem::path target = std::filesystem::read_symlink(link, ignored);
            if (target.is_absolute() && target.filename().string().rfind("velkor-", 0) == 0)
                std::filesystem::remove_all(target, ignored);
        }
        if (!up)
            state.SkipWithError("no window came up");
    }
    state.SetLabel(x.usable() ? "to the window mapped" : "offscreen, to the socket");
}

// The console's report, and the median time of every benchmark's rounds, so that each
// measure is printed at the end as a ratio against its yardstick from the same run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
                times_[name].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
                auto f = run.counters.find("faults");
                if (f != run.counters.end())
                    faults_[name].push_back(f->second.value);
            }
    }

    void printRatio(const std::string &what, const std::string &yardstick)
    {
        double a = median(times_, what), b = median(times_, yardstick), f = median(faults_, what);
        if (a > 0 && b > 0)
            printf("%-28s %9.1f ms  %-28s %9.1f ms  ratio %.2f%s\n", what.c_str(), a * 1e3, yardstick.c_str(), b * 1e3,
                   a / b, f >= 0 ? ("  page faults " + std::to_string(static_cast<long>(f))).c_str() : "");
    }

private:
    static double median(const std::map<std::string, std::vector<double>> &of, const std::string &name)
    {
        auto it = of.find(name);
        if (it == of.end() || it->second.empty())
            return -1;
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
    }

    std::map<std::string, std::vector<double>> times_, faults_;
};

} // namespace

int main(int argc, char **argv)
{
    static char arg0[] = "bench-load";
    static char *args[] = {arg0, nullptr};
    llcfg.initLibrary(args);
    // At the level the program captures (warnings and above).
    llcfg.setMessageCallback(count_errors, 4);
    setenv("VELKOR_ROOT", root.path.c_str(), 1);
    install_schema_tables();
    if (llcfg.init(nullptr, nullptr) != 0)
        return 1;
    if (argc == 3 && !strcmp(argv[1], "--first-load")) {
        long before = faults();
        double cpu = cpu_us();
        auto start = std::chrono::steady_clock::now();
        if (llcfg.load(argv[2]) != 0 || errors_seen)
            return 1;
        double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        printf("%.1f %ld %.1f\n", us, faults() - before, cpu_us() - cpu);
        return 0;
    }
    if (argc == 3 && !strcmp(argv[1], "--peak-load")) {
        long before = status_kb("VmRSS");
        if (llcfg.load(argv[2]) != 0)
            return 1;
        printf("%ld\n", status_kb("VmHWM") - before);
        return 0;
    }
    bool full = false;
    for (int i = 1; i < argc; ++i)
        if (!strcmp(argv[i], "--full"))
            full = true;
    std::vector<int64_t> sizes = {1};
    if (full)
        sizes.push_back(10);
    // The short measures get more rounds: the first print of a process takes its memory
    // fresh, and with five rounds one more slow one would make the median.
    for (auto [b, rounds] : {std::pair{benchmark::RegisterBenchmark("CountStatements", CountStatements), 5},
                             {benchmark::RegisterBenchmark("GrepCount", GrepCount), 5},
                             {benchmark::RegisterBenchmark("Load", Load), 5},
                             {benchmark::RegisterBenchmark("Verify", Verify), 5},
                             {benchmark::RegisterBenchmark("Print", Print), 9},
                             {benchmark::RegisterBenchmark("Save", Save, 0u), 9},
                             {benchmark::RegisterBenchmark("SaveChecked", Save, unsigned(SAVE_READ_BACK)), 9},
                             {benchmark::RegisterBenchmark("Copy", Copy), 9},
                             {benchmark::RegisterBenchmark("PeakMemory", PeakMemory), 5}}) {
        for (int64_t mb : sizes)
            b->Arg(mb);
        b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(full ? rounds : 1);
    }
    {
        auto *b = benchmark::RegisterBenchmark("FirstLoad", FirstLoad);
        for (int64_t mb : sizes)
            b->Arg(mb);
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(full ? 5 : 1);
    }
    // A start-up round is short and the machine's load moves it by a good part of itself:
    // more rounds than the others, so that a busy spell weighs little on either median.
    benchmark::RegisterBenchmark("StartUpToLauncher", StartUp, false)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(full ? 15 : 1);
    benchmark::RegisterBenchmark("StartUpBareWindow", StartUp, true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(full ? 15 : 1);
    // An agent of our own when the session has none, ended with the benchmark.
    pid_t agent = 0;
    const char *session = getenv("SSH_AUTH_SOCK");
    // In a folder short enough for the socket's address, however long TMPDIR is.
    TempDir agentDir(make_socket_dir("velkor-bench-agent", sizeof "/agent.sock"));
    std::string own = agentDir.path + "/agent.sock";
    if (!session || !answers(session)) {
        agent = spawn({"ssh-agent", "-D", "-a", own}, {}, false);
        for (int i = 0; i < 20000 && !answers(own); ++i)
            usleep(1000);
        setenv("SSH_AUTH_SOCK", own.c_str(), 1);
    }
    int kept = 1;
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--full"))
            argv[kept++] = argv[i];
    argc = kept;
    // Rounds of the measures and their yardsticks interleaved, so that a busy spell of the
    // machine weighs on both alike.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char *> all(argv, argv + argc);
    if (full)
        all.push_back(interleave);
    all.push_back(nullptr);
    argc = static_cast<int>(all.size()) - 1;
    argv = all.data();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nMedians of the rounds, against their yardsticks:\n");
    for (int64_t mb : sizes) {
        std::string arg = "/" + std::to_string(mb);
        reporter.printRatio("FirstLoad" + arg, "GrepCount" + arg);
        reporter.printRatio("Load" + arg, "GrepCount" + arg);
        reporter.printRatio("Print" + arg, "Copy" + arg);
        reporter.printRatio("Save" + arg, "Copy" + arg);
        reporter.printRatio("SaveChecked" + arg, "Save" + arg);
        reporter.printRatio("Verify" + arg, "GrepCount" + arg);
    }
    reporter.printRatio("StartUpToLauncher", "StartUpBareWindow");
    benchmark::Shutdown();
    if (agent > 0) {
        kill(agent, SIGTERM);
        waitpid(agent, nullptr, 0);
    }
    return 0;
}
