// Randomised robustness run of the program and bank readers: from a fixed seed, files of the
// four forms (written by the player from the test plug-in, some with more parameters than
// the readers have) are mutated and truncated and read
// back into the test plug-in, with and without chunks. It fails on a crash or hang, on a
// parameter index at or past the plug-in's count, and on a chunk handed over that is larger
// than the file.
//   player_file_robustness [iterations [seed]]
//   player_file_robustness --replay FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "framework/io/tests/Mutator.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/tests/PluginHostTestSupport.h"

namespace {

using robustness::Bytes;
using plugin_host_support::TestPluginDll;

// Big-endian counts and sizes at a four-byte boundary, beside the shared mutations.
void mutateFields(Bytes& data, std::mt19937& random) {
  if (data.size() < 4 || random() % 2) return;
  const uint32_t values[] = {0u, 1u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 4u, 716u, 20u, 0xFFFFu};
  const uint32_t v = values[random() % (sizeof values / sizeof values[0])];
  const size_t at = (random() % (data.size() / 4)) * 4;
  for (int i = 0; i < 4; ++i) data[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

struct Run {
  TestPluginDll& dll;
  KzoPlugin* chunks;
  KzoPlugin* params;
  long failures = 0;

  // Reads data with every reader into both plug-ins; checks the plug-in's log.
  void feed(const Bytes& data, long iteration) {
    for (KzoPlugin* plugin : {chunks, params}) {
      for (int reader = 0; reader < 2; ++reader) {
        Bytes copy = data;
        FMemoryStream stream(copy.empty() ? nullptr : copy.data(), int32_t(copy.size()));
        reader ? plugin->readBank(stream) : plugin->readProgram(stream);
        std::istringstream log(dll.takeLog());
        for (std::string line; std::getline(log, line);) {
          bool bad = line.compare(0, 9, "badIndex ") == 0;
          if (line.compare(0, 10, "readChunk ") == 0) bad = std::strtol(line.c_str() + 10, nullptr, 10) > long(data.size());
          if (bad) {
            ++failures;
            std::printf("iteration %ld: %s\n", iteration, line.c_str());
          }
        }
      }
    }
  }
};

Bytes readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  // Lines written before a crash still reach the log.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  TestPluginDll dll(RX_TEST_PLUGIN_DLL);
  if (!dll.loaded()) {
    std::printf("test plug-in not loaded\n");
    return 1;
  }
  KzoPluginManager manager(nullptr, true);
  dll.configure("parameters", 6);
  dll.configure("programs", 4);
  KzoPlugin* chunks = manager.loadPlugin(0);
  dll.configure("paramForm", 1);
  KzoPlugin* params = manager.loadPlugin(0);
  // Its files hold more parameters than the two readers have.
  dll.configure("parameters", 12);
  KzoPlugin* larger = manager.loadPlugin(0);
  if (!chunks || !params || !larger) {
    std::printf("test plug-in refused to start\n");
    return 1;
  }
  dll.takeLog();
  Run run{dll, chunks, params};

  if (argc > 2 && std::strcmp(argv[1], "--replay") == 0) {
    run.feed(readFile(argv[2]), 0);
    std::printf("replayed %s: %ld failures\n", argv[2], run.failures);
    return run.failures ? 1 : 0;
  }
  const long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
  const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 4545u;

  std::vector<Bytes> seeds;
  for (KzoPlugin* plugin : {chunks, params, larger}) {
    FMemoryStream program, bank;
    plugin->writeProgram(program);
    plugin->writeBank(bank);
    seeds.push_back(plugin_host_support::bytesOf(program));
    seeds.push_back(plugin_host_support::bytesOf(bank));
  }
  dll.takeLog();
  std::mt19937 random(seed);
  for (long i = 0; i < iterations; ++i) {
    Bytes data = robustness::mutate(seeds[size_t(i) % seeds.size()], random);
    mutateFields(data, random);
    run.feed(data, i);
    if (run.failures && std::getenv("RX_KEEP_FAILURE")) {
      std::ofstream(std::getenv("RX_KEEP_FAILURE"), std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                                          std::streamsize(data.size()));
      break;
    }
  }
  std::printf("%ld iterations from seed %u: %ld failures\n", iterations, seed, run.failures);
  return run.failures ? 1 : 0;
}
