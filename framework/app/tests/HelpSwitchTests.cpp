/*
 * Checks a switch that asks the online help for a topic when it is turned on. The fixture builds a
 * help folder in the temp directory, replaces the help's system calls with functions that record
 * or refuse, and catches alerts. A press goes to the switch's value, the value tells the switch as
 * its target, and the page then asked for ends up in gShown. Topics lead to a page only after
 * loadMap has written and loaded the map, so tests that expect one call it first. Root folder,
 * calls and alert hook are set for the whole process, so TearDown resets them for the next test.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/HelpSwitch.h"
#include "framework/app/Registration.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/OnlineHelp.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Value.h"

namespace help_switch_tests {

std::vector<std::string> gShown;  // the files and pages HTML help was asked to show

intptr_t recordHtmlHelp(void*, const char* file, uint32_t command, uintptr_t) {
  // Commands above kDisplayIndex are left out, so they do not count as shown pages. A null file is
  // recorded as an empty string, because a std::string cannot be built from null.
  if (command <= UOnlineHelp::kDisplayIndex) gShown.emplace_back(file ? file : "");
  return 1;
}
// Starts nothing; 0 lies in the range that ShellExecute uses for failure.
intptr_t refuseShell(const char*, const char*, const char*, int) { return 0; }

class QuietAlerts : public FModalSeam {
 public:
  // Keeps the text and answers at once, as a dialog would stop the run to wait for a click.
  int askAlert(const char* text, const char*, const char*, const char*, bool*) override {
    alerts.emplace_back(text);
    return 1;
  }
  std::vector<std::string> alerts;
};

// A help folder with a map of one file, the help's system calls recorded, a window.
class HelpSwitches : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = window_test_support::makeController();
    registerFrameworkApp();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    root_ = std::string(temp) + "rx_help_switch_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(root_.c_str(), nullptr);
    CreateDirectoryA((root_ + "Help").c_str(), nullptr);
    UOnlineHelp::setRootFolder(root_.c_str());
    UHelpCalls calls{&recordHtmlHelp, &refuseShell};
    UOnlineHelp::setCalls(&calls);
    gShown.clear();
    FModalSeam::install(&alerts_);
    window_ = new UWindow(URect(0, 0, 300, 200), "help");
    window_->open();
  }
  // The window goes before the controller, and the map file before its folders from the inside
  // out, because RemoveDirectory removes only an empty folder.
  void TearDown() override {
    window_->close();
    window_->release();
    UOnlineHelp::releaseInstance();
    UOnlineHelp::setCalls(nullptr);
    UOnlineHelp::setRootFolder(nullptr);
    FModalSeam::install(nullptr);
    DeleteFileA(mapPath().c_str());
    RemoveDirectoryA((root_ + "Help").c_str());
    RemoveDirectoryA(root_.c_str());
    controller_.reset();
    window_test_support::deletePlacement();
  }
  std::string mapPath() const { return root_ + "Help\\help map.txt"; }
  void loadMap() {
    HANDLE file = CreateFileA(mapPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The first line names the manual and the second maps a topic to a page in it; together they
    // give manual.chm::/mixer.htm for "Mixer".
    const char map[] = "<manual>\nMixer: /mixer.htm\n";
    DWORD written = 0;
    // One byte less than the array, so that the terminating zero stays out of the file.
    WriteFile(file, map, sizeof map - 1, &written, nullptr);
    CloseHandle(file);
    ASSERT_TRUE(UOnlineHelp::loadHelpMap());
  }
  static void press(UHelpSwitch& sw, int32_t value) { sw.getValue()->setValueUpdating(value, true); }

  std::unique_ptr<UController> controller_;
  QuietAlerts alerts_;
  std::string root_;
  UWindow* window_ = nullptr;
};

TEST_F(HelpSwitches, ASwitchedOnSwitchShowsItsTopic) {
  loadMap();
  auto* sw = new UHelpSwitch(URect(10, 10, 90, 34), nullptr, "Mixer", nullptr);
  window_->addSubView(sw);
  // The name was passed as null, so the switch falls back to "Help"; the next test passes one and
  // sees it kept.
  EXPECT_STREQ(sw->getName().text(), "Help");
  EXPECT_EQ(sw->getStyle(), UHelpSwitch::kStyle);
  EXPECT_EQ(sw->getValue()->getTargetObject(), sw) << "its value's target, not a dependant";
  press(*sw, 1);
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_EQ(gShown[0], root_ + "Help\\manual.chm::/mixer.htm");
  press(*sw, 0);
  EXPECT_EQ(gShown.size(), 1u) << "switching off shows nothing";
}

TEST_F(HelpSwitches, TheTopicEvenAnEmptyOneBecomesTheWindowsTopic) {
  // Gives the window a topic first, so that the empty string below can only come from the added
  // switch.
  window_->setHelpTopic("toc");
  auto* sw = new UHelpSwitch(URect(10, 10, 90, 34), "Manual", nullptr, nullptr);
  window_->addSubView(sw);
  EXPECT_STREQ(window_->getHelpTopic().text(), "") << "an empty topic is given too";
  EXPECT_STREQ(sw->getName().text(), "Manual");
  sw->setTopic("Mixer");
  EXPECT_STREQ(window_->getHelpTopic().text(), "Mixer");
  EXPECT_STREQ(sw->getTopic().text(), "Mixer");
}

TEST_F(HelpSwitches, NothingIsShownBeforeTheMapWasLoadedAndAnEmptyTopicIsAsked) {
  auto* sw = new UHelpSwitch(URect(10, 10, 90, 34), nullptr, "", nullptr);
  window_->addSubView(sw);
  press(*sw, 1);
  EXPECT_TRUE(gShown.empty());
  EXPECT_TRUE(alerts_.alerts.empty());
  // The value has to go back to 0, or the next press would not be a change from off to on.
  press(*sw, 0);
  loadMap();
  press(*sw, 1);
  EXPECT_TRUE(gShown.empty()) << "an unmapped empty topic shows nothing";
}

TEST_F(HelpSwitches, ACopyKeepsTheTopicAndTakesItsValuesPresses) {
  loadMap();
  auto* sw = new UHelpSwitch(URect(10, 10, 90, 34), nullptr, "Mixer", nullptr);
  auto* copy = static_cast<UHelpSwitch*>(sw->clone());
  EXPECT_STREQ(copy->getTopic().text(), "Mixer");
  EXPECT_EQ(copy->getValue()->getTargetObject(), copy);
  press(*copy, 1);
  // One entry, not two: the copy answers the press and the original stays quiet.
  EXPECT_EQ(gShown.size(), 1u);
  copy->release();
  EXPECT_NE(sw->getValue()->getTargetObject(), copy);
  sw->release();
  // Creation by name works because SetUp called registerFrameworkApp, which makes the class known
  // to the registry.
  CmObject* made = CmClassRegistry::createObject("UHelpSwitch");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isKindOf("UTextSwitch"));
  made->release();
}

}  // namespace help_switch_tests
