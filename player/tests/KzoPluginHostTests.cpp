// The plug-in manager, its host callback, the transport record and the wrapper, against the
// test plug-in and its builds with other entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Text.h"
#include "framework/io/Message.h"
#include "framework/io/Path.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/tests/PluginHostTestSupport.h"

namespace kzo_plugin_host_tests {

using plugin_host_support::TestPluginDll;
using Lines = std::vector<std::string>;

// Exercises the plug-in manager, the wrapper and the host callback against a real plug-in library,
// and the transport record on its own. A test sets the library's behaviour with configure, loads
// through the manager, calls the wrapper or the callback, and compares the lines the library
// logged with the calls it should have received. What the load reads, such as the channel counts,
// has to be configured before it. The program location, the rewire mode and the transport record
// are static in the manager, so they outlive one manager and carry over between tests unless put
// back.
class PluginHost : public ::testing::Test {
 protected:
  void SetUp() override {
    dll_.reset(new TestPluginDll(RX_TEST_PLUGIN_DLL));
    ASSERT_TRUE(dll_->loaded());
    // Without this the library records no "op" lines, and the tests that compare them would find
    // an empty log.
    dll_->configure("logDispatch", 1);
  }
  // The manager goes first, so its plug-ins are closed while the test still holds the library. The
  // rewire mode is static and would otherwise reach the next test.
  void TearDown() override {
    manager_.reset();
    dll_.reset();
    KzoPluginManager::setRewireMode(false);
  }
  // The manager is made on the first call, which leaves a test time to configure the library.
  // Later calls keep that manager and load the same module 0 again, each as a plug-in of its own.
  KzoPlugin* load() {
    if (!manager_) manager_.reset(new KzoPluginManager(nullptr, true));
    return manager_->loadPlugin(0);
  }
  std::unique_ptr<TestPluginDll> dll_;
  std::unique_ptr<KzoPluginManager> manager_;
};

TEST_F(PluginHost, TheModuleIsFoundBesideTheProgramElseTheWantedNameIsKnown) {
  // The search runs in the constructor with the program location set at that moment, so each
  // change of location below needs a new manager to take effect.
  KzoPluginManager found(nullptr, true);
  ASSERT_EQ(found.getFoundCount(), 1);
  char name[KzoPluginManager::kFoundNameSize] = {};
  found.getFoundName(name, 0);
  EXPECT_STREQ(name, "kzo_test_plugin.dll");
  std::string folder, file;
  plugin_host_support::splitPath(RX_TEST_PLUGIN_DLL, folder, file);
  EXPECT_EQ(found.getModuleFolder(), folder);
  // Index 1 is one past the only module found. The marker text shows that a bad index leaves the
  // caller's buffer as it was.
  std::strcpy(name, "untouched");
  found.getFoundName(name, 1);
  EXPECT_STREQ(name, "untouched");

  KzoPluginManager::setProgramLocation(folder.c_str(), "Missing Player.exe");
  KzoPluginManager missing(nullptr, true);
  EXPECT_EQ(missing.getFoundCount(), 0);
  EXPECT_EQ(missing.loadPlugin(0), nullptr);
  // The wanted name is the program's own name with .exe turned into .dll, and it stays available
  // when no such file was found.
  CmText wanted;
  missing.getWantedName(wanted);
  EXPECT_STREQ(wanted.text(), "Missing Player.dll");

  // Names and folders without room in the tables find nothing.
  const std::string longName(60, 'n');
  // 60 letters and ".exe" make 64 characters, 65 bytes with the NUL.
  KzoPluginManager::setProgramLocation(folder.c_str(), (longName + ".exe").c_str());
  EXPECT_EQ(KzoPluginManager(nullptr, true).getFoundCount(), 0);
  const std::string longFolder = folder + std::string(2100, 'f') + "\\";
  KzoPluginManager::setProgramLocation(longFolder.c_str(), "kzo_test_plugin.exe");
  EXPECT_EQ(KzoPluginManager(nullptr, true).getFoundCount(), 0);
  // The good location comes back first, so that the false argument is the only reason why nothing
  // is found.
  KzoPluginManager::setProgramLocation(folder.c_str(), "kzo_test_plugin.exe");
  EXPECT_EQ(KzoPluginManager(nullptr, false).getFoundCount(), 0) << "no search";
}

TEST_F(PluginHost, TheLoadOpensAtTheFixedRateAndBlockAndFillsTheTables) {
  dll_->configure("outputs", 6);
  dll_->configure("inputs", 2);
  dll_->configure("parameters", 7);
  KzoPlugin* plugin = load();
  ASSERT_NE(plugin, nullptr);
  // A line holds the opcode, the index, the value and the float argument. The rate travels as the
  // float of opcode 10 and the block size as the value of opcode 11, and the comparison fixes
  // their order too.
  EXPECT_EQ(dll_->takeLines("op "), (Lines{"op 0 0 0 0", "op 10 0 0 44100", "op 11 0 1024 0"}));
  EXPECT_STREQ(plugin->getName(), "kzo_test_plugin");
  EXPECT_EQ(plugin->getFoundIndex(), 0);
  EXPECT_EQ(plugin->getPosition(), 0);
  EXPECT_EQ(manager_->getInputCount(0), 2);
  EXPECT_EQ(manager_->getOutputCount(0), 6);
  EXPECT_EQ(manager_->getParameterCount(0), 7);
  EXPECT_EQ(manager_->getLoadedCount(), 1);
}

TEST_F(PluginHost, EntriesAreLookedUpAsKzoPluginMainThenMAINThenMain) {
  struct Case {
    const char* library;
    const char* entryLine;  // what the entry that ran recorded; "" for KzoPluginMain
    bool loads;
  };
  const Case cases[] = {
      {RX_TEST_PLUGIN_DLL, "", true},
      {RX_TEST_PLUGIN_UPPER_DLL, "entry MAIN", true},
      {RX_TEST_PLUGIN_LOWER_DLL, "entry main", true},
      {RX_TEST_PLUGIN_NOENTRY_DLL, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    // Declared before the manager, so that the manager is destroyed first and the library handle
    // last.
    TestPluginDll dll(c.library);
    ASSERT_TRUE(dll.loaded());
    KzoPluginManager manager(nullptr, true);
    KzoPlugin* plugin = manager.loadPlugin(0);
    EXPECT_EQ(plugin != nullptr, c.loads);
    const Lines entries = dll.takeLines("entry");
    // KzoPluginMain records nothing, so the library without an entry gives the same empty list.
    // Only the check of the pointer above tells these two cases apart.
    EXPECT_EQ(entries, *c.entryLine ? Lines{c.entryLine} : Lines{});
  }
}

TEST_F(PluginHost, AFailedLoadGivesNullAndFreesTheModule) {
  struct Case {
    const char* library;
    const char* key;
  };
  const Case cases[] = {
      {RX_TEST_PLUGIN_DLL, "refuseStart"},
      {RX_TEST_PLUGIN_DLL, "throwOnStart"},
      {RX_TEST_PLUGIN_DLL, "throwOp1"},  // opcode 0 throws
      {RX_TEST_PLUGIN_NOENTRY_DLL, nullptr},
  };
  // Windows keeps a module loaded while one handle to it is held, so the fixture's own handle
  // would hide whether the manager let go of the library.
  dll_.reset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key ? c.key : c.library);
    TestPluginDll dll(c.library);
    ASSERT_TRUE(dll.loaded());
    // The throwOp key takes the opcode plus one, which leaves 0 free to mean that nothing throws.
    // The value 1 therefore makes opcode 0 throw, the first one sent by a load.
    if (c.key && std::string(c.key) == "throwOp1")
      dll.configure("throwOp", 1);
    else if (c.key)
      dll.configure(c.key, 1);
    {
      // The manager lives in an inner block, so everything it holds is released before the library
      // is checked for being gone.
      KzoPluginManager manager(nullptr, true);
      EXPECT_EQ(manager.loadPlugin(0), nullptr);
      EXPECT_EQ(manager.getLoadedCount(), 0);
      EXPECT_EQ(manager.getOutputCount(0), 0) << "tables untouched";
    }
    EXPECT_TRUE(dll.releaseAndCheckGone()) << "the manager kept the library";
  }
}

TEST_F(PluginHost, BadIndexesAndA1025thLoadAreRefused) {
  manager_.reset(new KzoPluginManager(nullptr, true));
  EXPECT_EQ(manager_->loadPlugin(-1), nullptr);
  EXPECT_EQ(manager_->loadPlugin(1), nullptr);
  // Nothing here reads the log, and every one of the many loads would add its lines to it.
  dll_->configure("logDispatch", 0);
  for (int i = 0; i < KzoPluginManager::kMaxPlugins; ++i) ASSERT_NE(manager_->loadPlugin(0), nullptr) << i;
  // Changed only for the load that is refused: if that load still wrote its counts, output count 0
  // would read 9 instead of 2.
  dll_->configure("outputs", 9);
  EXPECT_EQ(manager_->loadPlugin(0), nullptr);
  EXPECT_EQ(manager_->getLoadedCount(), KzoPluginManager::kMaxPlugins);
  EXPECT_EQ(manager_->getOutputCount(0), 2) << "tables untouched";
  EXPECT_EQ(manager_->getLoaded(KzoPluginManager::kMaxPlugins - 1)->getPosition(), KzoPluginManager::kMaxPlugins - 1);
}

TEST_F(PluginHost, UnloadClosesAndShiftsTheLaterPlugins) {
  KzoPlugin* first = load();
  KzoPlugin* second = load();
  KzoPlugin* third = load();
  ASSERT_TRUE(first && second && third);
  // Throws away the lines of the three loads, so that only those of the unload are compared.
  dll_->takeLog();
  // A wrapper this manager did not load is not in its list, so the unload answers false and the
  // count stays at 3.
  KzoPlugin stranger;
  EXPECT_FALSE(manager_->unloadPlugin(&stranger));
  EXPECT_EQ(manager_->getLoadedCount(), 3);
  EXPECT_TRUE(manager_->unloadPlugin(first));
  EXPECT_EQ(dll_->takeLines("op "), (Lines{"op 1 0 0 0"})) << "no editor open: close only";
  EXPECT_EQ(manager_->getLoadedCount(), 2);
  EXPECT_EQ(manager_->getLoaded(0), second);
  EXPECT_EQ(manager_->getLoaded(1), third);
  // The position is the index in the loaded list, so with the first plug-in gone 1 becomes 0 and 2
  // becomes 1.
  EXPECT_EQ(second->getPosition(), 0);
  EXPECT_EQ(third->getPosition(), 1);
  EXPECT_FALSE(manager_->unloadPlugin(first)) << "already gone";
}

TEST_F(PluginHost, TheHostCallbackAnswers) {
  manager_.reset(new KzoPluginManager(nullptr, true));
  KzoPluginManager& m = *manager_;
  // The free function is what answers here, with no plug-in record at all, as happens when a
  // plug-in asks before its record exists.
  EXPECT_EQ(hostCallbackEntry(nullptr, kzo::host::Version, 0, 0, nullptr, 0.0f), 2400);
  const intptr_t time = m.hostCallback(nullptr, kzo::host::GetTime, 0, 0, nullptr, 0.0f);
  // The answer is the address of the static record itself, so a plug-in reads the values in place
  // and sees later updates through the same pointer.
  EXPECT_EQ(time, reinterpret_cast<intptr_t>(&KzoPluginManager::timeInfo()));
  EXPECT_EQ(m.hostCallback(nullptr, kzo::host::GetTime, 0, 0x7FFF, nullptr, 0.0f), time) << "mask ignored";
  for (int opcode : {24, 38}) EXPECT_EQ(m.hostCallback(nullptr, opcode, 0, 0, nullptr, 0.0f), 1) << opcode;
  for (int opcode : {0, 6, 2, 99}) EXPECT_EQ(m.hostCallback(nullptr, opcode, 0, 0, nullptr, 0.0f), 0) << opcode;
  EXPECT_EQ(m.hostCallback(nullptr, kzo::host::VendorVersion, 0, 0, nullptr, 0.0f), 1000);

  struct Text {
    int opcode;
    const char* text;
  };
  for (const Text& t : {Text{kzo::host::VendorText, "Quorvanix"}, Text{kzo::host::ProductText, "KZO SL Slave"}}) {
    char buffer[kzo::kNameTextSize];
    // Filling with 'x' shows how far the callback writes. "Quorvanix" takes bytes 0 to 8 and its
    // NUL byte 9, so byte 10 must still be 'x'; padding the whole buffer would overwrite it.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(m.hostCallback(nullptr, t.opcode, 0, 0, nullptr, 0.0f), 0) << "null pointer";
    EXPECT_EQ(m.hostCallback(nullptr, t.opcode, 0, 0, buffer, 0.0f), 1);
    EXPECT_STREQ(buffer, t.text);
    EXPECT_EQ(buffer[std::strlen(t.text) + 1], 'x') << "the text and its NUL only";
  }

  struct Capability {
    const char* text;
    int normal;
    int rewire;
  };
  // The whole text has to match: "sendKzoEventsPlease" starts with a known name and still gets 0.
  // Only the rewire text depends on the mode.
  const Capability capabilities[] = {
      {"sendKzoEvents", 1, 1},           {"sendKzoMidiEvent", 1, 1}, {"receiveKzoEvents", 1, 1},
      {"receiveKzoMidiEvent", 1, 1},     {"", 1, 1},                 {"QuorvanixRewireSlaveMode", 0, 1},
      {"sendKzoEventsPlease", 0, 0},     {"sizeWindow", 0, 0},
  };
  for (const Capability& c : capabilities) {
    char text[64];
    std::strcpy(text, c.text);
    // The mode is read at each question, not when the manager is made, so one manager gives both
    // answers.
    KzoPluginManager::setRewireMode(false);
    EXPECT_EQ(m.hostCallback(nullptr, kzo::host::CanDo, 0, 0, text, 0.0f), c.normal) << c.text;
    KzoPluginManager::setRewireMode(true);
    EXPECT_EQ(m.hostCallback(nullptr, kzo::host::CanDo, 0, 0, text, 0.0f), c.rewire) << c.text;
  }
  EXPECT_EQ(m.hostCallback(nullptr, kzo::host::CanDo, 0, 0, nullptr, 0.0f), 0);
}

TEST_F(PluginHost, TheFilePathIsGivenOnlyDuringAFileOperationAndOnlyItsBytes) {
  manager_.reset(new KzoPluginManager(nullptr, true));
  char buffer[kzo::kPathSize];
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(manager_->hostCallback(nullptr, kzo::host::FilePath, 0, 0, buffer, 0.0f), 0) << "outside";
  FNPath file("C:\\Programs\\kit.fxp", FPath::kFile);
  manager_->setCurrentFile(&file);
  EXPECT_EQ(manager_->hostCallback(nullptr, kzo::host::FilePath, 0, 0, nullptr, 0.0f), 0) << "null pointer";
  EXPECT_EQ(manager_->hostCallback(nullptr, kzo::host::FilePath, 0, 0, buffer, 0.0f), 1);
  EXPECT_STREQ(buffer, "C:\\Programs\\kit.fxp");
  EXPECT_EQ(buffer[std::strlen(buffer) + 1], 'x') << "the path and its NUL only";
  // A path the contract's buffer cannot hold is not given (nor cut).
  FNPath deep(("C:\\" + std::string(kzo::kPathSize, 'd') + "\\kit.fxp").c_str(), FPath::kFile);
  manager_->setCurrentFile(&deep);
  // The successful call above left a path in the buffer. It is filled again so that the first byte
  // shows that not even a shortened path was written.
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(manager_->hostCallback(nullptr, kzo::host::FilePath, 0, 0, buffer, 0.0f), 0);
  EXPECT_EQ(buffer[0], 'x');
  // The manager was given the address of a local path, so it is cleared before that path goes out
  // of scope.
  manager_->setCurrentFile(nullptr);
}

TEST_F(PluginHost, IdleAskedDuringTheEntryReachesThatPluginAndLaterOnes) {
  dll_->configure("noIdleAsk", 1);
  KzoPlugin* quiet = load();
  ASSERT_NE(quiet, nullptr);
  EXPECT_FALSE(quiet->isIdleWanted());
  FMessage idle("Idle");
  dll_->takeLog();
  // The result says that the message is known, not that the plug-in was called: "Idle" gives 1
  // even for a plug-in that did not ask, "Tick" gives 0.
  EXPECT_EQ(quiet->notify(idle), 1) << "handled, though nothing was sent";
  EXPECT_TRUE(dll_->takeLines("op 53").empty());
  FMessage other("Tick");
  EXPECT_EQ(quiet->notify(other), 0);

  dll_->configure("noIdleAsk", 0);
  KzoPlugin* asking = load();  // asks in its entry, before the record exists
  ASSERT_NE(asking, nullptr);
  EXPECT_TRUE(asking->isIdleWanted());
  EXPECT_TRUE(manager_->isIdleWanted());
  // This plug-in does not ask by itself, so its flag can only come from what the manager remembers
  // of the earlier request.
  dll_->configure("noIdleAsk", 1);
  KzoPlugin* later = load();
  ASSERT_NE(later, nullptr);
  EXPECT_TRUE(later->isIdleWanted()) << "loaded after a plug-in asked";
  dll_->takeLog();
  EXPECT_EQ(later->notify(idle), 1);
  EXPECT_EQ(dll_->takeLines("op 53"), (Lines{"op 53 0 0 0"}));
  // A request from a loaded plug-in marks that plug-in.
  EXPECT_EQ(manager_->hostCallback(quiet->getRecord(), kzo::host::NeedIdle, 0, 0, nullptr, 0.0f), 0);
  // The callback finds the plug-in by the record passed in. This one was loaded before any request
  // and so had not been marked at its load.
  EXPECT_TRUE(quiet->isIdleWanted());
}

TEST(TimeInfo, TempoSignatureAndPositions) {
  KzoTimeInfo& info = KzoPluginManager::timeInfo();
  KzoPluginManager::setTempoAndSignature(48000.0, 120.0, 4, 4);
  // The rate 8000 and the tempo 5 are not taken and the earlier values stay, while the signature
  // from the same call is.
  KzoPluginManager::setTempoAndSignature(8000.0, 5.0, 3, 4);
  EXPECT_EQ(info.frameRate, 48000.0);
  EXPECT_EQ(info.tempoBpm, 120.0);
  EXPECT_EQ(info.meterNumerator, 3);
  EXPECT_EQ(info.meterDenominator, 4);
  // A signature below 1 keeps the previous one: no bar of no length.
  KzoPluginManager::setTempoAndSignature(44100.0, 90.0, 0, 4);
  KzoPluginManager::setTempoAndSignature(44100.0, 90.0, 4, -2);
  EXPECT_EQ(info.frameRate, 44100.0);
  EXPECT_EQ(info.tempoBpm, 90.0);
  EXPECT_EQ(info.meterNumerator, 3);
  EXPECT_EQ(info.meterDenominator, 4);
  KzoPluginManager::updateTimeInfo(1000.0, -1.0, -1.0, false);
  // With a bar of zero quarters, dividing by the bar length and multiplying back would give NaN.
  EXPECT_FALSE(std::isnan(info.barStartQuarters));

  KzoPluginManager::setTempoAndSignature(48000.0, 120.0, 4, 4);
  // A negative system time or quarter position means not given. The position then follows from the
  // frames: 48000 frames at 48000 a second are one second, which at 120 beats a minute is 2
  // quarters, still in the bar that starts at 0.
  KzoPluginManager::updateTimeInfo(48000.0, -1.0, -1.0, false);
  EXPECT_EQ(info.framePosition, 48000.0);
  EXPECT_EQ(info.quarterPosition, 2.0);
  EXPECT_EQ(info.barStartQuarters, 0.0);
  EXPECT_EQ(info.validFlags, 0x2E00);
  KzoPluginManager::updateTimeInfo(96000.0, 5.0e9, -1.0, true);
  EXPECT_EQ(info.systemTimeNs, 5.0e9);
  EXPECT_EQ(info.quarterPosition, 4.0);
  EXPECT_EQ(info.barStartQuarters, 4.0);
  // Against 0x2E00 this adds 0x100 because a system time was given and 0x2 because the transport
  // plays.
  EXPECT_EQ(info.validFlags, 0x2F02);

  KzoPluginManager::setTempoAndSignature(48000.0, 120.0, 7, 8);
  KzoPluginManager::updateTimeInfo(0.0, -1.0, 5.0, true);
  EXPECT_EQ(info.quarterPosition, 5.0);
  // A bar of 7/8 lasts 7 * 4 / 8 = 3.5 quarters, so quarter 5 lies in the second bar, which starts
  // at 3.5. The given position counts here, not the frame position 0.
  EXPECT_EQ(info.barStartQuarters, 3.5);
  EXPECT_EQ(info.validFlags, 0x2E02);
  // Without a transport the playing bit never goes out.
  KzoPluginManager::updateTimeInfo(0.0, -1.0, 5.0, true, false);
  EXPECT_EQ(info.validFlags, 0x2E00 | kzo::time::NoTransport);
  // Leaving out the last argument means that there is a transport, and the bit set by the call
  // before has to go away again.
  KzoPluginManager::updateTimeInfo(0.0, -1.0, 5.0, true);
  EXPECT_EQ(info.validFlags, 0x2E02);
  KzoPluginManager::setTempoAndSignature(48000.0, 120.0, 4, 4);
  int32_t smpteRate = 0;
  // Read by byte offset and not by member name, because a plug-in depends on the layout: a field
  // added or resized before this one would show here.
  std::memcpy(&smpteRate, reinterpret_cast<const char*>(&info) + 76, sizeof(smpteRate));
  EXPECT_EQ(smpteRate, 30);
}

TEST_F(PluginHost, TheWrapperSendsOnlyChangesAndValidPrograms) {
  KzoPlugin* plugin = load();
  ASSERT_NE(plugin, nullptr);
  dll_->takeLog();
  plugin->switchOn();
  plugin->switchOn();
  plugin->switchOff();
  plugin->switchOff();
  // Four calls give two lines, since the wrapper remembers its state and sends only a change.
  EXPECT_EQ(dll_->takeLines("op 12"), (Lines{"op 12 0 1 0", "op 12 0 0 0"}));

  EXPECT_EQ(plugin->setProgram(-1), 0);
  EXPECT_EQ(plugin->setProgram(plugin->numPrograms()), 0);
  // The space after the 2 keeps opcodes such as 24 out of the match.
  EXPECT_TRUE(dll_->takeLines("op 2 ").empty());
  EXPECT_EQ(plugin->setProgram(2), 1);
  EXPECT_EQ(dll_->takeLines("op 2 "), (Lines{"op 2 0 2 0"}));
  // A C++ exception thrown inside the plug-in is caught on this side of the library.
  dll_->configure("throwOp", kzo::op::SetProgram + 1);
  EXPECT_EQ(plugin->setProgram(1), 0);
  dll_->configure("throwOp", 0);

  KzoPlugin empty;
  EXPECT_EQ(empty.dispatch(kzo::op::GetProgram), 0) << "no record, no call";
}

TEST_F(PluginHost, OutputNamesWidthsAndSpeakerLabels) {
  dll_->configure("outputs", 7);
  dll_->configure("stereoMask", 1);         // output 0: flag 2 only
  dll_->configure("arrangement1", 9 + 1);   // "Fle"
  dll_->configure("arrangement2", 15 + 1);  // six channels
  dll_->configure("arrangement3", 20 + 1);  // unknown type
  dll_->configure("arrangement4", 1 + 1);   // L R
  dll_->configure("labelledOutputs", 6);    // output 6 undescribed
  KzoPlugin* plugin = load();
  ASSERT_NE(plugin, nullptr);

  struct Case {
    int output;
    int width;
    bool stereo;
    int channel;
    const char* label;
  };
  // Output 3 has an unknown type: it counts as one channel wide and its label buffer is not
  // written. Channel 7 of the two-channel output 4 still gets a label.
  const Case cases[] = {
      {0, 2, true, 0, "L"},   {0, 2, true, 1, "R"},  {1, 4, false, 2, "Fle"}, {1, 4, false, 3, "S"},
      {2, 6, false, 5, "Rs"}, {2, 6, false, 3, "Lfe"}, {3, 1, false, 0, "untouched"},
      {4, 2, false, 7, "R"},  {5, 1, false, 0, "M"}, {6, 1, false, 0, "M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(plugin->getOutputWidth(c.output), c.width);
    EXPECT_EQ(plugin->isOutputStereo(c.output), c.stereo);
    char label[16];
    std::strcpy(label, "untouched");
    // True also for output 3, where nothing is written, so only the marker text in the buffer
    // shows the difference.
    EXPECT_TRUE(plugin->getSpeakerLabel(c.output, c.channel, label));
    EXPECT_STREQ(label, c.label);
  }
  char name[64];
  EXPECT_TRUE(plugin->getOutputName(name, sizeof(name), 0));
  EXPECT_STREQ(name, "Out 1") << "the plug-in's label";
  EXPECT_TRUE(plugin->getOutputName(name, sizeof(name), 6));
  EXPECT_STREQ(name, "Out 6") << "undescribed: counted from 0";
  EXPECT_TRUE(plugin->queryCapability("receiveKzoMidiEvent"));
  EXPECT_FALSE(plugin->queryCapability("sizeWindow"));
}

TEST_F(PluginHost, AudioRendersThroughTheRecord) {
  dll_->configure("passThrough", 1);
  dll_->configure("inputs", 1);
  KzoPlugin* plugin = load();
  ASSERT_NE(plugin, nullptr);
  plugin->switchOn();
  std::vector<float> in(64, 0.5f), left(64, 0.0f), right(64, 0.0f);
  float* inputs[] = {in.data()};
  float* outputs[] = {left.data(), right.data()};
  plugin->renderBlock(inputs, outputs, 64);
  EXPECT_EQ(left[63], 0.5f);
  EXPECT_EQ(right[0], 0.5f);
  plugin->processAccumulating(inputs, outputs, 64);
  // The first call replaced the zeros with 0.5 and this one adds another 0.5. A call that replaced
  // again would leave 0.5.
  EXPECT_EQ(left[10], 1.0f);
  EXPECT_EQ(plugin->flags(), 1);
}

}  // namespace kzo_plugin_host_tests
