// The real library loaded the way hosts load it, with the real message box.
#include "engine/Platform.h"
#include "plugin/KzoContract.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/kzohost/MessageBoxWatcher.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace plugin_dll_test {

struct SeenBox {
  std::string caption;
  std::string text;
};

// Records the message boxes of this process (caption and text) and presses OK, so no
// test ever waits for a person.
class BoxWatcher {
 public:
  // Returns a copy made under the lock, so a caller can keep it as a baseline and compare it with
  // a later call while boxes are still being recorded.
  std::vector<SeenBox> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::vector<SeenBox> seen_;
  // Declared last on purpose: members are destroyed in reverse order, so the watcher goes first,
  // while the mutex and the list its callback uses still exist.
  MessageBoxWatcher watcher_{[this](const std::string& caption, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(SeenBox{caption, text});
  }};
};

// The smallest host these tests need: it answers the version question with 2400 and every other
// opcode with 0.
intptr_t KZO_CALL versionHost(KzoEffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == kzo::host::Version ? 2400 : 0;
}

// Each test points InstallDir in the registry at a folder of its choice; the value found
// beforehand is kept and written back afterwards.
class RhyvexDllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hadValue_ = settings_.readString("InstallDir", savedValue_);
    makeContentFolder(full_, true, RX_CONTENT_DIR);
    makeContentFolder(partial_, false, RX_CONTENT_DIR);
  }
  // The key is deleted before the saved value is written, so a machine that had no InstallDir ends
  // without one.
  void TearDown() override {
    if (library_) FreeLibrary(library_);
    platform::deleteRegistryKey(kRhyvexSettingsKey);
    if (hadValue_) settings_.writeString("InstallDir", savedValue_);
  }

  // Gives up the earlier load first, so an entry or record obtained from it must not be used after
  // this call. Returns null when the library does not load or lacks the export; a failed load also
  // leaves library_ null, so TearDown frees nothing twice.
  KzoPluginMainEntry loadEntry() {
    if (library_) FreeLibrary(library_);
    library_ = LoadLibraryA(windowsPath(RX_RHYVEX_DLL).c_str());
    if (!library_) return nullptr;
    return reinterpret_cast<KzoPluginMainEntry>(reinterpret_cast<void*>(GetProcAddress(library_, "KzoPluginMain")));
  }

  RegistrySettings settings_{kRhyvexSettingsKey, false};
  bool hadValue_ = false;
  std::string savedValue_;
  HMODULE library_ = nullptr;
  const std::string full_ = "rx_dll_full";
  const std::string partial_ = "rx_dll_partial";
};

TEST_F(RhyvexDllTest, ExportsBothEntriesAndAnswersAKzoRecord) {
  // Written before the load, so the setting is in place by the time the entry runs.
  settings_.writeString("InstallDir", full_);
  KzoPluginMainEntry entry = loadEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(library_, "main")), reinterpret_cast<void*>(entry));

  KzoEffectRecord* r = entry(versionHost);
  ASSERT_NE(r, nullptr);
  // The four characters are 4B 7A 6F 50 from the high byte down; little-endian memory holds 50 6F
  // 7A 4B, which reads "PozK".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r->signature), 4), "PozK");  // 'KzoP', low byte first
  EXPECT_EQ(r->pluginId, kzo::fourCC("QRX3"));
  EXPECT_EQ(r->programCount, 20);
  EXPECT_EQ(r->outputCount, 2);
  EXPECT_EQ(r->inputCount, 0);
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::GetCategory, 0, 0, nullptr, 0), 2);
  // Closed while the library is still mapped: TearDown frees it, and the record's function
  // pointers lead into it.
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::Close, 0, 0, nullptr, 0), 1);
}

TEST_F(RhyvexDllTest, AMissingArchiveShowsTheRealMessageBoxOnceAndAFixedFolderStartsAfterReload) {
  char display[256] = {};
  // Without a non-empty DISPLAY the checks on the box are skipped, but those on the returned
  // record still run.
  const bool haveDisplay = GetEnvironmentVariableA("DISPLAY", display, sizeof(display)) > 0 && display[0];
  settings_.writeString("InstallDir", partial_);
  KzoPluginMainEntry entry = loadEntry();
  ASSERT_NE(entry, nullptr);
  {
    // Must exist before the entry is called: a message box is modal, so the call would not return
    // until someone pressed OK.
    BoxWatcher watcher;
    EXPECT_EQ(entry(versionHost), nullptr);
    std::vector<SeenBox> seen = watcher.seen();
    if (haveDisplay) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].caption, "Rhyvex 3 Error");
      EXPECT_NE(seen[0].text.find("RX3System2.bin"), std::string::npos) << seen[0].text;
      EXPECT_EQ(seen[0].text.find("RX3Base.bin"), std::string::npos) << seen[0].text;
    }
    EXPECT_EQ(entry(versionHost), nullptr);  // the failed start is final for this load
    // Leaves a late second box time to be recorded before the counts are compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(watcher.seen().size(), seen.size());
  }
  if (!haveDisplay) std::printf("no DISPLAY: the message box itself was not observed\n");

  // Completes the same folder, so InstallDir stays as it is and only the reload separates this
  // start from the failed one.
  makeContentFolder(partial_, true, RX_CONTENT_DIR);
  entry = loadEntry();  // unloaded and loaded again
  ASSERT_NE(entry, nullptr);
  KzoEffectRecord* r = entry(versionHost);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->signature, kzo::kMagic);
  r->dispatchEntry(r, kzo::op::Close, 0, 0, nullptr, 0);
}

TEST_F(RhyvexDllTest, ArchivesWithoutTheEffectFileStartASilentInstanceAfterOneMessage) {
  char display[256] = {};
  const bool haveDisplay = GetEnvironmentVariableA("DISPLAY", display, sizeof(display)) > 0 && display[0];
  const std::string placeholders = "rx_dll_placeholders";
  makeContentFolder(placeholders, true);  // pass the entry's check, hold no graph
  settings_.writeString("InstallDir", placeholders);
  KzoPluginMainEntry entry = loadEntry();
  ASSERT_NE(entry, nullptr);
  // Declared outside the block because the record is used after the watcher has gone.
  KzoEffectRecord* r = nullptr;
  {
    BoxWatcher watcher;
    r = entry(versionHost);
    if (haveDisplay) {
      std::vector<SeenBox> seen = watcher.seen();
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].caption, "Rhyvex 3 Info");
      EXPECT_NE(seen[0].text.find("RX3Base file problem. Please re-install Software."), std::string::npos)
          << seen[0].text;
    }
  }
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->parameterCount, 0);
  EXPECT_EQ(r->outputCount, 2);
  float left[256], right[256];
  // Filled with 7 so that a buffer the plug-in never writes fails the checks below: its maximum
  // and minimum would both be 7, not 0.
  std::fill(left, left + 256, 7.0f);
  std::fill(right, right + 256, 7.0f);
  float* outputs[2] = {left, right};
  r->processEntry(r, nullptr, outputs, 256);
  EXPECT_EQ(*std::max_element(left, left + 256), 0.0f);
  EXPECT_EQ(*std::min_element(right, right + 256), 0.0f);
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::Close, 0, 0, nullptr, 0), 1);
}

}  // namespace plugin_dll_test
