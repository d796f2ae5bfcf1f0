// A modal loop (a message box, a folder dialog) on a thread that holds the instance's lock two
// turns deep (a user's click handled inside a host's call), in process on the generated
// default content: a loader thread's program change made while it is up returns before it
// closes, and after it the thread holds the lock as deep as before and reads what the loader
// left.
#include "engine/Platform.h"
#include "plugin/FolderChooser.h"
#include "plugin/KzoContract.h"
#include "plugin/PluginUtils.h"
#include "plugin/Rhyvex.h"
#include "plugin/tests/KzoInstanceSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace modal_section_test {

constexpr int kProgram = 9;  // another kit than program 0's

intptr_t KZO_CALL quietHost(KzoEffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == kzo::host::Version ? kzo::kStandardVersion : 0;
}

// What the modal loop's answer saw: the loader's call ended while it was up, and whether the
// showing thread still held the lock then.
RhyvexEdit* gPlugin = nullptr;
std::thread gLoader;
std::atomic<bool> gLoaded{false};
bool gLoadedWhileUp = false;
bool gHeldWhileUp = true;

void loadWhileUp() {
  gHeldWhileUp = gPlugin->holdsHostLock();
  gLoader = std::thread([] {
    gPlugin->dispatch(kzo::op::SetProgram, 0, kProgram, nullptr, 0.0f);
    gLoaded = true;
  });
  const auto start = std::chrono::steady_clock::now();
  while (!gLoaded.load() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  gLoadedWhileUp = gLoaded.load();
}

int answerBox(const char*, const char*, unsigned) {
  loadWhileUp();
  return IDOK;
}

bool answerFolder(const char*, const char*, std::string&) {
  loadWhileUp();
  return false;
}

using ModalSectionTest = InProcessContentTest;

TEST_F(ModalSectionTest, ALoadersCallMadeWhileAModalLoopIsUpReturnsBeforeItCloses) {
  for (bool box : {true, false}) {
    SCOPED_TRACE(box ? "a message box" : "a folder dialog");
    auto plugin = std::make_unique<RhyvexEdit>(quietHost);
    ASSERT_TRUE(plugin->getEngine());
    ASSERT_NE(plugin->getCurrentProgram(), kProgram);
    gPlugin = plugin.get();
    gLoaded = false;
    gLoadedWhileUp = false;
    gHeldWhileUp = true;
    {
      const Rhyvex::WorkScope call(*plugin);
      {
        const Rhyvex::WorkScope click(*plugin);
        if (box) {
          const platform::MessageBoxHook old = platform::setMessageBoxHook(answerBox);
          showMessageBox("Rhyvex Info", "shown inside a call");
          platform::setMessageBoxHook(old);
        } else {
          const FolderChooserHook old = setFolderChooserHook(answerFolder);
          std::string path;
          chooseFolder("Content", "", path);
          setFolderChooserHook(old);
        }
        EXPECT_TRUE(plugin->holdsHostLock());
      }
      EXPECT_TRUE(plugin->holdsHostLock()) << "the outer turn lost the lock";
      EXPECT_EQ(plugin->getCurrentProgram(), kProgram);
    }
    EXPECT_FALSE(plugin->holdsHostLock());
    gLoader.join();
    EXPECT_FALSE(gHeldWhileUp) << "the lock was held while the loop was up";
    EXPECT_TRUE(gLoadedWhileUp) << "the loader's call waited for the loop to close";
  }
}

}  // namespace modal_section_test
