// Randomised robustness run of the help map: from a fixed seed, help maps are made from random
// file, topic, comment and blank lines, then mutated with stray '<', '>', ':', '[', NULs, line
// breaks, long lines and random bytes. Each map is read where it ends right at a guard page and,
// every few rounds, loaded from a file and looked up with its own and random topics (HTML help
// and alerts recorded). It fails when a reported line breaks the reader's promises or a shown
// file lies outside the help folder; a read past a buffer faults.
//   fw_controls_help_robustness [iterations [seed]]
//   fw_controls_help_robustness --replay <file>   (the file's bytes seed one round)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/io/HelpMap.h"
#include "framework/controls/OnlineHelp.h"
#include "framework/controls/tests/GuardedBytes.h"
#include "framework/controls/tests/RobustnessRun.h"

namespace {

using controls_test_support::GuardedBytes;
using robustness_support::RobustnessCase;
using robustness_support::robustnessFailure;

// The files passed to the recorded help calls since the last clear; loadAndLookUp empties it
// before each topic.
std::vector<std::string> gShownFiles;

// Takes the place of the HTML help call. Initialising stores a nonzero cookie through data, and
// commands up to kDisplayIndex count as showing a file. A null file is kept as an empty name,
// which the folder check then reports.
intptr_t recordHtmlHelp(void*, const char* file, uint32_t command, uintptr_t data) {
  if (command == UOnlineHelp::kInitialize && data) *reinterpret_cast<uint32_t*>(data) = 1;
  if (command <= UOnlineHelp::kDisplayIndex) gShownFiles.emplace_back(file ? file : "");
  return 1;
}

// Starts nothing and returns 2, which lies in the range of 32 and below that ShellExecute uses for
// errors.
intptr_t refuseShell(const char*, const char*, const char*, int) { return 2; }

// Answers alerts at once, so a run does not wait for somebody to close a dialog.
class QuietSeam : public FModalSeam {
 public:
  int askAlert(const char*, const char*, const char*, const char*, bool*) override { return 1; }
};

// The length may be 0, so maps also get empty file names and topics without a key.
std::string randomWord(std::mt19937& random, int longest) {
  std::uniform_int_distribution<int> length(0, longest), letter('a', 'z');
  std::string word(size_t(length(random)), 'a');
  for (char& c : word) c = char(letter(random));
  return word;
}

// A plausible map: declarations, topics, comments and blank lines.
std::string randomMap(std::mt19937& random) {
  // Three of the six kinds fall to the default branch, so about half of the lines are topics.
  // Whether a line ends in CR LF is drawn separately, with a chance of one in six.
  std::uniform_int_distribution<int> lines(0, 40), kind(0, 5);
  std::string map;
  for (int n = lines(random); n > 0; --n) {
    switch (kind(random)) {
      case 0: map += "<" + randomWord(random, 8) + ">"; break;
      case 1: map += "// " + randomWord(random, 20); break;
      case 2: map += "   "; break;
      default: map += " " + randomWord(random, 10) + " : /" + randomWord(random, 12) + ".htm  ";
    }
    map += (kind(random) == 0) ? "\r\n" : "\n";
  }
  return map;
}

// Makes up to twelve changes. Six draws in ten insert a stray character; the others insert a
// random byte, erase one, add a long line or add a bracketed number. An erase drawn on an empty
// map falls through to the bracketed number.
void mutate(std::mt19937& random, std::string& map) {
  std::uniform_int_distribution<int> count(0, 12), what(0, 9), byte(0, 255);
  const char strays[] = {'<', '>', ':', '[', ']', '\0', '\n', '\r', '/', ' '};
  for (int n = count(random); n > 0; --n) {
    // The range is rebuilt each time because the map changes size. It includes the end, so text
    // can be appended; the erase below has to step back from there.
    std::uniform_int_distribution<size_t> at(0, map.size());
    const size_t where = at(random);
    const int w = what(random);
    if (w < 6) {
      map.insert(where, 1, strays[std::uniform_int_distribution<int>(0, 9)(random)]);
    } else if (w == 6) {
      map.insert(where, 1, char(byte(random)));
    } else if (w == 7 && !map.empty()) {
      map.erase(std::min(where, map.size() - 1), 1);
    } else if (w == 8) {
      // a long line around the reader's limit
      std::uniform_int_distribution<size_t> length(UHelpMapLimits::kMaxLine - 2,
                                                    UHelpMapLimits::kMaxLine + 2);
      map.insert(where, std::string(length(random), char('a' + w)) + ": /long.htm\n");
    } else {
      // Numbers from -9 to 999 cover negative file indices and ones far beyond the files a map
      // declares.
      map.insert(where, "[" + std::to_string(std::uniform_int_distribution<int>(-9, 999)(random)) + "]");
    }
  }
}

// Goes by length, since the reader's texts point into the map and need not be terminated.
bool holdsBreakOrNul(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (text[i] == 0 || text[i] == '\n' || text[i] == '\r') return true;
  return false;
}

// Checks every reported line against the reader's promises and keeps the keys.
class CheckingSink : public UHelpMapSink {
 public:
  void declareFile(const char* name, size_t length) override {
    check(name, length, "file name");
    ++files;
  }
  // A topic may name -1 for no file, or a file declared before it. The running count is the limit,
  // so a reference to a file that is declared later fails as well.
  void addTopic(const char* key, size_t keyLength, const char* page, size_t pageLength,
                int32_t fileIndex) override {
    check(key, keyLength, "key");
    check(page, pageLength, "page");
    if (fileIndex < -1 || fileIndex >= files)
      robustnessFailure("topic of file %d with %d files declared", int(fileIndex), int(files));
    // The length is tested again so that a key which has just failed the check is not kept for the
    // lookups.
    if (keyLength && keyLength <= UHelpMapLimits::kMaxLine) keys.emplace_back(key, keyLength);
    ++topics;
  }
  // A good text is not empty, is at most kMaxLine long and holds no NUL or line break.
  void check(const char* text, size_t n, const char* what) {
    if (n == 0 || n > UHelpMapLimits::kMaxLine || holdsBreakOrNul(text, n))
      robustnessFailure("%s of %u bytes breaks the reader's promise", what, unsigned(n));
  }
  int32_t files = 0;
  int32_t topics = 0;
  std::vector<std::string> keys;
};

// One block of 256 KB serves all rounds. Each placement overwrites the one before, so a placed
// text must be finished with before the next is placed. Maps have to fit the block, because
// place() cuts longer ones while the reader is given the full size.
GuardedBytes& guard() {
  static GuardedBytes bytes(256 * 1024);
  return bytes;
}

void readGuardedMaps(std::mt19937& random, int iteration) {
  std::string map = randomMap(random);
  mutate(random, map);
  CheckingSink sink;
  // Placed without a terminator, so reading even one byte past the given size hits the guard page.
  readHelpMap(guard().place(map.data(), map.size(), false), map.size(), sink);
  if (sink.files > UHelpMapLimits::kMaxFiles || sink.topics > UHelpMapLimits::kMaxTopics)
    robustnessFailure("iteration %d: %d files, %d topics", iteration, int(sink.files), int(sink.topics));
  // Stored topic texts split at a guard page.
  std::uniform_int_distribution<int> fileCount(1, 5);
  for (int n = 0; n < 8; ++n) {
    std::string stored = randomWord(random, 3);
    mutate(random, stored);
    // The mutation may have put a NUL into the text; only the part before it is placed, followed
    // by its own terminator.
    const char* placed = guard().place(stored.data(), std::strlen(stored.c_str()), true);
    const int32_t count = fileCount(random);
    const UHelpPageRef ref = splitHelpPage(placed, count);
    const size_t length = std::strlen(placed);
    // The file index must lie in 0 to count - 1 whatever number the text carries. The page must
    // point into the placed text, and its terminator is allowed because the page may be empty.
    if (ref.fileIndex < 0 || ref.fileIndex >= count || ref.page < placed || ref.page > placed + length)
      robustnessFailure("iteration %d: \"%s\" split to file %d of %d", iteration, placed,
                        int(ref.fileIndex), int(count));
  }
}
RobustnessCase guardedMaps("help maps read at a guard page", &readGuardedMaps);

// Sets up a help folder of its own under the temporary directory and routes the help calls to the
// recorders. The process id in the name keeps runs side by side apart.
struct HelpRoot {
  std::string folder;
  HelpRoot() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder = std::string(temp) + "rx_help_robustness_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((folder + "Help").c_str(), nullptr);
    UOnlineHelp::setRootFolder(folder.c_str());
    UHelpCalls calls{&recordHtmlHelp, &refuseShell};
    UOnlineHelp::setCalls(&calls);
  }
  // The help object is released before its file is deleted. The folders go from the inside out,
  // because RemoveDirectory takes only empty ones.
  ~HelpRoot() {
    UOnlineHelp::releaseInstance();
    DeleteFileA((folder + "Help\\help map.txt").c_str());
    RemoveDirectoryA((folder + "Help").c_str());
    RemoveDirectoryA(folder.c_str());
  }
};

// Works on every fifth round, starting with 0, because it goes through a real file. The static
// root is made on the first such round and cleaned up at exit.
void loadAndLookUp(std::mt19937& random, int iteration) {
  if (iteration % 5 != 0) return;
  static HelpRoot root;
  std::string map = randomMap(random);
  mutate(random, map);
  const std::string path = root.folder + "Help\\help map.txt";
  // Binary mode keeps the line breaks as they were generated, so the file and the map in memory
  // are the same bytes.
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(map.data(), 1, map.size(), file);
    std::fclose(file);
  }
  // Reads the same map from memory to learn its keys, so the lookups include topics that the
  // loaded map should know.
  CheckingSink sink;
  readHelpMap(map.data(), map.size(), sink);
  UOnlineHelp::loadHelpMap();
  UOnlineHelp* help = UOnlineHelp::get();
  if (!help) {
    robustnessFailure("iteration %d: no online help after loading", iteration);
    return;
  }
  std::vector<std::string> topics = sink.keys;
  // The contents and index words, an empty topic and bare marker characters are looked up in
  // addition to the map's own keys.
  for (const char* fixed : {"toc", "index", "", "[", ":", "<>"}) topics.emplace_back(fixed);
  for (int n = 0; n < 6; ++n) topics.push_back(randomWord(random, 6));
  const std::string helpFolder = help->getHelpFolder().text();
  for (const std::string& topic : topics) {
    gShownFiles.clear();
    UOnlineHelp::showTopic(topic.c_str());
    for (const std::string& shown : gShownFiles) {
      const size_t chm = shown.find(".chm");
      // A topic may show nothing. If it shows something, the map must have declared a file, and
      // the path must contain .chm and begin with the help folder.
      if (help->getFileCount() == 0 || chm == std::string::npos ||
          shown.compare(0, helpFolder.size(), helpFolder) != 0)
        robustnessFailure("iteration %d: topic \"%s\" showed \"%s\"", iteration, topic.c_str(),
                          shown.c_str());
    }
  }
}
// Nothing calls this object by name; constructing it before main is what puts the case into the
// run.
RobustnessCase loadedMaps("help maps loaded and looked up", &loadAndLookUp);

}  // namespace

// The seam must be in place before the first case can raise an alert, and it is taken out again
// before the local object ends. The run's result becomes the exit code.
int main(int argc, char** argv) {
  QuietSeam seam;
  FModalSeam::install(&seam);
  const int result = robustness_support::runRobustnessCases(argc, argv, 2000, 6146u);
  FModalSeam::install(nullptr);
  return result;
}
