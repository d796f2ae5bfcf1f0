// The application's preference entries and their callback, counting actions, and saving,
// loading and sending the usage profile (through a recording launcher and the fake mail
// library).
#include <gtest/gtest.h>
#include <windows.h>
#include <mapi.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "FakeMapi.h"
#include "framework/app/ActionProcessor.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/ProcAddress.h"
#include "framework/io/SettingsFile.h"
#include "framework/io/tests/TempSettingsFolders.h"
#include "framework/io/tests/TestFiles.h"
#include "framework/lists/Preferences.h"
#include "framework/shell/Application.h"
#include "framework/shell/ApplicationPreferences.h"
#include "framework/shell/LinkView.h"
#include "framework/shell/Openers.h"
#include "framework/shell/Registration.h"
#include "framework/shell/UsageProfile.h"
#include "framework/views/Controller.h"
#include "framework/views/KnobMode.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace application_preference_tests {

using window_test_support::appName;

// Application under test. Of the two version strings it sets, the first is the one written to the
// saved usage profile. Knob mode changes are collected, so a test can see that the application was
// told of them.
class PrefApp : public GApplication {
 public:
  PrefApp() : GApplication(UController::kSingleFrame, appName(), false) {
    setVersions("2.5", "2.5.1");
  }
  void knobModeChanged(int32_t mode) override { knobModes.push_back(mode); }
  std::vector<int32_t> knobModes;
};

// Settings folders of its own; alerts recorded; "MAPI32.DLL" is the fake (or missing).
class Fixture : public ::testing::Test, public GShellLauncher {
 protected:
  // The body runs after all members are built, so what it installs replaces what the application
  // and its controller put in place during their construction.
  Fixture() : folders_("rx_apppref_") {
    registerFrameworkShell();
    seamRecorder_.install();
    // The controller installed the program's folders: the test's come back.
    FStandardFolders::install(&folders_);
    previous_ = GShellLauncher::install(this);
  }
  // The seam is handed to folders_, the first member and so the last one destroyed. A seam is
  // therefore still installed while the application and the preference manager go away.
  ~Fixture() override {
    GShellLauncher::install(previous_);
    FModalSeam::install(&folders_);
  }
  // Each request is recorded under the name asked for, even when the load is made to fail. The
  // qualified base call loads the fake in place of the requested library; an unqualified one would
  // call this method again.
  void* loadLibrary(const char* name) override {
    loads_.push_back(name);
    return mailPresent_ ? GShellLauncher::loadLibrary("fw_shell_fakemapi.dll") : nullptr;
  }
  GPreferenceValue* entry(std::initializer_list<const char*> path) {
    return entry(std::vector<const char*>(path));
  }
  // Takes the names by value because it appends the null that ends the path for findPreference.
  // Answers null both for an unknown path and for an entry that is not a value, such as a link.
  GPreferenceValue* entry(std::vector<const char*> names) {
    names.push_back(nullptr);
    CmObject* found = manager_.findPreference(names.data());
    return found && found->isKindOf("GPreferenceValue") ? static_cast<GPreferenceValue*>(found)
                                                        : nullptr;
  }

  // Unlike a seam that installs itself when constructed, this one waits for the fixture's call,
  // which comes after the application exists. Its own install() hides the inherited one, hence the
  // qualified call.
  struct SeamRecorder : FModalSeam {
    void install() { FModalSeam::install(this); }
    int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
      alerts.push_back(message ? message : "");
      return 1;
    }
    std::vector<std::string> alerts;
  };

  // The order of these members counts: the folders are there before the manager and the
  // application, and the manager before the application; they are destroyed the other way round.
  test_files::TempSettingsFolders folders_;
  SeamRecorder seamRecorder_;
  GPreferenceManager manager_;
  PrefApp app_;
  std::vector<std::string> loads_;
  bool mailPresent_ = true;
  GShellLauncher* previous_ = nullptr;
};

// One row of the entry table: the flags that ask for the entry, where it is found, and what it
// must carry. Group and key are where its value is stored.
struct Expected {
  uint32_t flags;
  std::vector<const char*> path;  // pages, then the title
  int32_t kind;
  int32_t tag;
  const char* group;
  const char* key;
  const char* sortKey;
};

// The entries are added row by row to one manager, so they pile up, and rows with the same flag
// ask for the same entries again; the lookup must still find the right one each time.
TEST_F(Fixture, EntriesAppearByFlagWithTagKindKeysAndSortKeys) {
  const Expected table[] = {
      {0x01, {"Editing", "Controls", "Knob Mode"}, 2, 1006, "GApplication", "Knob Mode", "z Controls"},
      {0x80, {"Editing", "Controls", "Slider Mode"}, 2, 1008, "GApplication", "Slider Mode", "z Controls"},
      {0x02, {"General", "Show Tips"}, 0, 1000, "GApplication", "Show Tips", "edit"},
      {0x40, {"Editing", "Drag Delay"}, 3, 1007, "GApplication", "Drag Delay", "edit"},
      {0x04, {"General", "Maximum Undo"}, 3, 1001, "GApplication", "Maximum Undo", "edit"},
      {0x08, {"General", "Auto Save"}, 0, 1002, "", "GApplication - AutosaveOnOff", "autoSave"},
      {0x08, {"General", "Auto Save Interval"}, 3, 1003, "", "GApplication - AutosaveInterval", "autoSave"},
      {0x18, {"General", "Maximum Backup Files"}, 3, 1004, "", "GApplication - AutosaveVersions", "autoSave"},
      {0x20, {"General", "On Startup"}, 2, 1005, "", "GApplication - StartupAction", "startup"},
      {0x100, {"General", "Usage Profile"}, 0, 1009, "GApplication", "Usage Profile", "usage profile"},
      {0x100, {"General", "Send Usage Profile to Quorvanix"}, 6, 1011, "", "", "usage profile"},
  };
  // Has to come before the loop, whose row with 0x18 adds the backup entry. It needs both bits:
  // 0x08 alone brings only the two auto save entries.
  GApplication::addApplicationPreferences(0x08);  // without 0x10: no backup files
  EXPECT_EQ(entry({"General", "Maximum Backup Files"}), nullptr);
  for (const Expected& e : table) {
    SCOPED_TRACE(e.path.back());
    GApplication::addApplicationPreferences(e.flags);
    GPreferenceValue* found = entry(e.path);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getKind(), e.kind);
    EXPECT_EQ(found->getValue()->getTag(), e.tag);
    EXPECT_STREQ(found->getGroup().text(), e.group);
    EXPECT_STREQ(found->getKey().text(), e.key);
    EXPECT_STREQ(found->getSortKey().text(), e.sortKey);
  }
  EXPECT_STREQ(entry({"Editing", "Drag Delay"})->getUnitText().text(), "ms");
  EXPECT_STREQ(entry({"General", "Auto Save Interval"})->getUnitText().text(), "min");
  // Looked up directly, because entry() answers null for anything but a value entry. The array has
  // to end with a null pointer.
  const char* link[] = {"General", "Usage Profiling Info", nullptr};
  CmObject* info = manager_.findPreference(link);
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->isKindOf("GPrefLink"));
  EXPECT_TRUE(static_cast<GPrefLink*>(info)->hasView());
  // Window mode 1 offers no "Do Nothing".
  ASSERT_EQ(app_.getWindowMode(), 1);
  CmText first;
  entry({"General", "On Startup"})->getValue()->setValue(0);
  entry({"General", "On Startup"})->getValue()->getText(first);
  EXPECT_STREQ(first.text(), "Open Last Project");
}

// Adding the entry is not neutral: the controller's delay of 350 is replaced by 200, and the entry
// then shows that value.
TEST_F(Fixture, DragDelayFlagSetsTwoHundredMillisecondsFirst) {
  UController::get()->setDragDelay(350);
  GApplication::addApplicationPreferences(kPrefDragDelay);
  EXPECT_EQ(UController::get()->getDragDelay(), 200u);
  EXPECT_EQ(entry({"Editing", "Drag Delay"})->getValue()->getValue(), 200);
}

// A plain test without the fixture, because the fixture's manager would answer get(). The flags
// 0x1FF are all nine bits from 0x001 to 0x100, and adding them must not create a manager.
TEST(NoManager, AddingEntriesDoesNothing) {
  registerFrameworkShell();
  ASSERT_EQ(GPreferenceManager::get(), nullptr);
  GApplication::addApplicationPreferences(0x1FF);
  EXPECT_EQ(GPreferenceManager::get(), nullptr);
}

// The top of the range stands for no limit and is shown as "oo". Since a text without a digit sets
// the maximum, typing that "oo" back gives 100000 again, while "250" is taken as a number.
TEST(MaxUndoValue, MaximumShowsInfinityAndATextWithoutDigitSetsIt) {
  GMaxUndoValue value(1, 100000);
  CmText text;
  value.setValue(100000);
  value.getText(text);
  EXPECT_STREQ(text.text(), "oo");
  value.setText("250");
  EXPECT_EQ(value.getValue(), 250);
  value.getText(text);
  EXPECT_STREQ(text.text(), "250");
  value.setText("x");
  EXPECT_EQ(value.getValue(), 100000);
}

// Each entry's callback reads the program's variable and writes the value back into it.
TEST_F(Fixture, CallbackTableReadsAndWritesTheProgramsVariables) {
  GApplication::addApplicationPreferences(0x1FF);
  // Mode 1 carries the entry's value into the program's variable.
  auto write = [](GPreferenceValue* e, int32_t v) {
    e->getValue()->setValue(v);
    GApplication::applyApplicationPreference(e->getValue(), 1);
  };
  // Mode 0 goes the other way: it refreshes the entry from the program's variable before the value
  // is read.
  auto read = [](GPreferenceValue* e) {
    GApplication::applyApplicationPreference(e->getValue(), 0);
    return e->getValue()->getValue();
  };

  GPreferenceValue* undo = entry({"General", "Maximum Undo"});
  // Unlimited undo is -1 in the settings but the maximum, 100000, in the entry. The translation
  // must work both ways: -1 reads as 100000, and the text "x" sets the maximum, which is written
  // back as -1. A plain 40 passes unchanged.
  GUndoSettings::get().maximumUndoDepth = -1;
  EXPECT_EQ(read(undo), 100000);
  CmText text;
  undo->getValue()->getText(text);
  EXPECT_STREQ(text.text(), "oo");
  write(undo, 40);
  EXPECT_EQ(GUndoSettings::get().maximumUndoDepth, 40);
  undo->getValue()->setText("x");
  GApplication::applyApplicationPreference(undo->getValue(), 1);
  EXPECT_EQ(GUndoSettings::get().maximumUndoDepth, -1);

  GPreferenceValue* interval = entry({"General", "Auto Save Interval"});
  // The entry counts in minutes and may hold a fraction, so it needs the float value; the
  // application keeps milliseconds. 0.5 minutes become 30000, and 180000 milliseconds read back as
  // 3.0.
  auto* minutes = static_cast<UFloatValue*>(interval->getValue());
  minutes->setFloatValue(0.5f);
  GApplication::applyApplicationPreference(minutes, 1);
  EXPECT_EQ(app_.getAutoSaveInterval(), 30000);
  app_.setAutoSaveInterval(180000);
  GApplication::applyApplicationPreference(minutes, 0);
  EXPECT_FLOAT_EQ(minutes->getFloatValue(), 3.0f);

  GPreferenceValue* knob = entry({"Editing", "Controls", "Knob Mode"});
  // Writing the knob mode does two things: it sets the program-wide mode and informs the
  // application through knobModeChanged.
  write(knob, kKnobLinear);
  EXPECT_EQ(getKnobMode(), kKnobLinear);
  ASSERT_FALSE(app_.knobModes.empty());
  EXPECT_EQ(app_.knobModes.back(), kKnobLinear);
  setKnobMode(kKnobRelativeCircular);
  EXPECT_EQ(read(knob), kKnobRelativeCircular);

  GPreferenceValue* slider = entry({"Editing", "Controls", "Slider Mode"});
  write(slider, kSliderRelative);
  EXPECT_EQ(getSliderMode(), kSliderRelative);
  setSliderMode(kSliderTouch);
  EXPECT_EQ(read(slider), kSliderTouch);

  GPreferenceValue* tips = entry({"General", "Show Tips"});
  write(tips, 0);
  EXPECT_FALSE(UController::get()->areTooltipsEnabled());
  UController::get()->enableTooltips(true);
  EXPECT_EQ(read(tips), 1);

  GPreferenceValue* drag = entry({"Editing", "Drag Delay"});
  write(drag, 320);
  EXPECT_EQ(UController::get()->getDragDelay(), 320u);

  write(entry({"General", "Maximum Backup Files"}), 7);
  EXPECT_EQ(app_.getAutoSaveFiles(), 7);
  write(entry({"General", "On Startup"}), 3);
  EXPECT_EQ(app_.getStartupAction(), 3);
  write(entry({"General", "Auto Save"}), 1);
  EXPECT_TRUE(app_.getAutoSave());
  write(entry({"General", "Usage Profile"}), 1);
  EXPECT_TRUE(app_.isUsageProfiling());
  app_.setUsageProfiling(false);
  EXPECT_EQ(read(entry({"General", "Usage Profile"})), 0);
  // This entry is an action with no variable behind it, so reading it leaves 0.
  EXPECT_EQ(read(entry({"General", "Send Usage Profile to Quorvanix"})), 0);
}

// Label and group together identify a record: "File" collects 1 + 2 = 3 and "Edit" gets a record
// of its own. The call made while profiling is off leaves no trace, nor do null names or counts of
// zero or less, so two records remain.
TEST_F(Fixture, CountingAddsToItsRecordKeepsAnOverflowingCountAndIgnoresBadCalls) {
  app_.countAction("GCommandFire-Open", "File", 1);
  EXPECT_EQ(app_.getUsageProfile().getCount(), 0);  // profiling off
  app_.setUsageProfiling(true);
  app_.countAction("GCommandFire-Open", "File", 1);
  app_.countAction("GCommandFire-Open", "File", 2);
  app_.countAction("GCommandFire-Open", "Edit", 1);
  app_.countAction(nullptr, "File", 1);
  app_.countAction("GCommandFire-Open", nullptr, 1);
  app_.countAction("GCommandFire-Open", "File", 0);
  app_.countAction("GCommandFire-Open", "File", -5);
  ASSERT_EQ(app_.getUsageProfile().getCount(), 2);
  auto* first = static_cast<UsageProfile*>(app_.getUsageProfile().at(0));
  EXPECT_EQ(first->count, 3);
  // The record stands one below the largest 32-bit value. Adding 2 would overflow, so that call is
  // dropped whole and the count stays; adding 1 still fits and reaches the maximum exactly.
  app_.countAction("Big", "File", std::numeric_limits<int32_t>::max() - 1);
  app_.countAction("Big", "File", 2);
  auto* big = static_cast<UsageProfile*>(app_.getUsageProfile().at(2));
  EXPECT_EQ(big->count, std::numeric_limits<int32_t>::max() - 1);
  app_.countAction("Big", "File", 1);
  EXPECT_EQ(big->count, std::numeric_limits<int32_t>::max());
}

// Two threads share each group and use the same 50 labels, so they compete both to create a record
// and to add to it. 50 labels in 2 groups give 100 records, and 4 threads with 500 calls each give
// 2000 actions; a duplicate record or a lost addition would change one of the sums.
TEST_F(Fixture, CountingFromFourThreadsLosesNothing) {
  app_.setUsageProfiling(true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 500; ++i)
        app_.countAction(("Action" + std::to_string(i % 50)).c_str(), t % 2 ? "A" : "B", 1);
    });
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(app_.getUsageProfile().getCount(), 100);
  int64_t total = 0;
  // The list is walked directly, which is possible because all the threads have been joined.
  for (auto* node = app_.getUsageProfile().getHead(); node; node = node->next)
    total += static_cast<UsageProfile*>(node->element)->count;
  EXPECT_EQ(total, 2000);
}

// An item is written as label, "-//A//-", group, "-//B//-" and count, and the total is the sum of
// the counts, 4 + 2 = 6. The loader also accepts "///" in either place, even mixed within one
// item, and skips an item that has no separators.
TEST_F(Fixture, UsageProfileSavesExactlyAndLoadsTheOldSeparators) {
  app_.setUsageProfiling(true);
  app_.countAction("GCommandFire-New", "File", 4);
  app_.countAction("GCommandFire-Cut", "Edit", 2);
  ASSERT_TRUE(app_.saveUsageProfile());
  const std::string expected =
      "<UsageProfile>\r\n"
      "   <string name=\"Application Name\" value=\"" + std::string(appName()) + "\"/>\r\n"
      "   <string name=\"Application Version\" value=\"2.5\"/>\r\n"
      "   <list name=\"Profiles\" type=\"string\">\r\n"
      "      <item value=\"GCommandFire-New-//A//-File-//B//-4\"/>\r\n"
      "      <item value=\"GCommandFire-Cut-//A//-Edit-//B//-2\"/>\r\n"
      "   </list>\r\n"
      "   <int name=\"Total Actions\" value=\"6\"/>\r\n"
      "</UsageProfile>\r\n";
  EXPECT_EQ(test_files::readAll(folders_.user + "Usage Profile.xml"), expected);

  ASSERT_TRUE(test_files::writeAll(
      folders_.user + "Usage Profile.xml",
      "<UsageProfile>\r\n   <list name=\"Profiles\" type=\"string\">\r\n"
      "      <item value=\"Old///Group///12\"/>\r\n"
      "      <item value=\"Half-//A//-Group///3\"/>\r\n"
      "      <item value=\"NoSeparators\"/>\r\n"
      "   </list>\r\n</UsageProfile>\r\n"));
  ASSERT_TRUE(app_.loadUsageProfile());
  // Loading replaces the records in memory. Had it appended, the two counted above would still be
  // there, and the first would not be "Old".
  ASSERT_EQ(app_.getUsageProfile().getCount(), 2);
  auto* old = static_cast<UsageProfile*>(app_.getUsageProfile().at(0));
  EXPECT_STREQ(old->label.text(), "Old");
  EXPECT_STREQ(old->group.text(), "Group");
  EXPECT_EQ(old->count, 12);

  // With profiling off both calls refuse, although a readable file is there.
  app_.setUsageProfiling(false);
  EXPECT_FALSE(app_.saveUsageProfile());
  EXPECT_FALSE(app_.loadUsageProfile());
}

// There are two separate thresholds, and each case fails just one: 4 records are too few even with
// 100 actions, and 19 actions are too few even over 10 records. Both give the same alert. The
// browser object must exist, since sending gives up without one.
TEST_F(Fixture, TooFewRecordsOrActionsAlertAndSendNothing) {
  GHTMLBrowser browser(2);
  app_.setUsageProfiling(true);
  struct Case {
    int records;
    int actions;
  };
  for (const Case c : {Case{4, 100}, Case{10, 19}}) {
    app_.getUsageProfile().removeAll();
    // Spreads the actions evenly and gives the remainder to the first records: 19 over 10 means
    // nine records with 2 and one with 1, while 100 over 4 means 25 each.
    for (int i = 0; i < c.records; ++i)
      app_.countAction(("A" + std::to_string(i)).c_str(), "G",
                       c.actions / c.records + (i < c.actions % c.records ? 1 : 0));
    seamRecorder_.alerts.clear();
    loads_.clear();
    EXPECT_FALSE(app_.sendUsageProfile());
    ASSERT_EQ(seamRecorder_.alerts.size(), 1u);
    EXPECT_EQ(seamRecorder_.alerts[0],
              "Too few actions, yet (less than 20). Continue working with the program and try "
              "again later.");
    // The refusal comes before the mail library is asked for, and the collected records are kept
    // for a later try.
    EXPECT_TRUE(loads_.empty());
    EXPECT_EQ(app_.getUsageProfile().getCount(), c.records);
  }
}

TEST_F(Fixture, SendingMailsTheSentProfileToTheMailboxAndClearsTheList) {
  // The test's own load keeps the fake in memory beyond the application's use of it, so the record
  // it points into stays readable until FreeLibrary at the end.
  HMODULE fake = LoadLibraryA("fw_shell_fakemapi.dll");
  ASSERT_NE(fake, nullptr);
  procAddress<FakeMapiResetFunction>(fake, "fakeMapiReset")(SUCCESS_SUCCESS);
  const FakeMapiRecord& record = *procAddress<FakeMapiRecordFunction>(fake, "fakeMapiRecord")();
  GHTMLBrowser browser(2);
  app_.setUsageProfiling(true);
  // 5 records with 4 actions each make 20 actions, which is just enough to be sent.
  for (int i = 0; i < 5; ++i) app_.countAction(("A" + std::to_string(i)).c_str(), "G", 4);
  // A file left from an earlier send must be overwritten; the content check below would fail on
  // the old text. The current profile is saved as well, so that its removal after sending can be
  // seen.
  ASSERT_TRUE(test_files::writeAll(folders_.user + "Sent Usage Profile.xml", "old"));
  ASSERT_TRUE(app_.saveUsageProfile());

  EXPECT_TRUE(app_.sendUsageProfile());
  EXPECT_TRUE(seamRecorder_.alerts.empty());
  EXPECT_EQ(record.sends, 1);
  EXPECT_STREQ(record.recipientName, kUsageReportMailbox);
  EXPECT_STREQ(record.subject, appName());
  EXPECT_STREQ(record.body, "");
  ASSERT_EQ(record.fileCount, 1u);
  const std::string sent = folders_.user + "Sent Usage Profile.xml";
  EXPECT_EQ(std::string(record.files[0]), sent);
  const std::string content = test_files::readAll(sent);
  EXPECT_NE(content.find("A4-//A//-G-//B//-4"), std::string::npos) << content;
  EXPECT_NE(content.find("<int name=\"Total Actions\" value=\"20\"/>"), std::string::npos);
  // After a successful send both copies of the collected data are gone, the saved file and the
  // list in memory, so the same actions are not reported twice.
  EXPECT_FALSE(test_files::present(folders_.user + "Usage Profile.xml"));
  EXPECT_EQ(app_.getUsageProfile().getCount(), 0);

  // Without the mail library the send answers false.
  for (int i = 0; i < 5; ++i) app_.countAction(("B" + std::to_string(i)).c_str(), "G", 4);
  mailPresent_ = false;
  EXPECT_FALSE(app_.sendUsageProfile());
  EXPECT_EQ(record.sends, 1);
  FreeLibrary(fake);
}

// The 20 actions in 5 records would be enough to send, so only the absent browser can be the cause
// of the refusal. It comes before the mail library is loaded and leaves the records in place.
TEST_F(Fixture, SendingWithoutTheBrowserDoesNothing) {
  ASSERT_EQ(GHTMLBrowser::get(), nullptr);
  app_.setUsageProfiling(true);
  for (int i = 0; i < 5; ++i) app_.countAction(("A" + std::to_string(i)).c_str(), "G", 4);
  EXPECT_FALSE(app_.sendUsageProfile());
  EXPECT_EQ(app_.getUsageProfile().getCount(), 5);
  EXPECT_TRUE(loads_.empty());
}

}  // namespace application_preference_tests
