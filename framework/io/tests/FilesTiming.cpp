// Timing figures: listing a tree of 10,000 files (native iterator, folder walker, counting
// through the file system) and a defaults store of 1,000 groups saved to and loaded from its
// settings file (goal: the round trip under 200 ms under Wine). Not a test; run it by hand:
//   fw_io_files_timing [rounds]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "framework/io/Defaults.h"
#include "framework/io/FileIterator.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/io/Registration.h"
#include "TempSettingsFolders.h"

namespace {

// 100 folders of 100 files give the 10,000 files of the listing figures.
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kGroups = 1000;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the work rounds times and prints the best and mean time with the result of the last run,
// which shows whether the work did what was expected. rounds must be at least 1, as the mean
// divides by it.
template <class Work>
void report(const char* what, int rounds, Work work) {
  double best = 1e300, total = 0;
  long result = 0;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    result = work();
    double ms = millisecondsSince(start);
    total += ms;
    if (ms < best) best = ms;
  }
  std::printf("%-44s best %9.2f ms  mean %9.2f ms  (%ld)\n", what, best, total / rounds, result);
}

// The root must exist already and end in a backslash. A file that can't be created is skipped
// without a message, so it shows as a lower count in the reports.
void makeTree(const std::string& root) {
  for (int f = 0; f < kFolders; ++f) {
    std::string folder = root + "f" + std::to_string(f) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    for (int i = 0; i < kFilesPerFolder; ++i) {
      std::string name = folder + "file" + std::to_string(i) + ".wav";
      HANDLE file =
          CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      DWORD written = 0;
      if (file != INVALID_HANDLE_VALUE) {
        WriteFile(file, "RIFF", 4, &written, nullptr);
        CloseHandle(file);
      }
    }
  }
}

void fillPool(FDefaultPool& pool) {
  for (int g = 0; g < kGroups; ++g) {
    std::string name = "Group" + std::to_string(g);
    FDefaults* group = pool.getGroup(name.c_str(), g % 3, true);
    group->setInt("Width", g);
    // From group 1 on the value no longer fits 32 bits (1 << 33 is 8589934592), so the 64-bit form
    // is really used.
    group->setInt64("Big", int64_t(g) << 33);
    group->setFloat("Gain", g * 0.125);
    group->setString("Title", ("Title of group " + std::to_string(g)).c_str());
    group->setString("Path", "C:\\Program Files\\Sondrel\\Skins\\Default");
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerFrameworkIo();
  // atoi gives 0 for text that is no number, and the lower limit turns that into one round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  test_files::TempSettingsFolders folders("rx_files_timing_");
  FNFileSystem& system = FNFileSystem::instance();

  std::string tree = folders.root + "tree\\";
  CreateDirectoryA(tree.c_str(), nullptr);
  auto start = Clock::now();
  makeTree(tree);
  std::printf("made %d files in %d folders in %.0f ms\n", kFolders * kFilesPerFolder, kFolders,
              millisecondsSince(start));
  FNPath root(tree.c_str(), FPath::kFolder);

  // Opens a new iterator for each of the 100 folders, so the cost of starting a search is part of
  // the figure.
  report("native iterator, folder by folder", rounds, [&] {
    long count = 0;
    for (int f = 0; f < kFolders; ++f) {
      FNPath folder(("f" + std::to_string(f)).c_str(), root, FPath::kFolder);
      FNFileIterator iterator(&folder, 0);
      while (iterator.next()) ++count;
    }
    return count;
  });
  // The walker reports folders as well as files, so a complete tree counts 10,100 here against
  // 10,000 in the other two listings.
  report("folder walker over the tree", rounds, [&] {
    long count = 0;
    FFolderWalker walker(root);
    while (walker.next()) ++count;
    return count;
  });
  report("countEntries (recursive, with sizes)", rounds, [&] {
    int64_t size = 0;
    return long(system.countEntries(&root, false, true, &size));
  });

  report("defaults: 1,000 groups saved", rounds, [&] {
    FDefaultPool pool;
    fillPool(pool);
    return long(pool.saveFile("TimingDefaults", "Defaults"));
  });
  // Reads the file the report before it saved, so the order of these two matters.
  report("defaults: 1,000 groups loaded", rounds, [&] {
    FDefaultPool pool;
    pool.loadFile("TimingDefaults", "Defaults");
    return long(pool.getGroupCount());
  });
  // Filling the first pool is timed too, so this figure holds more than the saving and loading.
  report("defaults: round trip (goal under 200 ms)", rounds, [&] {
    FDefaultPool out;
    fillPool(out);
    out.saveFile("TimingDefaults", "Defaults");
    // A second, empty pool makes sure that the groups counted come from the file; a full round
    // trip gives 1000.
    FDefaultPool in;
    in.loadFile("TimingDefaults", "Defaults");
    return long(in.getGroupCount());
  });
  return 0;
}
