// Timing figures: a 20-program "FxBk" bank of 716 parameters written and read back with the
// test plug-in, and the transport update before each block. Not a test; run it by hand.
// Goals under Wine: the bank round trip under 5 ms, updateTimeInfo under 100 ns.
#include <windows.h>

#include <cstdio>

#include "framework/io/MemoryStream.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/tests/PluginHostTestSupport.h"

namespace {
double seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to, const LARGE_INTEGER& frequency) {
  return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}
}  // namespace

int main() {
  plugin_host_support::TestPluginDll dll(RX_TEST_PLUGIN_DLL);
  if (!dll.loaded()) return 1;
  dll.configure("parameters", 716);
  dll.configure("programs", 20);
  dll.configure("paramForm", 1);
  KzoPluginManager manager(nullptr, true);
  KzoPlugin* plugin = manager.loadPlugin(0);
  if (!plugin) return 1;
  LARGE_INTEGER frequency, t0, t1;
  QueryPerformanceFrequency(&frequency);

  const int rounds = 200;
  int64_t size = 0;
  QueryPerformanceCounter(&t0);
  for (int r = 0; r < rounds; ++r) {
    FMemoryStream stream;
    plugin->writeBank(stream);
    size = stream.getSize();
    stream.rewind();
    if (plugin->readBank(stream) != 1) return 1;
  }
  QueryPerformanceCounter(&t1);
  std::printf("bank of 20 x 716 (%lld bytes) written and read: %.3f ms\n", static_cast<long long>(size),
              seconds(t0, t1, frequency) * 1e3 / rounds);

  const int updates = 10000000;
  KzoPluginManager::setTempoAndSignature(48000.0, 120.0, 7, 8);
  QueryPerformanceCounter(&t0);
  for (int i = 0; i < updates; ++i) KzoPluginManager::updateTimeInfo(i * 512.0, -1.0, -1.0, false);
  QueryPerformanceCounter(&t1);
  std::printf("updateTimeInfo: %.1f ns (bar %.2f)\n", seconds(t0, t1, frequency) * 1e9 / updates,
              KzoPluginManager::timeInfo().barStartQuarters);
  return 0;
}
