// Start-up cost of the compiled schema: installing the roots parses nothing.
#include <benchmark/benchmark.h>

#include "cfg/schema/tables.h"
#include "runtime/args.h"

static void InstallSchemaRoots(benchmark::State& state) {
  for (auto _ : state) {
    install_schema_tables();
    install_cdf_roots();
    benchmark::DoNotOptimize(cdf_cml_root.son);
  }
  state.counters["records"] = (double)cdf_schema_records.count;
}
BENCHMARK(InstallSchemaRoots)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  static char arg0[] = "bench-schema";
  static char* args[] = {arg0, nullptr};
  initarg(1, args);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
