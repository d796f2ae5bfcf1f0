/*
 * Pins down how device nodes, devices and the device tree behave: lookup by name, path and tag,
 * parameters, listeners, state formats, ports and setup views. ParamNode supplies known
 * parameters, and the recording classes log the calls that reach them so a test can compare order
 * and content. Objects are counted by reference; a child added to a parent goes with it, so many
 * tests release just the root, and a release that answers 0 proves that nobody else holds on.
 * Translator, state formats and both registries are shared by the process, so the order of steps
 * matters where a test changes them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/app/CommandHost.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/String.h"
#include "framework/devices/DeviceTree.h"
#include "framework/devices/Port.h"
#include "framework/devices/PortRegistry.h"
#include "framework/devices/Registration.h"
#include "framework/io/Attributes.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/Message.h"
#include "framework/shell/Application.h"
#include "framework/views/Controller.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace device_tree_test {

// The digits of kUidA as they appear in a path; the two have to stay the same identifier.
constexpr const char* kIdA = "11111111222222223333333344444444";
const FUID kUidA(0x11111111, 0x22222222, 0x33333333, 0x44444444);
const FUID kUidB(0x55555555, 0x66666666, 0x77777777, 0x88888888);

// A node that publishes two parameters (tags 5 and 1025, range 0..100) and records the names
// that reach the by-name hook.
class ParamNode : public PDeviceNode {
 public:
  explicit ParamNode(const char* name, const char* display = nullptr)
      : PDeviceNode(name, display, nullptr), level_(0, 100), volume_(0, 100) {
    level_.setTag(5);
    volume_.setTag(kVolumeTag);
  }
  // Names and values are found by tag and point to members, so they live as long as the node. The
  // request by name logs the text and finds nothing, which lets a test see exactly what was left
  // over for it.
  CmObject* queryParameter(int32_t code, int32_t indexOrTag, const char* name) override {
    UValue* value = indexOrTag == 5 ? &level_ : indexOrTag == kVolumeTag ? &volume_ : nullptr;
    switch (code) {
      case kQueryName:
        return !value ? nullptr : indexOrTag == 5 ? &levelName_ : &volumeName_;
      case kQueryValueOfTag:
        return value;
      case kQueryValueOfName:
        askedByName.push_back(name ? name : "");
        return nullptr;
      default:
        return nullptr;
    }
  }
  // The second argument is an index for kQueryTagOfIndex and a tag for kQueryTest. Index 0 gives
  // 5, index 1 gives 1025 and any other gives -1.
  int32_t queryParameterNumber(int32_t code, int32_t indexOrTag) override {
    switch (code) {
      case kQueryCount:
        return 2;
      case kQueryTagOfIndex:
        return indexOrTag == 0 ? 5 : indexOrTag == 1 ? kVolumeTag : -1;
      case kQueryTest:
        return indexOrTag == 5 || indexOrTag == kVolumeTag ? 1 : 0;
      default:
        return 0;
    }
  }
  UIntValue& level() { return level_; }
  std::vector<std::string> askedByName;

 private:
  UIntValue level_;
  UIntValue volume_;
  CmString levelName_{"Level"};
  CmString volumeName_{"Volume"};
};

// Notes the nodes as plain pointers without a reference, so they serve to compare identity while
// the nodes are alive.
class RecordingListener : public PDeviceTreeListener {
 public:
  void childAdded(PDeviceNode&, PDeviceNode& child) override { added.push_back(&child); }
  void childRemoved(PDeviceNode&, PDeviceNode& child) override { removed.push_back(&child); }
  void writeEnableChanged(PDeviceNode& node, bool on) override {
    writes.push_back({&node, on});
  }
  std::vector<PDeviceNode*> added, removed;
  std::vector<std::pair<PDeviceNode*, bool>> writes;
};

// ---- names, class identifiers, children

TEST(DeviceNode, ChannelsNodeShowsTheTranslationAndKeepsItsClassName) {
  setTranslator([](const char* text) -> const char* {
    return std::strcmp(text, "Channels") == 0 ? "Kanaele" : text;
  });
  PDeviceNode* node = new PDeviceNode("Channels", nullptr, nullptr);
  // The translator is gone before the names are read, so the display name must have been
  // translated during construction.
  setTranslator(nullptr);
  EXPECT_STREQ(node->getDisplayName()->getString().text(), "Kanaele");
  EXPECT_STREQ(node->getNodeClassName().text(), "Channels");
  EXPECT_STREQ(node->getID().text(), "Channels");
  EXPECT_EQ(node->release(), 0);
}

TEST(DeviceNode, StartsWithTwoClassIdentifiersTheSecondFirst) {
  PDeviceNode* node = new PDeviceNode;
  ASSERT_EQ(node->countClassIDs(), 2);
  EXPECT_TRUE(node->getClassID(0)->id() == FUID(0xAB9705CD, 0x467B4D7A, 0x946C8860, 0xC504F492));
  EXPECT_TRUE(node->getClassID(1)->id() == FUID(0xCA1729D0, 0x88FC4857, 0x937F78CC, 0x37D45B48));
  // An index equal to the count gives null. Identifiers appended by other tests come on top of
  // these two.
  EXPECT_EQ(node->getClassID(2), nullptr);
  node->release();
}

TEST(DeviceNode, FindChildTakesTheExactNameFirstThenTheDisplayName) {
  PDeviceNode* root = new PDeviceNode("root", nullptr, nullptr);
  PDeviceNode* first = new PDeviceNode("alpha", "Shown", nullptr);
  PDeviceNode* second = new PDeviceNode("Shown", "Other", nullptr);
  root->addChild(first);
  EXPECT_EQ(root->findChild("Shown"), first) << "by display name while no name matches";
  // The first child still shows this name and comes earlier, so the search has to look through the
  // names of all children before it turns to display names.
  root->addChild(second);
  EXPECT_EQ(root->findChild("Shown"), second) << "an exact name wins";
  EXPECT_EQ(root->findChild("Other"), second);
  EXPECT_EQ(root->findChild("missing"), nullptr);
  root->release();
}

TEST(DeviceNode, ListenerOfTheNearestAncestorHearsChildrenComeAndGo) {
  PDeviceNode* root = new PDeviceNode("root", nullptr, nullptr);
  PDeviceNode* middle = new PDeviceNode("middle", nullptr, nullptr);
  root->addChild(middle);
  // The listener is installed after the middle node was added, so that addition is not in its log.
  RecordingListener* listener = new RecordingListener;
  root->setTreeListener(listener);
  PDeviceNode* leaf = new PDeviceNode("leaf", nullptr, nullptr);
  // The middle node has no listener of its own, so the event has to climb to the root.
  middle->addChild(leaf);
  ASSERT_EQ(listener->added.size(), 1u);
  EXPECT_EQ(listener->added[0], leaf);
  ASSERT_TRUE(middle->removeChild(leaf));
  ASSERT_EQ(listener->removed.size(), 1u);
  EXPECT_EQ(listener->removed[0], leaf);
  // Removal hands the child's reference back to the caller, who has to release it.
  leaf->release();
  // The node took its own reference to the listener. Once that is given back, the one from
  // creation is the last, and the release below answers 0.
  root->setTreeListener(nullptr);
  EXPECT_EQ(listener->release(), 0) << "the node gave its reference back";
  root->release();
}

// ---- class-identifier paths and value names

struct PathCase {
  const char* name;
  std::string path;
  // A 3 therefore means children[2], and 0 the node the search starts from.
  int expected;  // -1 fails, 0 the start node, n > 0 child n - 1
  const char* rest;
};

TEST(DeviceNode, ClassIdentifierPathsResolveAsTheTableSays) {
  PDeviceNode* root = new PDeviceNode("root", nullptr, nullptr);
  // The root, the first and the third child carry this identifier, and the second child does not.
  // An index counts just the children that carry it, so ",1" leads to the third child.
  root->appendClassID(kUidA);
  PDeviceNode* children[3];
  for (int i = 0; i < 3; ++i) {
    children[i] = new PDeviceNode(("c" + std::to_string(i)).c_str(), nullptr, nullptr);
    root->addChild(children[i]);
  }
  children[0]->appendClassID(kUidA);
  children[2]->appendClassID(kUidA);
  children[2]->appendClassID(kUidB);
  // The closing bracket is left off so that a row can add an index, a bracket or something wrong.
  const std::string a = std::string("[") + kIdA;
  // Without an index the identifier has to belong to the start node itself; with one it selects
  // among the children. The index may have up to four digits. An empty path and a tag form stay at
  // the start node, and the text not used up comes back in rest.
  const PathCase cases[] = {
      {"empty", "", 0, ""},
      {"tag form", "[Tag:5]", 0, "[Tag:5]"},
      {"own identifier", a + "]", 0, ""},
      {"own identifier, then a tag", a + "][Tag:7]", 0, "[Tag:7]"},
      {"own identifier, rest", a + "]deviceName", 0, "deviceName"},
      {"first child with the id", a + ",0]", 1, ""},
      {"second child with the id", a + ",1]", 3, ""},
      {"leading zeros, four digits", a + ",0001]x", 3, "x"},
      {"no third child", a + ",2]", -1, nullptr},
      {"five digits", a + ",00001]", -1, nullptr},
      {"no digits", a + ",]", -1, nullptr},
      {"not hex", "[1111111122222222333333334444444X]", -1, nullptr},
      {"id the node lacks", "[55555555666666667777777788888888]", -1, nullptr},
      {"no bracket", "deviceName", -1, nullptr},
      {"short, bracket", "[ab", -1, nullptr},
      {"other closing", a + ";", -1, nullptr},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as null so that the check below proves a successful search sets it, even to an empty
    // text.
    const char* rest = nullptr;
    PDeviceNode* found = root->resolvePath(c.path.c_str(), rest);
    if (c.expected < 0) {
      // A path that fails is judged by the null node alone; rest is not looked at.
      EXPECT_EQ(found, nullptr);
      continue;
    }
    EXPECT_EQ(found, c.expected == 0 ? root : children[c.expected - 1]);
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(rest, c.rest);
  }
  root->release();
}

TEST(DeviceNode, ValueNamesReachParametersSwitchesAndSubNodes) {
  ParamNode* root = new ParamNode("root");
  ParamNode* child = new ParamNode("child");
  child->appendClassID(kUidA);
  root->addChild(child);
  // The lookups go through the node's controller, which tries tags, the fixed names and paths to
  // sub-nodes before it falls back to the hook for names.
  UHandlerBase* controller = root->getController();
  EXPECT_EQ(controller->getObject(), root);
  EXPECT_EQ(controller->findValue("[Tag:5]"), &root->level());
  EXPECT_EQ(controller->findValue("readEnable"), root->getReadEnableValue());
  EXPECT_EQ(controller->findValue("writeEnable"), root->getWriteEnableValue());
  EXPECT_EQ(controller->findValue("deviceName"), root->getDisplayName());
  EXPECT_EQ(controller->findValue("preset"), nullptr) << "no bank, no preset choice";
  EXPECT_FALSE(controller->testCondition("HasPresetValue"));
  // The first bracket steps to the first child with the identifier, and the second picks the
  // parameter there.
  EXPECT_EQ(controller->findValue((std::string("[") + kIdA + ",0][Tag:5]").c_str()),
            &child->level());
  // Nothing so far has fallen through to the hook, not even the missing preset.
  EXPECT_TRUE(root->askedByName.empty());
  // A negative tag, a tag without parameter and unknown names go to the hook whole.
  EXPECT_EQ(controller->findValue("[Tag:-1]"), nullptr);
  EXPECT_EQ(controller->findValue("[Tag:6]"), nullptr);
  EXPECT_EQ(controller->findValue("[Tag:x]"), nullptr);
  EXPECT_EQ(controller->findValue("gain"), nullptr);
  // The hook gets the text unchanged, brackets included, in the order of the calls.
  const std::vector<std::string> expected = {"[Tag:-1]", "[Tag:6]", "[Tag:x]", "gain"};
  EXPECT_EQ(root->askedByName, expected);
  root->release();
}

TEST(DeviceNode, GetValueNameAnswersTheParameterNameOrMinusOne) {
  ParamNode* node = new ParamNode("node");
  CmString* text = new CmString;
  UIntValue* unnamed = new UIntValue;
  // The node has no parameter with tag 9, so this value has no name to report.
  unnamed->setTag(9);
  struct Case {
    const char* name;
    UValue* value;
    bool withText;
    int answer;
    const char* text;
  } cases[] = {
      {"named tag", &node->level(), true, 1, "Level"},
      {"tag without name", unnamed, true, -1, ""},
      {"no value", nullptr, true, -1, ""},
      {"no text", &node->level(), false, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text object is shared by the cases; clearing it keeps "Level" from an earlier case from
    // passing for an answer.
    text->getText().assign("");
    FMessage* message = new FMessage("Get Value Name");
    if (c.value) message->setObject("Value", c.value, false);
    if (c.withText) message->setObject("String", text, false);
    EXPECT_EQ(node->notify(*message), c.answer);
    // An empty string may give a null pointer, which EXPECT_STREQ would not treat as equal to an
    // empty text.
    EXPECT_STREQ(text->text() ? text->text() : "", c.text);
    message->release();
  }
  FMessage* other = new FMessage("Something Else");
  // A message the node does not know gives 0, distinct from the -1 of a name request that could
  // not be met.
  EXPECT_EQ(node->notify(*other), 0);
  other->release();
  unnamed->release();
  text->release();
  node->release();
}

TEST(DeviceNode, KeywordsOfTheFixedTags) {
  PDeviceNode* node = new PDeviceNode("node", nullptr, nullptr);
  EXPECT_EQ(node->getParameterKeyword(1025), nullptr) << "volume only on a device node";
  // From here on the volume tag has a keyword too.
  node->setNodeFlags(PDeviceNode::kDeviceNode);
  const struct {
    int32_t tag;
    const char* keyword;
  } rows[] = {{1025, "volume"}, {1026, "pan"}, {1032, "pan"}, {1027, "mute"}, {1028, nullptr}};
  // Two tags share the keyword "pan", so a keyword alone does not identify a tag, and
  // isParameterKeyword is asked with both.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tag);
    const char* keyword = node->getParameterKeyword(row.tag);
    if (row.keyword) {
      EXPECT_STREQ(keyword, row.keyword);
      EXPECT_TRUE(node->isParameterKeyword(row.keyword, row.tag));
    } else {
      EXPECT_EQ(keyword, nullptr);
    }
  }
  EXPECT_FALSE(node->isParameterKeyword("Pan", 1026)) << "exact";
  node->release();
}

TEST(DeviceNode, NormalisedParameterSetSkipsDisabledAndEditingValues) {
  ParamNode* node = new ParamNode("node");
  // The range is 0 to 100, so 0.5 becomes 50.
  node->setParameterNormalized(5, 0.5f);
  EXPECT_EQ(node->level().getValue(), 50);
  node->level().setEnabled(false);
  // Asks for 100, so a value that stays at 50 shows the call was skipped. The same call is
  // repeated for the editing flag and goes through once both obstacles are gone.
  node->setParameterNormalized(5, 1.0f);
  EXPECT_EQ(node->level().getValue(), 50);
  node->level().setEnabled(true);
  node->level().setEditingFlag(true);
  node->setParameterNormalized(5, 1.0f);
  EXPECT_EQ(node->level().getValue(), 50);
  node->level().setEditingFlag(false);
  node->setParameterNormalized(5, 1.0f);
  EXPECT_EQ(node->level().getValue(), 100);
  EXPECT_FALSE(node->level().getFlags() & UValue::kSilent) << "notifications resumed";
  node->setParameterNormalized(77, 1.0f);  // no parameter: nothing
  node->release();
}

// Records which form was asked for; answers true.
class RecordingFormats : public PDeviceNodeFormats {
 public:
  // Each override logs its own name, and a snapshot save also logs whether a filter came along.
  // Answering true lets a test tell these formats from the failure seen without any.
  bool saveAttributes(PDeviceNode&, FAttributeStore&) override { return note("saveAttributes"); }
  bool loadAttributes(PDeviceNode&, FAttributeStore&) override { return note("loadAttributes"); }
  bool writeBinary(PDeviceNode&, FObjectArchive&) override { return note("writeBinary"); }
  bool readBinary(PDeviceNode&, FObjectArchive&) override { return note("readBinary"); }
  bool saveSnapshot(PDeviceNode&, FAttributes&, CmObject* filter) override {
    return note(filter ? "saveSnapshot filtered" : "saveSnapshot");
  }
  bool restoreSnapshot(PDeviceNode&, FAttributes&) override { return note("restoreSnapshot"); }
  bool note(const char* what) {
    calls.push_back(what);
    return true;
  }
  std::vector<std::string> calls;
};

TEST(DeviceNode, StateFormatsGoToTheInstalledFormatsAndFailWithoutThem) {
  PDeviceNode* node = new PDeviceNode("node", nullptr, nullptr);
  FAttributes* attributes = new FAttributes;
  // Snapshots depend entirely on installed formats, while storing the state still succeeds without
  // them.
  EXPECT_FALSE(node->saveSnapshot(*attributes, nullptr));
  EXPECT_FALSE(node->restoreSnapshot(*attributes));
  EXPECT_TRUE(node->storeState(*attributes)) << "the FNode part without formats";
  RecordingFormats formats;
  PDeviceNodeFormats::install(&formats);
  EXPECT_TRUE(node->storeState(*attributes));
  EXPECT_TRUE(node->restoreState(*attributes));
  EXPECT_TRUE(node->saveSnapshot(*attributes, nullptr));
  // The node stands in as a filter, since the log just shows whether one was passed.
  EXPECT_TRUE(node->saveSnapshot(*attributes, node));
  EXPECT_TRUE(node->restoreSnapshot(*attributes));
  // The formats object is a local variable, so it has to be uninstalled before it goes out of
  // scope.
  PDeviceNodeFormats::install(nullptr);
  const std::vector<std::string> expected = {"saveAttributes", "loadAttributes", "saveSnapshot",
                                             "saveSnapshot filtered", "restoreSnapshot"};
  EXPECT_EQ(formats.calls, expected);
  attributes->release();
  node->release();
}

TEST(DeviceNode, NoPresetChoiceWithoutABank) {
  PDeviceNode* node = new PDeviceNode("node", nullptr, nullptr);
  EXPECT_EQ(node->getPresetChoice(), nullptr);
  EXPECT_EQ(node->countPresetBanks(), 0);
  UValue* choice = new UValue;
  // A choice set from outside is kept and reported even though the node still has no bank.
  node->setPresetChoice(CmRef<UValue>::adopt(choice));  // takes over the reference
  EXPECT_EQ(node->getPresetChoice(), choice);
  EXPECT_TRUE(node->getController()->testCondition("HasPresetValue"));
  EXPECT_EQ(node->getController()->findValue("preset"), choice);
  // A second reference keeps the object alive for the last check: the node's release leaves one,
  // and the test's own then answers 0.
  choice->addRef();
  node->setPresetChoice(nullptr);
  EXPECT_EQ(choice->release(), 0) << "the node released its reference";
  node->release();
}

// ---- the running application: "CreateAutomation" and "SetFreezeLock"

class RecordingApp : public UApplication {
 public:
  RecordingApp()
      : UApplication(UController::kSingleFrame, window_test_support::appName(), false) {}
  // Logs the two requests nodes send to the running application and answers 1; other messages go
  // on to the base class.
  int notify(FMessage& message) override {
    if (message.isName("CreateAutomation") || message.isName("SetFreezeLock")) {
      names.push_back(message.getName());
      // The node travels under a different key in each of the two messages.
      objects.push_back(message.getObject(message.isName("SetFreezeLock") ? "Device"
                                                                         : "DeviceNode"));
      states.push_back(message.getInt64("State"));
      // Runs while the sender is still waiting for the answer, so a test can change the tree in
      // the middle of the request.
      if (onAutomation && message.isName("CreateAutomation")) onAutomation();
      return 1;
    }
    return UApplication::notify(message);
  }
  // The three lists grow together: the same index in each describes one message.
  std::vector<std::string> names;
  std::vector<CmObject*> objects;
  std::vector<int64_t> states;
  std::function<void()> onAutomation;
};

class DeviceNodeApp : public ::testing::Test {
 protected:
  // The application has to exist before a node sends a request, so it is made ahead of the test
  // body.
  void SetUp() override { app = new RecordingApp; }
  void TearDown() override { app->release(); }
  RecordingApp* app = nullptr;
};

TEST_F(DeviceNodeApp, WriteEnableAsksForAutomationThenSpringsBackWithoutListener) {
  PDevice* device = new PDevice("dev", nullptr);
  // The flag makes this the device node that governs its channels; the next test shows the switch
  // staying on where there is none.
  device->setNodeFlags(PDeviceNode::kDeviceNode);
  PDeviceNode* channel = new PDeviceNode("ch", nullptr, nullptr);
  device->addChild(channel);
  // The request names the channel that was switched, not the device above it.
  channel->getWriteEnableValue()->setValueUpdating(1, true);
  ASSERT_EQ(app->names.size(), 1u);
  EXPECT_EQ(app->names[0], "CreateAutomation");
  EXPECT_EQ(app->objects[0], channel);
  EXPECT_FALSE(channel->isWriteEnabled()) << "sprang back: nobody records automation";
  EXPECT_FALSE(device->isWriteEnabled());
  device->release();
}

TEST_F(DeviceNodeApp, WriteEnableStaysOnWithoutADeviceNode) {
  PDeviceNode* node = new PDeviceNode("loose", nullptr, nullptr);
  node->getWriteEnableValue()->setValueUpdating(1, true);
  // The request goes out here as well, but with no device node above nothing switches the node off
  // again.
  EXPECT_EQ(app->names.size(), 1u);
  EXPECT_TRUE(node->isWriteEnabled());
  node->release();
}

TEST_F(DeviceNodeApp, AListenerMadeOnTheAutomationRequestCarriesTheSwitchOnTheDevice) {
  PDevice* device = new PDevice("dev", nullptr);
  device->setNodeFlags(PDeviceNode::kDeviceNode);
  PDeviceNode* channel = new PDeviceNode("ch", nullptr, nullptr);
  PDeviceNode* sibling = new PDeviceNode("other", nullptr, nullptr);
  device->addChild(channel);
  device->addChild(sibling);
  RecordingListener* listener = new RecordingListener;
  // The listener appears during the request, after the channel was switched but before the node
  // looks for someone to record.
  app->onAutomation = [&] { device->setTreeListener(listener); };
  channel->getWriteEnableValue()->setValueUpdating(1, true);
  EXPECT_TRUE(device->isWriteEnabled());
  EXPECT_TRUE(channel->isWriteEnabled());
  EXPECT_TRUE(sibling->isWriteEnabled()) << "the device passes the switch to its children";
  // One entry each for the device, the channel and its sibling.
  EXPECT_EQ(listener->writes.size(), 3u);
  // Removing the listener drops the node's reference, so the test's own one still has to be
  // released below.
  device->setTreeListener(nullptr);
  EXPECT_FALSE(device->isWriteEnabled()) << "losing the listener switches off";
  EXPECT_FALSE(sibling->isWriteEnabled());
  listener->release();
  device->release();
}

TEST_F(DeviceNodeApp, FreezeLockIsToldOncePerNodeAndChange) {
  PDeviceNode* node = new PDeviceNode("node", nullptr, nullptr);
  PDeviceNode* child = new PDeviceNode("child", nullptr, nullptr);
  node->addChild(child);
  node->setFreezeLock(true);
  // A repeated lock changes nothing and sends nothing, so the count stays at 2 instead of reaching
  // 4.
  node->setFreezeLock(true);
  ASSERT_EQ(app->names.size(), 2u) << "the node and its child, once";
  EXPECT_EQ(app->names[0], "SetFreezeLock");
  EXPECT_EQ(app->objects[0], child) << "children are frozen before the node reports";
  EXPECT_EQ(app->objects[1], node);
  EXPECT_EQ(app->states[1], 1);
  EXPECT_TRUE(child->isFrozen());
  node->setFreezeLock(false);
  ASSERT_EQ(app->names.size(), 4u);
  // Unlocking adds two more messages; index 3 is the last of them and carries state 0.
  EXPECT_EQ(app->states[3], 0);
  EXPECT_FALSE(child->isFrozen());
  node->release();
}

// ---- devices: channels, ports, commands

TEST(Device, ChannelsNodeIsMadeOnFirstUse) {
  PDevice* device = new PDevice("dev", nullptr);
  // Asking about channels before there are any gives 0, null and -1 instead of failing.
  EXPECT_EQ(device->countChannels(), 0);
  EXPECT_EQ(device->getChannel(0), nullptr);
  EXPECT_EQ(device->indexOfChannel(nullptr), -1);
  PDeviceNode* a = new PDeviceNode("a", nullptr, nullptr);
  PDeviceNode* b = new PDeviceNode("b", nullptr, nullptr);
  // The second channel is added first and the other inserted before it, so a ends at index 0 and b
  // at 1.
  ASSERT_TRUE(device->addChannel(b));
  ASSERT_TRUE(device->insertChannel(a, 0));
  // The device has a single child although it has two channels, as both sit below the channels
  // node.
  ASSERT_EQ(device->childCount(), 1);
  EXPECT_STREQ(device->childAt(0)->getID().text(), "Channels");
  EXPECT_EQ(device->countChannels(), 2);
  EXPECT_EQ(device->getChannel(0), a);
  EXPECT_EQ(device->indexOfChannel(b), 1);
  EXPECT_EQ(a->getDevice(), device);
  EXPECT_TRUE(device->removeChannelAt(0));
  EXPECT_EQ(device->countChannels(), 1);
  FNode* channels = device->childAt(0);
  // The device also keeps track of this node apart from its child list, so a removal by the
  // general call has to reset that too.
  ASSERT_TRUE(device->removeChild(channels));
  EXPECT_EQ(device->countChannels(), 0) << "the device forgot the removed channels node";
  channels->release();
  device->release();
}

TEST(Device, PortsAreRegisteredOnRequestAndReleasedOnRemoval) {
  registerFrameworkDevices();
  PDevice* device = new PDevice("dev", nullptr);
  PPort* in = new PInput(device, "in");
  PPort* out = new POutput(device, "out");
  // An extra reference keeps the port alive after its removal, so its flag can still be read.
  in->addRef();
  ASSERT_TRUE(device->addInput(in, true));
  ASSERT_TRUE(device->addOutput(out, false));
  EXPECT_TRUE(in->getFlags() & PPort::kRegistered);
  EXPECT_FALSE(out->getFlags() & PPort::kRegistered);
  EXPECT_EQ(device->findPort("dev", "in", true), in);
  // A null device name matches any device, while a wrong one finds nothing.
  EXPECT_EQ(device->findPort(nullptr, "out", false), out);
  EXPECT_EQ(device->findPort("other", "in", true), nullptr);
  EXPECT_EQ(device->countPorts(true), 1);
  // Here false yields the input, whereas findPort takes true for one, so the two flags do not mean
  // the same.
  EXPECT_EQ(device->getPort(false, 0), in);
  CmString owner;
  EXPECT_TRUE(in->getDeviceName(owner));
  EXPECT_STREQ(owner.text(), "dev");
  ASSERT_TRUE(device->removeInput(in));
  EXPECT_FALSE(in->getFlags() & PPort::kRegistered);
  EXPECT_EQ(device->countInputs(), 0);
  EXPECT_EQ(in->release(), 0) << "the device released its reference";
  device->release();
}

TEST(Device, DestructionTakesItsPortsOutOfTheRegistry) {
  registerFrameworkDevices();
  PPortRegistry& registry = PPortRegistry::instance();
  // Other tests share the registry, so counts are compared with this starting value.
  const int32_t before = registry.getCount();
  PDevice* device = new PDevice("dev", nullptr);
  PPort* in = new PInput(device, "kept");
  in->addRef();  // someone else still holds the port
  device->addInput(in, true);
  // This port has no other holder and goes with the device, while the first one outlives it. Both
  // have to leave the registry.
  device->addOutput(new POutput(device, "dropped"), true);
  EXPECT_EQ(registry.getCount(), before + 2);
  device->release();
  EXPECT_EQ(registry.getCount(), before) << "no pointer to a freed port stays behind";
  EXPECT_FALSE(in->getFlags() & PPort::kRegistered);
  EXPECT_EQ(in->release(), 0);
}

TEST(Device, ConnectPortAnswersByTheTable) {
  PDevice* device = new PDevice("dev", nullptr);
  PPort* ownIn = new PInput(device, "in");
  device->addInput(ownIn, false);
  PDevice* noInputs = new PDevice("bare", nullptr);
  PPort* source = new POutput(nullptr, "source");
  PPort* disabled = new POutput(nullptr, "off");
  disabled->setEnabled(false);
  PPort* other = new POutput(nullptr, "other");
  CmString* notAPort = new CmString("x");
  IPortOwner* owner = nullptr;
  // The calls below go through the interface, which is a reference of its own and is given back
  // with releaseThunk.
  ASSERT_EQ(device->queryInterface(IPortOwner::kIid, reinterpret_cast<void**>(&owner)),
            kResultOk);
  // The source is passed once as its interface and the next one as the object itself; both are
  // accepted.
  EXPECT_EQ(owner->connectPort(source->getInterface()), kResultOk);
  EXPECT_EQ(ownIn->getConnection(0), source);
  EXPECT_EQ(owner->connectPort(other), kResultOk) << "replaces the old connection";
  EXPECT_EQ(ownIn->countConnections(), 1);
  // The replaced port has lost its end of the connection too.
  EXPECT_EQ(source->countConnections(), 0);
  // An object that is no port and a disabled port are both invalid arguments; a device without
  // inputs gives a plain failure instead.
  EXPECT_EQ(owner->connectPort(notAPort), kResultInvalidArg);
  EXPECT_EQ(owner->connectPort(disabled), kResultInvalidArg);
  EXPECT_EQ(owner->canConnectPort(disabled), 0);
  EXPECT_EQ(owner->canConnectPort(source), 1);
  EXPECT_EQ(ownIn->getConnection(0), other) << "a refusal leaves the connection";
  EXPECT_EQ(noInputs->connectPort(source), kResultFail);
  // Null is accepted and means disconnect.
  EXPECT_EQ(owner->connectPort(nullptr), kResultOk);
  EXPECT_EQ(ownIn->countConnections(), 0);
  owner->releaseThunk();
  for (CmObject* object : {static_cast<CmObject*>(notAPort), static_cast<CmObject*>(other),
                           static_cast<CmObject*>(disabled), static_cast<CmObject*>(source)})
    object->release();
  noInputs->release();
  device->release();
}

// A device class with no commands of its own.
class ProbeDevice : public PDevice {
  // Gives the class its own name with PDevice as base, the two facts the view lookup depends on.
  CM_CLASS(ProbeDevice, PDevice)
 public:
  ProbeDevice() : PDevice("probe", nullptr) {}
};
CM_REGISTER_CLASS(ProbeDevice, PDevice, 0);

// Each view is a text naming its maker and the class it was made for.
template <const char* kMaker>
CmObject* makeNamedView(CmObject* object, int32_t) {
  // The text shows which maker ran and for which class, so the test can tell a view found through
  // the base class from an exact match.
  return new CmString((std::string(kMaker) + " for " + object->getClassName()).c_str());
}
// A template argument of pointer type cannot be a string literal, so the texts are named arrays
// with static storage.
constexpr char kForDevices[] = "device setup";
constexpr char kForProbes[] = "probe setup";
constexpr char kEditor[] = "editor";

std::string commandHundred(PDeviceNode* node) {
  CmObject* made = node->doCommand(100);
  if (!made) return "(none)";
  // The text is copied out before the release, which destroys the object.
  std::string text = made->isKindOf("CmString") ? static_cast<CmString*>(made)->text() : "?";
  EXPECT_EQ(made->release(), 0) << "the caller holds the only reference";
  return text;
}

TEST(Device, CommandHundredMakesTheSetupViewRegisteredForItsClass) {
  FComponentRegistry& registry = FComponentRegistry::instance();
  // The registrations stay in the shared registry, so the checks that find no view have to come
  // before them.
  PDevice* device = new PDevice("dev", nullptr);
  PDeviceNode* child = new PDeviceNode("child", nullptr, nullptr);
  device->addChild(child);
  ProbeDevice* probe = new ProbeDevice;
  // Views of another kind are not set-up views.
  registry.registerViewComponent("Editor", "PDevice", "Editor", &makeNamedView<kEditor>);
  EXPECT_EQ(commandHundred(device), "(none)");
  EXPECT_EQ(commandHundred(probe), "(none)");

  registry.registerViewComponent("Setup", "PDevice", "Setup", &makeNamedView<kForDevices>);
  EXPECT_EQ(commandHundred(device), "device setup for PDevice");
  EXPECT_EQ(commandHundred(child), "device setup for PDevice") << "a node asks its device";
  EXPECT_EQ(commandHundred(probe), "device setup for ProbeDevice") << "a subclass finds its base's";
  EXPECT_EQ(device->doCommand(101), nullptr);

  // A later and more specific registration takes over for this class and leaves the base class as
  // it was.
  registry.registerViewComponent("Probe Setup", "ProbeDevice", "Setup", &makeNamedView<kForProbes>);
  EXPECT_EQ(commandHundred(probe), "probe setup for ProbeDevice") << "the exact class wins";
  EXPECT_EQ(commandHundred(device), "device setup for PDevice");
  probe->release();
  device->release();
}

TEST(DeviceTree, HasItsNameAndRoot) {
  PDeviceTree* tree = new PDeviceTree;
  EXPECT_STREQ(tree->getTreeName().text(), "Devices");
  ASSERT_NE(tree->getRoot(), nullptr);
  EXPECT_STREQ(tree->getRoot()->getID().text(), "Device Root");
  PDevice* device = new PDevice("dev", nullptr);
  // Keeps a reference for the test. After the tree has handed its own back there are two, so the
  // first release answers 1 and the second frees the device.
  device->addRef();
  EXPECT_TRUE(tree->addNode(device));
  EXPECT_EQ(tree->getRoot()->childAt(0), device);
  EXPECT_TRUE(tree->removeNode(device));
  EXPECT_EQ(device->release(), 1) << "removal handed the reference back";
  device->release();
  tree->release();
}

TEST(DeviceNode, AccessInterfaceReportsTheNode) {
  ParamNode* root = new ParamNode("root", "Root Shown");
  PDeviceNode* child = new PDeviceNode("kid", nullptr, nullptr);
  root->addChild(child);
  IDeviceNode* access = nullptr;
  ASSERT_EQ(root->queryInterface(IDeviceNode::kIid2, reinterpret_cast<void**>(&access)),
            kResultOk);
  // This is the name the node was made with, not the name of its C++ class.
  EXPECT_STREQ(access->getClassName(), "root");
  EXPECT_STREQ(access->getDisplayName(), "Root Shown");
  EXPECT_EQ(access->countParameters(), 2);
  EXPECT_EQ(access->getParameterTag(1), 1025);
  EXPECT_STREQ(access->getParameterName(5), "Level");
  // A tag without a parameter gives an empty text, not null.
  EXPECT_STREQ(access->getParameterName(6), "");
  EXPECT_EQ(access->countChildren(), 1);
  ASSERT_NE(access->getChild(0), nullptr);
  // The path starts below the root, so a direct child has just its own name.
  EXPECT_STREQ(access->getChild(0)->getPath(), "kid");
  IValue* value = access->getParameterValue(5);
  ASSERT_NE(value, nullptr);
  // The value came as an interface of its own and has to be given back before the last check,
  // which expects the root to have no other holder.
  value->releaseThunk();
  access->releaseThunk();
  EXPECT_EQ(root->release(), 0);
}

}  // namespace device_tree_test
