// Writes the seed corpora of the framework/io fuzzers from the inputs the robustness run
// uses: fw_io_fuzz_seeds XML_DIR BINARY_DIR MESSAGE_DIR
#include <cstdio>
#include <string>
#include <vector>

#include "ArchiveSeeds.h"
#include "framework/io/Registration.h"

namespace io_fuzz_seeds {

// A non-null mode is written as one byte ahead of the seed; null writes the seed alone.
bool writeFile(const std::string& path, const uint8_t* mode, const archive_seeds::Bytes& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) {
    fprintf(stderr, "fw_io_fuzz_seeds: cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = (!mode || fwrite(mode, 1, 1, file) == 1) &&
            fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The close comes first in the condition, so the file is closed even after a failed write. Its
  // result counts too, because buffered bytes may only fail to reach the disk here.
  return fclose(file) == 0 && ok;
}

}  // namespace io_fuzz_seeds

int main(int argc, char** argv) {
  using namespace io_fuzz_seeds;
  if (argc != 4) {
    fprintf(stderr, "usage: fw_io_fuzz_seeds XML_DIR BINARY_DIR MESSAGE_DIR\n");
    return 2;
  }
  registerFrameworkIo();
  const std::vector<archive_seeds::Bytes> seeds = archive_seeds::makeSeeds();
  // One failed file does not stop the others; it only turns the exit code into 1.
  bool ok = true;
  for (size_t i = 0; i < seeds.size(); ++i) {
    if (i < archive_seeds::kXmlSeeds) {
      ok &= writeFile(std::string(argv[1]) + "/document" + std::to_string(i) + ".xml", nullptr,
                      seeds[i]);
    } else {
      // The binary fuzzer's first byte: bit 0 byte order, bit 1 object-table archive.
      const size_t k = i - archive_seeds::kXmlSeeds;
      // k = 0, 1, 2, 3 gives the modes 0, 2, 1, 3. The mode also names the file, so k = 4 would
      // give 2 again and overwrite archive2.bin.
      const uint8_t mode = uint8_t((k / 2) | ((k % 2) << 1));
      ok &= writeFile(std::string(argv[2]) + "/archive" + std::to_string(mode) + ".bin", &mode,
                      seeds[i]);
    }
  }
  const std::vector<archive_seeds::Bytes> messages = archive_seeds::makeMessageSeeds();
  for (size_t i = 0; i < messages.size(); ++i)
    ok &= writeFile(std::string(argv[3]) + "/message" + std::to_string(i) + ".bin", nullptr,
                    messages[i]);
  return ok ? 0 : 1;
}
