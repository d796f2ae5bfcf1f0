// Reading a settings document shaped like the defaults store, by its size: many groups of two
// values, and one group of many values. The fitted complexity should read O(N).
#include <benchmark/benchmark.h>

#include "framework/io/MemoryStream.h"
#include "framework/io/Registration.h"
#include "framework/io/SettingsFormat.h"
#include "framework/io/tests/SettingsFixtures.h"

namespace settings_read_bench {

void readPool(benchmark::State& state, int groups, int values) {
  registerFrameworkIo();
  const settings_fixtures::Bytes xml = settings_fixtures::documentOf(groups, values);
  size_t read = 0;
  for (auto _ : state) {
    auto* stream = new FMemoryStream;
    stream->write(xml.data(), int64_t(xml.size()));
    stream->rewind();
    settings_fixtures::Pool pool;
    if (!readSettingsObject(stream, settings_fixtures::kPoolRoot, &pool) || pool.groups.size() != size_t(groups))
      state.SkipWithError("the document did not read whole");
    read += pool.groups.size();
    stream->release();
  }
  benchmark::DoNotOptimize(read);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
  state.SetComplexityN(groups * values);
}

void BM_ManyGroups(benchmark::State& state) { readPool(state, int(state.range(0)), 2); }
void BM_OneGroupOfManyValues(benchmark::State& state) { readPool(state, 1, int(state.range(0))); }

BENCHMARK(BM_ManyGroups)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneGroupOfManyValues)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace settings_read_bench
