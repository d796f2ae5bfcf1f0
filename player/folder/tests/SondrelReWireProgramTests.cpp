// The program folder in ReWire device mode: its Rhyvex3.exe started as a process of its own
// (Wine, Xvfb) with the stand-in ReWire library beside it, while the stand-in mixer runs in the
// test. The checks read only the program's real windows, the mixer's WAV, Defaults.xml and the
// exit code; nothing in the program answers for the test.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/io/Defaults.h"
#include "framework/views/Controller.h"
#include "player/folder/tests/SondrelProgramFixture.h"
#include "tools/rewire-test-mixer/ReWireStandInNames.h"
#include "tools/rewire-test-mixer/ReWireTestMixer.h"

namespace sondrel_rewire_program_test {

using namespace sondrel_program_fixture;
using program_windows::findWindows;

constexpr int32_t kBlock = 512;
constexpr int32_t kRate = 44100;
constexpr int32_t kChannels = 8;  // all taken by the mixer
// The engine plays what a host block asks for 128 frames later (its own blocks).
constexpr long kEngineDelay = 128;
// A drum's onset: where the main pair first reaches -40 dBFS.
constexpr int kSoundLevel = 328;
constexpr int kSilenceLevel = 33;  // -60 dBFS
// Frames a drum may take to reach the sound level (1 ms); a note at its block's start or the
// next block's would be hundreds of frames away.
constexpr long kAttack = 44;

// A note-on the mixer sends on MIDI channel 1, in block `block` at frame `frame`. Frames far
// from the block's start tell a note at its frame from one at the block's start or the next's;
// the notes are apart by more than a kick's tail.
struct MixerNote {
  int32_t block, frame, key;
};
const MixerNote kNotes[] = {{10, 100, 36}, {60, 333, 36}, {110, 64, 36}};
constexpr int32_t kBlocks = 130;

// One start of the program in ReWire mode. The two run side by side: the second is a copy
// under another name (a second start of one name hands over to the first and ends), with its
// own frame class, plug-in name and settings.
struct ReWireRun {
  const char* name;
  const char* program;  // the file name's stem of the program, its plug-in and description
  bool hybrid;          // "sondrel"/"HybridRewireMode" is 1 at the start
  const char* suffix;   // what the editor's title ends with
};
const ReWireRun kRuns[] = {
    {"rewire", "Rhyvex3", false, " (ReWire Slave Mode)"},
    {"hybrid", "Rhyvex3Hybrid", true, " (Hybrid ReWire Slave Mode)"},
};

// The loudest magnitude of channels [first, last) at a frame.
int loudestAt(const Wav& wav, size_t frame, int first, int last) {
  int peak = 0;
  for (int c = first; c < last && c < wav.channels; ++c)
    peak = std::max(peak, std::abs(int(wav.samples[frame * size_t(wav.channels) + size_t(c)])));
  return peak;
}

// Where a note sounded: the first frame from `from` on where the main pair reaches the sound
// level (-1: none before `to`), and whether every channel stayed silent before it.
struct Onset {
  long frame = -1;
  bool silentBefore = true;
};

Onset onsetFrom(const Wav& wav, long from, long to) {
  Onset onset;
  for (long f = std::max(0L, from); f < to && size_t(f) < wav.frames(); ++f) {
    if (loudestAt(wav, size_t(f), 0, 2) >= kSoundLevel) {
      onset.frame = f;
      return onset;
    }
    if (loudestAt(wav, size_t(f), 0, wav.channels) > kSilenceLevel) onset.silentBefore = false;
  }
  return onset;
}

// The first program's settings files as they were, put back at the end of the case.
class KeptSettings {
 public:
  KeptSettings() {
    for (const std::string& folder : settingsFolders()) {
      const std::string path = folder + "Defaults.xml";
      kept_.push_back({path, fileExists(path), readFile(path)});
    }
  }
  ~KeptSettings() {
    for (const std::string& folder : settingsFolders()) {
      const std::string path = folder + "Defaults.xml";
      bool known = false;
      for (const File& file : kept_) known = known || file.path == path;
      if (!known) DeleteFileA(path.c_str());
    }
    for (const File& file : kept_) {
      if (file.existed)
        writeFile(file.path, file.bytes);
      else
        DeleteFileA(file.path.c_str());
    }
  }
  KeptSettings(const KeptSettings&) = delete;
  KeptSettings& operator=(const KeptSettings&) = delete;

 private:
  struct File {
    std::string path;
    bool existed;
    std::string bytes;
  };
  std::vector<File> kept_;
};

// A controller of a program's names while it lives, so that a pool loads and saves the
// "Defaults" of that program. Made only while no program of that name runs: a controller finding
// a running one hands over to it.
class ProgramSettings {
 public:
  explicit ProgramSettings(const std::string& stem) : name_(stem + " Standalone") {
    UController::setApplicationName(name_.c_str());
    controller_ = std::make_unique<UController>(UController::kSingleFrame, nullptr);
  }
  std::string folder() const { return appDataFolder() + UController::getCompanyName() + "\\" + name_ + "\\"; }
  std::string defaults() const { return folder() + "Defaults.xml"; }

 private:
  std::string name_;
  std::unique_ptr<UController> controller_;
};

// Removes a settings folder and its files when it goes.
class FolderRemoved {
 public:
  explicit FolderRemoved(const std::string& folder) : folder_(folder) {}
  ~FolderRemoved() {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder_ + "*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
          DeleteFileA((folder_ + entry.cFileName).c_str());
      } while (FindNextFileA(search, &entry));
      FindClose(search);
    }
    RemoveDirectoryA(folder_.c_str());
  }
  FolderRemoved(const FolderRemoved&) = delete;
  FolderRemoved& operator=(const FolderRemoved&) = delete;

 private:
  std::string folder_;
};

class SondrelReWireProgram : public SondrelProgramFixture {
 protected:
  void SetUp() override {
    SondrelProgramFixture::SetUp();
    // The stand-ins' pipe and "mixer running" object are this test's own; the programs inherit it.
    session_ = "sondrel_rewire_program_" + std::to_string(GetCurrentProcessId());
    SetEnvironmentVariableA(rwstandin::kSessionVariable, session_.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableA(rwstandin::kSessionVariable, nullptr);
    SondrelProgramFixture::TearDown();
  }

  // The device's IPC name and signature of a run: the test's own, so that programs running
  // side by side never share a mixer's objects.
  std::string ipcName(const ReWireRun& run) const { return "RxReWire." + session_ + "." + run.name; }

  // A case folder: the folder's program and the build's plug-in under the run's name, the
  // stand-in ReWire library where the program loads it (its own folder), and the folder's
  // description with the run's names.
  ::testing::AssertionResult makeReWireCase(const ReWireRun& run, std::string& folder) {
    folder = work_ + run.name + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string stem = folder + run.program;
    if (!CopyFileA(folderProgram().c_str(), (stem + ".exe").c_str(), FALSE) ||
        !CopyFileA(windowsPath(RX_RHYVEX_DLL).c_str(), (stem + ".dll").c_str(), FALSE) ||
        !CopyFileA(windowsPath(RX_REWIRE_STANDIN_DLL).c_str(), (folder + "ReWire.dll").c_str(), FALSE))
      return ::testing::AssertionFailure() << "case folder not made";
    std::string description = readFile(folderDescription());
    for (const char* key : {"deviceIPCName", "deviceSignature"}) {
      const std::string from = std::string("name=\"") + key + "\" value=\"RhyvexReWire\"";
      const size_t at = description.find(from);
      if (at == std::string::npos)
        return ::testing::AssertionFailure() << "the folder's description names no " << key;
      description.replace(at, from.size(),
                          std::string("name=\"") + key + "\" value=\"" + ipcName(run) + "\"");
    }
    if (!writeFile(stem + "ReWire.rwdef", description))
      return ::testing::AssertionFailure() << "description not written";
    return ::testing::AssertionSuccess();
  }

  std::string session_;
};

// The program's editor whose title ends with suffix, or null; `title` holds the last one read.
HWND editorTitled(const ProgramRun& run, const std::string& suffix, std::string& title) {
  for (HWND w : findWindows(run.id(), kDocumentClass)) {
    title = windowTitle(w);
    if (title.size() > suffix.size() &&
        title.compare(title.size() - suffix.size(), suffix.size(), suffix) == 0)
      return w;
  }
  return nullptr;
}

// The last write of a file, 0 when it is not there.
uint64_t lastWrite(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

uint64_t now() {
  FILETIME time{};
  GetSystemTimeAsFileTime(&time);
  return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// A run's program, its mixer and what the test saw of it.
struct Started {
  const ReWireRun* r = nullptr;
  std::string folder;
  rwstandin::ReWireTestMixer mixer;
  std::unique_ptr<ProgramRun> run;
  uint64_t at = 0;
  Shown shown;
};

TEST_F(SondrelReWireProgram, PlaysTheMixersNotesAtTheirFramesAndEndsAtItsQuit) {
  const KeptSettings kept;
  const FolderRemoved copySettings(ProgramSettings(kRuns[1].program).folder());
  Started starts[2];
  for (int i = 0; i < 2; ++i) {
    Started& s = starts[i];
    s.r = &kRuns[i];
    SCOPED_TRACE(s.r->name);
    {
      // No Defaults (ReWire mode has no first start), or the hybrid mode as the setup dialog
      // leaves it.
      const ProgramSettings settings(s.r->program);
      DeleteFileA(settings.defaults().c_str());
      if (s.r->hybrid) {
        FDefaultPool pool;
        FDefaults* group = pool.getGroup("sondrel", 0, true);
        ASSERT_TRUE(group && group->setInt("HybridRewireMode", 1));
        ASSERT_TRUE(pool.saveFile(FDefaultPool::kFileName, FDefaultPool::kRootName));
      }
    }
    ASSERT_TRUE(makeReWireCase(*s.r, s.folder));
    rwstandin::MixerSetup setup;
    setup.ipcName = ipcName(*s.r);
    setup.signature = ipcName(*s.r);
    setup.channels = kChannels;
    setup.blockSize = kBlock;
    setup.sampleRate = float(kRate);
    ASSERT_TRUE(s.mixer.start(setup));
  }
  for (Started& s : starts) {
    s.at = now();
    s.run = std::make_unique<ProgramRun>(s.folder + s.r->program + ".exe", s.folder);
    ASSERT_TRUE(s.run->started());
  }

  for (Started& s : starts) {
    SCOPED_TRACE(s.r->name);
    ASSERT_TRUE(s.mixer.waitForPlayer(30000)) << "the program did not connect";
    ASSERT_TRUE(s.mixer.answerInfoRequest(30000)) << "no 'rInf'";
    ASSERT_TRUE(s.mixer.waitForCode(rwstandin::kPlayerReady, 10000)) << "no 'pRdy'";
    std::string title;
    watch(*s.run, s.shown, 10000, [&] { return editorTitled(*s.run, s.r->suffix, title) != nullptr; });
    EXPECT_TRUE(editorTitled(*s.run, s.r->suffix, title)) << "editor titled \"" << title << "\"";
    EXPECT_EQ(title.find("ReWire"), title.rfind("ReWire")) << title;  // the suffix once
    EXPECT_GT(title.size(), std::string(s.r->suffix).size()) << title;

    for (int32_t b = 0; b < kBlocks; ++b) {
      rwstandin::MixerBlock block;
      block.frames = kBlock;
      block.playing = 0;  // the style players keep still
      for (const MixerNote& n : kNotes)
        if (n.block == b) block.events.push_back({n.frame, 0, 0x90, uint8_t(n.key), 120});
      ASSERT_TRUE(s.mixer.runBlock(block, 5000)) << "block " << b << " not processed";
    }
    ASSERT_TRUE(s.mixer.writeWav(s.folder + "mixer.wav"));
    watch(*s.run, s.shown, 0, [] { return true; });
    EXPECT_TRUE(s.shown.preferences.empty()) << "Preferences in ReWire mode";
    EXPECT_TRUE(s.shown.alerts.empty()) << "an alert in ReWire mode";
  }

  for (Started& s : starts) ASSERT_TRUE(s.mixer.sendQuit());
  for (Started& s : starts) {
    SCOPED_TRACE(s.r->name);
    EXPECT_TRUE(s.mixer.waitForCode(rwstandin::kPlayerKill, 10000)) << "no 'pKil'";
    EXPECT_EQ(s.run->waitForExit(10000), 0);
  }

  for (Started& s : starts) {
    SCOPED_TRACE(s.r->name);
    // Each note sounds in its own block at its frame, the engine's delay later; nothing before.
    const Wav wav = readWav(s.folder + "mixer.wav");
    ASSERT_TRUE(wav.ok);
    ASSERT_EQ(wav.channels, kChannels);
    ASSERT_EQ(wav.frames(), size_t(kBlocks) * kBlock);
    long from = 0;
    for (const MixerNote& n : kNotes) {
      const long at = long(n.block) * kBlock + n.frame;
      const Onset onset = onsetFrom(wav, from, at + kBlock);
      EXPECT_GE(onset.frame, at + kEngineDelay) << "note at frame " << at;
      EXPECT_LE(onset.frame, at + kEngineDelay + kAttack) << "note at frame " << at;
      EXPECT_TRUE(onset.silentBefore) << "sound before the note at frame " << at;
      from = at + kBlock * 40;  // past the kick's tail
    }

    // Defaults saved by this run.
    const ProgramSettings settings(s.r->program);
    EXPECT_GE(lastWrite(settings.defaults()), s.at);
    FDefaultPool pool;
    ASSERT_TRUE(pool.load());
    FDefaults* group = pool.getGroup("sondrel", 0, false);
    int32_t hybrid = 0;
    EXPECT_EQ(group && group->getInt("HybridRewireMode", hybrid) && hybrid == 1, s.r->hybrid);
  }
}

}  // namespace sondrel_rewire_program_test
