// Feeds arbitrary bytes to the archive reader as a ".bin" file, then lists and
// reads every entry it accepts.
#include "engine/content/DiskImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/disk_image_fuzz_" + std::to_string(getpid()) + ".bin";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  DiskImage archive(path);
  if (!archive.isValid()) return 0;
  std::vector<char> line(10000);
  for (const std::string& name : archive.getEntryNames()) {
    auto entry = archive.openEntry(name);
    // A checked header makes every entry readable; only a stored name with a
    // backslash is out of reach, since lookups read backslashes as slashes.
    if (!entry) {
      if (name.find('\\') == std::string::npos) __builtin_trap();
      continue;
    }
    entry->open("rb");
    while (entry->readLine(line.data(), static_cast<int>(line.size()))) {
    }
    entry->seek(-1, 2);
    char byte;
    entry->read(&byte, 1, 1);
    entry->close();
  }
  archive.listEntries("", ".txt");
  return 0;
}
