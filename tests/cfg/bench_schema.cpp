// Start-up cost of the compiled schema: installing the roots parses nothing.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "cfg/schema/tables.h"
#include "runtime/args.h"

namespace {

size_t count(const cdf_node* r) {
  size_t n = 1;
  for (const cdf_node* c = r->son; c; c = c->next) n += count(c);
  return n;
}

void InstallSchemaRoots(benchmark::State& state) {
  for (auto _ : state) {
    install_schema_tables();
    install_cdf_roots();
    benchmark::DoNotOptimize(cdf_cml_root.son);
  }
  state.counters["records"] = (double)(count(schema_cml_root()) + count(schema_proto_root()) + count(schema_enum_root()));
}
BENCHMARK(InstallSchemaRoots)->Unit(benchmark::kMicrosecond);

double now_us() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

long faults() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

}  // namespace

// --first-install: the install as a program's first, in this fresh process, timed from
// inside; --no-install: the same process without it, for the whole process timed from
// outside (tools/bench.sh).
int main(int argc, char** argv) {
  static char arg0[] = "bench-schema";
  static char* args[] = {arg0, nullptr};
  initarg(1, args);
  if (argc == 2 && !strcmp(argv[1], "--no-install")) return 0;
  if (argc == 2 && !strcmp(argv[1], "--first-install")) {
    long f = faults();
    double t = now_us();
    bool ok = install_schema_tables();
    install_cdf_roots();
    t = now_us() - t;
    f = faults() - f;
    printf("%.0f us %ld faults\n", t, f);
    return ok ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
