// The main of every benchmark program: it runs in the build folder of its benchmarks (as the
// tests do, whatever folder it was started from), so their fixtures and content are found,
// and it exits non-zero when any benchmark reported an error: a benchmark that measured
// nothing fails the run instead of printing a figure.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bench_main {

class FailureWatch : public benchmark::ConsoleReporter {
 public:
  explicit FailureWatch(OutputOptions options) : ConsoleReporter(options) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.error_occurred) failed_.push_back(run.benchmark_name() + ": " + run.error_message);
    ConsoleReporter::ReportRuns(runs);
  }
  const std::vector<std::string>& failed() const { return failed_; }

 private:
  std::vector<std::string> failed_;
};

}  // namespace bench_main

int main(int argc, char** argv) {
#ifdef RX_BENCH_HOME
  if (chdir(RX_BENCH_HOME) != 0) {
    std::fprintf(stderr, "cannot enter the benchmark folder %s\n", RX_BENCH_HOME);
    return 2;
  }
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  int options = benchmark::ConsoleReporter::OO_Tabular;
  if (isatty(fileno(stdout))) options |= benchmark::ConsoleReporter::OO_Color;
  bench_main::FailureWatch reporter(static_cast<benchmark::ConsoleReporter::OutputOptions>(options));
  const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (!reporter.failed().empty()) {
    std::fprintf(stderr, "%zu benchmark(s) failed:\n", reporter.failed().size());
    for (const std::string& line : reporter.failed()) std::fprintf(stderr, "  %s\n", line.c_str());
    return 1;
  }
  if (ran == 0) {
    std::fprintf(stderr, "no benchmark matched\n");
    return 1;
  }
  return 0;
}
