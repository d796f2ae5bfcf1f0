/*
 * Runs a merging MIDI input, a MIDI device with its setup view and the port setup device against
 * small fake devices that publish MIDI sockets. Sockets enter a process-wide port registry, and
 * tests flush the deferred changes after adding or removing one before they look at the
 * connections. User choices go through the process-wide default pool, which some tests read
 * directly to see what was stored. The fixture holds the devices given to keep() and clears the
 * shared registry, default groups and modal seam after each test, so no test depends on another.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/CheckBox.h"
#include "framework/devices/MergedMidiInput.h"
#include "framework/devices/MidiEvent.h"
#include "framework/devices/MidiInterface.h"
#include "framework/devices/MidiPortSetup.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/lists/MatrixView.h"

namespace merged_midi_input_test {

// Call this between changing the sockets of a device and checking who is connected, because the
// merged input follows such changes through deferred notices.
void flushChanges() { FDependencies::instance()->flushDeferred(nullptr); }

// A device holding system MIDI sockets; with `timestamps` it answers the option
// "useSystemTimestamp" as the MIDI interfaces do.
class SocketDevice : public PDevice {
 public:
  // The one name fills both name arguments of PDevice. It is also the middle part of a stored port
  // ID: device "Keys" with socket "A" gives "I|Keys|A".
  SocketDevice(const char* name, bool timestamps) : PDevice(name, name), timestamps_(timestamps) {}
  // Removes the port at index 0 until none is left, so no index has to be adjusted after a
  // removal. The cast makes the argument plainly an index, as a bare 0 could also be read as a
  // null pointer.
  ~SocketDevice() override {
    while (PPort* p = getOutput(int32_t(0))) removeOutput(p);
    while (PPort* p = getInput(int32_t(0))) removeInput(p);
    // Gives up the reference that came with new. queryParameter hands the option out without
    // adding one, so a caller must not use it after this device is gone.
    option_->release();
  }
  PPort* addSocket(const char* name, bool registered = true) {
    // An incoming socket is an output of its device, since the events leave the device through it.
    // The system subtype matters: the reset test clears such ports and leaves a "virtual" one
    // alone.
    auto* socket = new PMidiOutput(this, name, PMidiOutput::kSystemSubtype);
    addOutput(socket, registered);
    return socket;
  }
  CmObject* queryParameter(int32_t code, int32_t, const char* name) override {
    // The test for null comes before strcmp, which may not be given a null pointer.
    const bool asked = code == kQueryValueOfName && name && std::strcmp(name, "useSystemTimestamp") == 0;
    return timestamps_ && asked ? option_ : nullptr;
  }
  UValue* option_ = new UValue;

 private:
  bool timestamps_;
};

// Keeps what its input port receives.
class Recorder : public PMidiReceiver {
 public:
  // Stores the bare pointer and takes no reference, so an entry may be used only while the sender
  // still holds the event.
  void receive(void*, PEvent* event) override { events.push_back(event); }
  std::vector<PEvent*> events;
};

// Answers alerts at once with a preset button number, so no test waits for a user, and counts how
// often it was asked.
class AnswerSeam : public FModalSeam {
 public:
  int askAlert(const char*, const char*, const char*, const char*, bool*) override {
    ++asked;
    return answer;
  }
  int answer = 1;
  int asked = 0;
};

// Reads the excluded port IDs from the default pool and not from the device, which shows what was
// really stored. A missing object and an empty list both give an empty vector.
std::vector<std::string> storedExcluded(const char* group) {
  std::vector<std::string> ids;
  auto* stored = static_cast<FAttributes*>(
      FDefaultPool::global().getObject(group, PMergedMidiInput::kExcludedKey, "FAttributes"));
  if (!stored) return ids;
  // The list is read through a position kept in the stored object, so it is rewound before
  // reading.
  stored->resetList(PMergedMidiInput::kPortIDsList);
  CmText id;
  while (stored->nextString(PMergedMidiInput::kPortIDsList, id)) ids.push_back(id.text());
  return ids;
}

// Searches the connections of the first port only; a link recorded just on the other side would
// not be found.
bool connected(PPort* a, PPort* b) {
  for (int32_t i = 0; i < a->countConnections(); ++i)
    if (a->getConnection(i) == b) return true;
  return false;
}

class MergedMidiInputTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Pending changes are delivered while the devices still exist. The second flush, after the
    // releases, handles what the releases themselves have queued.
    flushChanges();
    for (PDevice* d : devices_) d->release();
    flushChanges();
    for (const char* group : {PMergedMidiInput::kName, "MIDI Device", "Synth"})
      FDefaultPool::global().removeGroup(group, 0);
    // The registry outlives each test, so ports left in it would be picked up by the next merged
    // input that activates.
    PPortRegistry& r = PPortRegistry::instance();
    while (r.getCount() > 0) r.unregisterPort(r.getPort(0));
    r.clearSettings();
    // A test installs a seam that is one of its own local variables, so the pointer must not be
    // carried over into the next test.
    FModalSeam::install(nullptr);
  }
  template <class Device>
  Device* keep(Device* device) {
    // Takes over the caller's reference. TearDown releases it, also when a failed ASSERT leaves
    // the test body early.
    devices_.push_back(device);
    return device;
  }
  std::vector<PDevice*> devices_;
};

TEST_F(MergedMidiInputTest, FollowsTheRegistryAndLeavesExcludedSocketsAlone) {
  auto* keys = keep(new SocketDevice("Keys", false));
  PPort* a = keys->addSocket("A");
  PPort* b = keys->addSocket("B");
  auto* merged = keep(new PMergedMidiInput);
  // Excluded before the device is activated, so activation itself has to skip B. Dropping a
  // connection that already exists is tested separately below.
  merged->setExcluded(b, true);
  ASSERT_TRUE(merged->activate());
  PPort* input = merged->getMergedInput();
  struct Step {
    const char* what;
    PPort* port;
    bool connected;
  };
  const Step initial[] = {{"kept", a, true}, {"excluded", b, false}};
  for (const Step& s : initial) EXPECT_EQ(connected(input, s.port), s.connected) << s.what;

  PPort* c = keys->addSocket("C");
  flushChanges();
  EXPECT_TRUE(connected(input, c));
  keys->removeOutput(a);
  flushChanges();
  // A has been removed and B is still excluded, so of the three sockets only C counts.
  EXPECT_EQ(input->countConnections(), 1);
  EXPECT_TRUE(connected(input, c));

  merged->deactivate();
  EXPECT_EQ(input->countConnections(), 0);
  keys->addSocket("D");
  flushChanges();
  EXPECT_EQ(input->countConnections(), 0);  // inactive: no longer following
}

TEST_F(MergedMidiInputTest, ExcludingTwiceKeepsOneEntryAndIncludingReconnects) {
  auto* keys = keep(new SocketDevice("Keys", false));
  PPort* a = keys->addSocket("A");
  auto* merged = keep(new PMergedMidiInput);
  ASSERT_TRUE(merged->activate());
  merged->setExcluded(a, true);
  // The repeated call must find the existing entry; appending blindly would give a count of 2 and
  // store the ID twice.
  merged->setExcluded(a, true);
  EXPECT_EQ(merged->countExcluded(), 1);
  // The stored entry is text built from names, not a pointer or a port number.
  EXPECT_EQ(storedExcluded(PMergedMidiInput::kName), std::vector<std::string>{"I|Keys|A"});
  EXPECT_FALSE(connected(merged->getMergedInput(), a));
  EXPECT_TRUE(merged->isExcluded(a));

  merged->setExcluded(a, false);
  // Including a socket again connects it at once: there is no flush and no new activation in
  // between.
  EXPECT_TRUE(connected(merged->getMergedInput(), a));
  EXPECT_EQ(merged->countExcluded(), 0);
  EXPECT_TRUE(storedExcluded(PMergedMidiInput::kName).empty());
}

TEST_F(MergedMidiInputTest, ExcludedListSurvivesAReactivation) {
  auto* keys = keep(new SocketDevice("Keys", false));
  PPort* a = keys->addSocket("A");
  auto* merged = keep(new PMergedMidiInput);
  merged->setExcluded(a, true);
  // The device has not been activated before this call. If the list were lost on the way, A would
  // turn up connected below.
  ASSERT_TRUE(merged->reactivate());
  EXPECT_TRUE(merged->isExcluded(a));
  EXPECT_FALSE(connected(merged->getMergedInput(), a));
}

TEST_F(MergedMidiInputTest, EventsLeaveThroughTheOutputUnchanged) {
  auto* keys = keep(new SocketDevice("Keys", false));
  PPort* a = keys->addSocket("A");
  auto* merged = keep(new PMergedMidiInput);
  ASSERT_TRUE(merged->activate());
  Recorder recorder;
  // The sink has no owner, so this test holds its reference and must disconnect and release it at
  // the end.
  auto* sink = new PMidiInput(nullptr, "Sink", "virtual", &recorder, nullptr);
  ASSERT_TRUE(merged->getMergedOutput()->connect(sink));
  EXPECT_TRUE(merged->getMergedOutput()->getFlags() & PPort::kRegistered);
  // Only the output side is offered in the registry; the collecting input is kept out of it.
  EXPECT_FALSE(merged->getMergedInput()->getFlags() & PPort::kRegistered);
  auto* event = new PMidiEvent(0x90, 60, 100);
  a->send(event);
  ASSERT_EQ(recorder.events.size(), 1u);
  // Compares addresses, so the very same event has to come through and not an equal copy. This
  // test still holds its reference here, which keeps the recorded pointer valid.
  EXPECT_EQ(recorder.events[0], event);
  event->release();
  sink->disconnectAll();
  sink->release();
}

TEST_F(MergedMidiInputTest, ApplyWithNothingChosenStoresNotConnectedAndKeepsTheInput) {
  auto* keys = keep(new SocketDevice("Keys", false));
  PPort* a = keys->addSocket("A");
  auto* synth = keep(new PMidiDevice("Synth", "Synth"));
  // Both ports are added unregistered, so the sockets of "Keys" remain the only registered ports
  // in this test.
  synth->addInput(new PMidiInput(synth, "In", "virtual", nullptr, nullptr), false);
  synth->addOutput(new PMidiOutput(synth, "Out", "virtual"), false);
  PPort* ownInput = synth->getInput(int32_t(0));
  ASSERT_TRUE(ownInput->connect(a));

  CmObject* view = synth->doCommand(100);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->isKindOf("PMidiSetupView"));
  // Command 100 creates the setup view, while 101 is answered with null.
  EXPECT_EQ(synth->doCommand(101), nullptr);
  auto* setup = static_cast<PMidiSetupView*>(view);
  ASSERT_NE(setup->getInputValue(), nullptr);
  // The value holds a port number and starts at the port the device's input is connected to now.
  EXPECT_EQ(setup->getInputValue()->getValue(), a->getNumber());
  // The user picks "Not Connected", then "Apply".
  setup->getInputValue()->setValueUpdating(PPortValue::kNotConnected, true);
  EXPECT_EQ(setup->getHolderInput()->countConnections(), 0);
  FMessage apply("Apply");
  // The answer is 1 when the message was handled; a view without a device answers 0.
  EXPECT_EQ(setup->notify(apply), 1);
  view->release();

  struct Stored {
    const char* key;
    const char* text;
  } const stored[] = {{PMidiDevice::kInputDeviceKey, "Not Connected"},
                      {PMidiDevice::kInputPortKey, "Not Connected"},
                      {PMidiDevice::kOutputDeviceKey, "Not Connected"},
                      {PMidiDevice::kOutputPortKey, "Not Connected"}};
  // The output side was never touched, yet its two keys must be written as well.
  for (const Stored& s : stored) {
    auto* text = static_cast<CmString*>(FDefaultPool::global().getObject("Synth", s.key, "CmString"));
    ASSERT_NE(text, nullptr) << s.key;
    EXPECT_STREQ(text->text(), s.text) << s.key;
  }
  EXPECT_EQ(synth->lookupPort(true), nullptr);
  // The next activation finds no port and leaves the input as it was.
  ASSERT_TRUE(ownInput->connect(a));
  synth->activate();
  EXPECT_TRUE(connected(ownInput, a));
}

TEST_F(MergedMidiInputTest, ApplyStoresTheChosenPortAndActivationConnectsIt) {
  auto* keys = keep(new SocketDevice("Keys", false));
  // A second socket is present so that B is found by what was chosen and not because it is the
  // only one.
  keys->addSocket("A");
  PPort* b = keys->addSocket("B");
  auto* synth = keep(new PMidiDevice("Synth", "Synth"));
  synth->addInput(new PMidiInput(synth, "In", "virtual", nullptr, nullptr), false);
  UView* view = synth->createSetupView();
  auto* setup = static_cast<PMidiSetupView*>(view);
  EXPECT_EQ(setup->getOutputValue(), nullptr);  // no first output: that side is skipped
  setup->getInputValue()->setValueUpdating(b->getNumber(), true);
  FMessage apply("Apply");
  EXPECT_EQ(setup->notify(apply), 1);
  view->release();
  // The lookup has to lead from the stored choice back to the same port object.
  EXPECT_EQ(synth->lookupPort(true), b);
  // The test never calls activate() itself, so handling "Apply" must already have made the
  // connection.
  EXPECT_TRUE(connected(synth->getInput(int32_t(0)), b));
  synth->deactivate();
  EXPECT_EQ(synth->getInput(int32_t(0))->countConnections(), 0);
}

TEST_F(MergedMidiInputTest, SetupViewWithoutADeviceAnswersNothing) {
  auto* view = new PMidiSetupView(nullptr);
  FMessage apply("Apply");
  EXPECT_EQ(view->notify(apply), 0);
  EXPECT_EQ(view->getInputValue(), nullptr);
  view->release();
}

TEST_F(MergedMidiInputTest, PortSetupViewHasOneCheckBoxPerInterfaceFirstLowest) {
  auto* mme = keep(new SocketDevice("Windows MIDI", true));
  auto* dm = keep(new SocketDevice("DirectMusic", true));
  auto* plain = keep(new SocketDevice("Plain", false));
  mme->addSocket("M1");
  dm->addSocket("D1");
  mme->addSocket("M2");
  plain->addSocket("P1");
  CmArray owners, options;
  PMidiPortSetupDevice::collectTimestampOptions(owners, options);
  // "Windows MIDI" has two sockets but is listed once, and "Plain" is left out because it answers
  // null for the option.
  ASSERT_EQ(owners.getCount(), 2);
  EXPECT_EQ(owners.at(0), mme);
  EXPECT_EQ(owners.at(1), dm);

  auto* device = keep(new PMidiPortSetupDevice);
  CmObject* made = device->doCommand(100);
  ASSERT_NE(made, nullptr);
  auto* view = static_cast<UView*>(made);
  std::vector<UCheckBox*> boxes;
  UMatrixView* matrix = nullptr;
  for (int i = 0; i < view->getSubViewCount(); ++i) {
    UView* sub = view->getSubView(i);
    if (sub->isKindOf("UCheckBox")) boxes.push_back(static_cast<UCheckBox*>(sub));
    if (sub->isKindOf("UMatrixView")) matrix = static_cast<UMatrixView*>(sub);
  }
  ASSERT_EQ(boxes.size(), 2u);
  // The box works on the device's own option object, not on a copy of its value.
  EXPECT_EQ(boxes[0]->getValue(), mme->option_);
  // Vertical positions grow downwards, so the larger top lies lower: the first box is at the
  // bottom, the second above it, and the matrix ends above both.
  EXPECT_GT(boxes[0]->getFrameRect().top, boxes[1]->getFrameRect().top);
  ASSERT_NE(matrix, nullptr);
  EXPECT_LE(matrix->getFrameRect().bottom, boxes[1]->getFrameRect().top);
  EXPECT_TRUE(matrix->getMatrixDef()->isKindOf("PMidiPortMatrixDef"));
  EXPECT_TRUE(matrix->getMatrixDef()->isKindOf("PPortSetupDef"));
  view->release();
}

TEST_F(MergedMidiInputTest, ResetAsksAndClearsOnlySystemMidiPorts) {
  AnswerSeam seam;
  FModalSeam::install(&seam);
  auto* keys = keep(new SocketDevice("Keys", false));
  PPort* socket = keys->addSocket("A");
  auto* other = new PMidiOutput(keys, "Other", "virtual");
  keys->addOutput(other, true);
  socket->setUserName("Piano");
  socket->setHidden(true);
  other->setUserName("Kept");
  auto* device = keep(new PMidiPortSetupDevice);
  struct Case {
    int answer;
    const char* socketName;
    bool hidden;
  } const cases[] = {{2, "Piano", true}, {1, "", false}};
  // The order of the cases matters. Answer 2 must leave the name and the hidden state alone, and
  // answer 1 then clears what is still there; the other way round, nothing would be left to keep.
  for (const Case& c : cases) {
    seam.answer = c.answer;
    EXPECT_TRUE(device->reactivate());
    // The text of an empty name may be a null pointer, which EXPECT_STREQ would not treat as equal
    // to "".
    EXPECT_STREQ(socket->getUserName().text() ? socket->getUserName().text() : "", c.socketName);
    EXPECT_EQ(socket->isHidden(), c.hidden);
    EXPECT_STREQ(other->getUserName().text(), "Kept");
  }
  EXPECT_EQ(seam.asked, 2);
}

TEST_F(MergedMidiInputTest, PortNodesAnswerChannelNodesAndThemselves) {
  auto* midi = keep(new PMidiInterface("MIDI", "MIDI"));
  auto* socket = new PMidiInSocket(midi, "Port");
  ASSERT_TRUE(midi->addOutput(socket, false));
  // Channels are counted from 0 here and from 1 in the node names, so 9 gives "Channel 10". Both
  // -1 and 16 lie outside 0 to 15 and give the node of the port itself.
  PDeviceNode* channel = midi->findPortNode(socket, 9);
  ASSERT_NE(channel, nullptr);
  EXPECT_STREQ(channel->getID().text(), "Channel 10");
  PDeviceNode* node = midi->findPortNode(socket, -1);
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->getID().text(), "Port");
  EXPECT_EQ(midi->findPortNode(socket, 16), node);
}

}  // namespace merged_midi_input_test
