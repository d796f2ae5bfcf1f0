// Randomised robustness run of the settings files: from a fixed seed, saved N.xml and N.bin
// files are mutated and read back through the settings-file calls, from the user folder or,
// with none there, from the program folder; now and then a save runs over a damaged file. It
// passes when nothing crashes, every failed read leaves the object at its defaults, and every
// save afterwards reads back and leaves no backup behind.
//   fw_io_settings_robustness [iterations [seed]]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/io/Registration.h"
#include "framework/io/SettingsFile.h"
#include "framework/io/Stream.h"
#include "Mutator.h"
#include "SettingsFixtures.h"
#include "TempSettingsFolders.h"
#include "TestFiles.h"

namespace {

using robustness::Bytes;

const char kName[] = "Robust";
using settings_fixtures::kRoot;
using settings_fixtures::Settings;

Bytes bytesOf(const std::string& file) {
  std::string text = test_files::readAll(file);
  return Bytes(text.begin(), text.end());
}

bool place(const std::string& file, const Bytes& data) {
  return test_files::writeAll(file, std::string(data.begin(), data.end()));
}

int fail(const char* what, long iteration, const std::string& file) {
  std::fprintf(stderr, "iteration %ld: %s (input kept as %s)\n", iteration, what, file.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  registerFrameworkIo();
  const long iterations = argc > 1 ? std::atol(argv[1]) : 2000;
  const unsigned seed = argc > 2 ? unsigned(std::atol(argv[2])) : 35u;
  std::mt19937 random(seed);
  test_files::TempSettingsFolders folders("rx_settings_robust_");

  Settings saved;
  settings_fixtures::fillSample(saved);
  const std::string xml[2] = {folders.user + kName + ".xml", folders.program + kName + ".xml"};
  const std::string bin[2] = {folders.user + kName + ".bin", folders.program + kName + ".bin"};
  if (!saveSettingsFile(kName, kRoot, &saved, false) || !saveBinarySettingsFile(kName, &saved)) {
    std::fprintf(stderr, "the seed files could not be saved\n");
    return 1;
  }
  const Bytes seeds[2] = {bytesOf(xml[0]), bytesOf(bin[0])};
  long failedReads = 0;
  const std::string kept = folders.base + "rx_settings_robust_failure";

  for (long i = 0; i < iterations; ++i) {
    const bool binary = random() % 2;
    const int where = int(random() % 4 == 0);  // now and then only the program folder has one
    const std::string* files = binary ? bin : xml;
    const Bytes data = robustness::mutate(seeds[binary], random);
    DeleteFileA(files[0].c_str());
    DeleteFileA(files[1].c_str());
    if (!place(files[where], data)) return fail("the input could not be written", i, files[where]);

    Settings object;
    bool read = binary ? loadBinarySettingsFile(kName, &object)
                       : loadSettingsFile(kName, kRoot, &object);
    if (!read) {
      ++failedReads;
      if (!object.atDefaults()) {
        place(kept, data);
        return fail("a failed read changed the object", i, kept);
      }
    }
    if (!binary) {
      FAttributes set;
      loadAttributesFromSettingsFile(kName, kRoot, set);
    }

    if (random() % 8 == 0) {
      // A save over the damaged file: it reads back, and no backup stays.
      bool ok = binary ? saveBinarySettingsFile(kName, &saved)
                       : saveSettingsFile(kName, kRoot, &saved, false);
      Settings back;
      bool readBack = binary ? loadBinarySettingsFile(kName, &back)
                             : loadSettingsFile(kName, kRoot, &back);
      std::string backup = folders.user + kName + "_old." + (binary ? "bin" : "xml");
      if (!ok || !readBack || back.width != 640 || back.title != saved.title ||
          test_files::present(backup)) {
        place(kept, data);
        return fail("a save over a damaged file did not take its place", i, kept);
      }
    }
  }
  std::printf("%ld settings files read without a fault, %ld refused (seed %u)\n", iterations,
              failedReads, seed);
  return 0;
}
