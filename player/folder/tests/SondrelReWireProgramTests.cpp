// The program folder in ReWire device mode: its Rhyvex3.exe started as a process of its own
// (Wine, Xvfb) with the stand-in ReWire library beside it, while the stand-in mixer runs in the
// test. The checks read only the program's real windows, the mixer's WAV, Defaults.xml and the
// exit code; nothing in the program answers for the test.
#include <gtest/gtest.h>

#include <windows.h>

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

// One start of the program in ReWire mode.
struct ReWireRun {
  const char* name;
  bool hybrid;         // "sondrel"/"HybridRewireMode" is 1 at the start
  const char* suffix;  // what the editor's title ends with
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

// The program's settings files as they were, put back at the end of the case.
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

class SondrelReWireProgram : public SondrelProgramFixture {
 protected:
  void SetUp() override {
    SondrelProgramFixture::SetUp();
    // The stand-ins' pipe and "mixer running" object are this test's own; the program inherits it.
    session_ = "sondrel_rewire_program_" + std::to_string(GetCurrentProcessId());
    SetEnvironmentVariableA(rwstandin::kSessionVariable, session_.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableA(rwstandin::kSessionVariable, nullptr);
    SondrelProgramFixture::TearDown();
  }

  // The device's IPC name and signature of a run: the test's own, so that programs running
  // side by side never share the mixer's objects.
  std::string ipcName(const ReWireRun& run) const { return "RxReWire." + session_ + "." + run.name; }

  // A case folder: the program and the build's plug-in, the stand-in ReWire library where the
  // program loads it (its own folder), and the folder's description with the run's names.
  ::testing::AssertionResult makeReWireCase(const ReWireRun& run, std::string& folder) {
    folder = makeCase(run.name, windowsPath(RX_RHYVEX_DLL));
    if (!CopyFileA(windowsPath(RX_REWIRE_STANDIN_DLL).c_str(), (folder + "ReWire.dll").c_str(), FALSE))
      return ::testing::AssertionFailure() << "no stand-in library";
    std::string description = readFile(folderDescription());
    for (const char* key : {"deviceIPCName", "deviceSignature"}) {
      const std::string from = std::string("name=\"") + key + "\" value=\"RhyvexReWire\"";
      const size_t at = description.find(from);
      if (at == std::string::npos) return ::testing::AssertionFailure() << "the folder's description names no " << key;
      description.replace(at, from.size(), std::string("name=\"") + key + "\" value=\"" + ipcName(run) + "\"");
    }
    if (!writeFile(folder + "Rhyvex3ReWire.rwdef", description))
      return ::testing::AssertionFailure() << "description not written";
    return ::testing::AssertionSuccess();
  }

  // Defaults.xml with "sondrel"/"HybridRewireMode" set, as the setup dialog leaves it.
  static ::testing::AssertionResult storeHybridMode() {
    FDefaultPool pool;
    if (!loadDefaults(pool)) return ::testing::AssertionFailure() << "no Defaults.xml to add to";
    FDefaults* group = pool.getGroup("sondrel", 0, true);
    if (!group || !group->setInt("HybridRewireMode", 1)) return ::testing::AssertionFailure() << "not set";
    // The settings folder is the controller's, of the names loadDefaults gave.
    const auto controller = std::make_unique<UController>(UController::kSingleFrame, nullptr);
    if (!pool.saveFile(FDefaultPool::kFileName, FDefaultPool::kRootName))
      return ::testing::AssertionFailure() << "Defaults.xml not written";
    return ::testing::AssertionSuccess();
  }

  std::string session_;
};

// The program's editor whose title ends with suffix, or null; `title` holds the last one read.
HWND editorTitled(const ProgramRun& run, const std::string& suffix, std::string& title) {
  for (HWND w : findWindows(run.id(), kDocumentClass)) {
    title = windowTitle(w);
    if (title.size() > suffix.size() && title.compare(title.size() - suffix.size(), suffix.size(), suffix) == 0)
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

TEST_F(SondrelReWireProgram, PlaysTheMixersNotesAtTheirFramesAndEndsAtItsQuit) {
  const KeptSettings kept;
  const ReWireRun runs[] = {
      // Without Defaults: ReWire mode has no first start.
      {"rewire", false, " (ReWire Slave Mode)"},
      {"hybrid", true, " (Hybrid ReWire Slave Mode)"},
  };
  for (const ReWireRun& r : runs) {
    SCOPED_TRACE(r.name);
    if (r.hybrid)
      ASSERT_TRUE(storeHybridMode());
    else
      forgetSettings();
    std::string folder;
    ASSERT_TRUE(makeReWireCase(r, folder));

    rwstandin::MixerSetup setup;
    setup.ipcName = ipcName(r);
    setup.signature = ipcName(r);
    setup.channels = kChannels;
    setup.blockSize = kBlock;
    setup.sampleRate = float(kRate);
    rwstandin::ReWireTestMixer mixer;
    ASSERT_TRUE(mixer.start(setup));

    const uint64_t started = now();
    ProgramRun run(folder + "Rhyvex3.exe", folder);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(mixer.waitForPlayer(30000)) << "the program did not connect";
    ASSERT_TRUE(mixer.answerInfoRequest(30000)) << "no 'rInf'";
    ASSERT_TRUE(mixer.waitForCode(rwstandin::kPlayerReady, 10000)) << "no 'pRdy'";

    Shown shown;
    std::string title;
    watch(run, shown, 10000, [&] { return editorTitled(run, r.suffix, title) != nullptr; });
    EXPECT_TRUE(editorTitled(run, r.suffix, title)) << "editor titled \"" << title << "\"";
    EXPECT_EQ(title.find("ReWire"), title.rfind("ReWire")) << title;  // the suffix once
    EXPECT_GT(title.size(), std::string(r.suffix).size()) << title;

    for (int32_t b = 0; b < kBlocks; ++b) {
      rwstandin::MixerBlock block;
      block.frames = kBlock;
      block.playing = 0;  // the style players keep still
      for (const MixerNote& n : kNotes)
        if (n.block == b) block.events.push_back({n.frame, 0, 0x90, uint8_t(n.key), 120});
      ASSERT_TRUE(mixer.runBlock(block, 5000)) << "block " << b << " not processed";
    }
    const std::string wavPath = folder + "mixer.wav";
    ASSERT_TRUE(mixer.writeWav(wavPath));
    watch(run, shown, 0, [] { return true; });
    EXPECT_TRUE(shown.preferences.empty()) << "Preferences in ReWire mode";
    EXPECT_TRUE(shown.alerts.empty()) << "an alert in ReWire mode";

    ASSERT_TRUE(mixer.sendQuit());
    EXPECT_TRUE(mixer.waitForCode(rwstandin::kPlayerKill, 10000)) << "no 'pKil'";
    EXPECT_EQ(run.waitForExit(10000), 0);

    // Each note sounds in its own block at its frame, the engine's delay later; nothing before.
    const Wav wav = readWav(wavPath);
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

    // Defaults.xml saved by this run.
    const std::vector<std::string> folders = settingsFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_GE(lastWrite(folders.front() + "Defaults.xml"), started);
    FDefaultPool pool;
    ASSERT_TRUE(loadDefaults(pool));
    FDefaults* group = pool.getGroup("sondrel", 0, false);
    int32_t hybrid = 0;
    EXPECT_EQ(group && group->getInt("HybridRewireMode", hybrid) && hybrid == 1, r.hybrid);
  }
}

}  // namespace sondrel_rewire_program_test
