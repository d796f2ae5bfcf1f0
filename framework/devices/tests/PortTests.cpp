/*
 * Checks ports on their own, without the registry: links kept equal on both sides, IDs and
 * settings, the binary form, cancel requests and sending from a second thread. Small port classes
 * count what arrives or refuse a link, and a device class lists its ports for the cancel test.
 * Ports and owners live on the stack, so a thread that uses them has to be joined before its test
 * returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/devices/Event.h"
#include "framework/devices/Port.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"

namespace port_test {

// A port owner that says it is a device, whose lists the test fills by hand. getPort() doesn't
// check the index, so it must be below countPorts().
class Device : public CmObject, public PPortOwner {
 public:
  explicit Device(const char* name) : name_(name) {}
  bool getOwnerName(CmString& name) const override {
    name.getText() = name_;
    return true;
  }
  bool isPortDevice() const override { return true; }
  int32_t countPorts(bool outputKind) const override {
    return int32_t(outputKind ? outputs.size() : inputs.size());
  }
  PPort* getPort(bool outputKind, int32_t index) const override {
    return outputKind ? outputs[size_t(index)] : inputs[size_t(index)];
  }
  std::vector<PPort*> inputs, outputs;

 private:
  const char* name_;
};

// Counts what it receives and cancel requests.
class Sink : public PMultiInput {
 public:
  using PMultiInput::PMultiInput;
  bool receive(PEvent*) override {
    received.fetch_add(1);
    return true;
  }
  // Counts first, then lets the base class pass the request on, so the sink behaves like an
  // ordinary input.
  void cancel(CmObject* source) override {
    ++cancels;
    PMultiInput::cancel(source);
  }
  // Atomic because the sending thread raises it while the test thread reads it; cancels is touched
  // by one thread only.
  std::atomic<int> received{0};
  int cancels = 0;
};

// Refuses every connection.
class Refusing : public PInput {
 public:
  using PInput::PInput;
  bool addConnection(PPort*) override { return false; }
};

// An archive that neither reads nor writes objects, enough for a port, whose record here holds
// just strings and numbers.
class BareArchive : public FObjectArchive {
 public:
  BareArchive(FBinaryIO& stream, bool writing) : FObjectArchive(&stream, writing) {}
  CmObject* readObject(const char*, bool) override { return nullptr; }
  bool writeObject(CmObject*, bool) override { return false; }
};

TEST(Port, ConnectionsAreSymmetric) {
  POutput single(nullptr, "out");
  PMultiInput a(nullptr, "a"), b(nullptr, "b");
  ASSERT_TRUE(single.connect(&a));
  EXPECT_FALSE(single.connect(&a)) << "twice";
  EXPECT_EQ(single.countConnections(), 1);
  EXPECT_EQ(a.countConnections(), 1);
  ASSERT_TRUE(single.connect(&b));
  EXPECT_EQ(single.countConnections(), 1) << "a single port drops its old peer";
  EXPECT_EQ(single.getConnection(0), &b);
  EXPECT_EQ(a.countConnections(), 0) << "on both sides";
  EXPECT_EQ(b.getConnection(0), &single);

  PMultiOutput multi(nullptr, "m");
  multi.connect(&a), multi.connect(&b);
  EXPECT_EQ(multi.countConnections(), 2);
  EXPECT_TRUE(multi.disconnect(&a));
  EXPECT_FALSE(multi.disconnect(&a));
  EXPECT_EQ(a.countConnections(), 0);
  multi.disconnectAll();
  EXPECT_EQ(multi.countConnections(), 0);
  EXPECT_EQ(b.countConnections(), 1) << "only its link to single is left";

  Refusing refusing(nullptr, "r");
  // The refusal comes from the other side, and connect() must then leave no half link on this one.
  EXPECT_FALSE(multi.connect(&refusing));
  EXPECT_EQ(multi.countConnections(), 0);
  EXPECT_EQ(multi.send(nullptr), 0);
}

TEST(Port, IDsAndSettings) {
  Device device("Synth");
  PMultiOutput out(&device, "Out 1");
  PMultiInput in(&device, "In 1");
  CmString id;
  ASSERT_TRUE(out.getID(id));
  EXPECT_STREQ(id.text(), "I|Synth|Out 1");
  ASSERT_TRUE(in.getID(id));
  EXPECT_STREQ(id.text(), "O|Synth|In 1");
  POutput orphan(nullptr, "x");
  EXPECT_FALSE(orphan.getID(id));
  EXPECT_STREQ(id.text() ? id.text() : "", "");
  CmString dev, name;
  // The first and the last bar are the limits, so a device name may itself hold bars: "I|a|b|c"
  // gives "a|b" and "c".
  ASSERT_TRUE(PPort::splitID("I|a|b|c", dev, name));
  EXPECT_STREQ(dev.text(), "a|b");
  EXPECT_STREQ(name.text(), "c");
  EXPECT_FALSE(PPort::isValidID("X|a|b"));

  // Static, so that the hook, a lambda without captures, can reach it. Hint 101 (user name) counts
  // in reports[0] and 102 (visibility) in reports[1]; setting the same value twice must report
  // once.
  static int reports[2];
  reports[0] = reports[1] = 0;
  PPort::setRegistryHook([](PPort*, int32_t hint) { ++reports[hint - 101]; });
  out.setUserName("Lead");
  out.setUserName("Lead");
  out.getInterface()->setVisible(false);
  out.getInterface()->setVisible(false);
  EXPECT_EQ(reports[0], 1);
  EXPECT_EQ(reports[1], 1);
  PPort::setRegistryHook(nullptr);
  EXPECT_STREQ(out.getInterface()->getDisplayName(), "Lead");
  EXPECT_STREQ(out.getInterface()->getDeviceName(), "Synth");

  FAttributes saved;
  out.saveSettings(saved);
  POutput back(&device, "Out 1");
  back.loadSettings(saved);
  EXPECT_STREQ(back.getUserName().text(), "Lead");
  EXPECT_TRUE(back.isHidden());

  FAttributes plain;
  // -1 doesn't count as hidden. The set has no user name either, and loading it must clear the
  // "Lead" taken from the earlier set.
  plain.setInt("Hidden", -1);
  POutput same(nullptr, "n");
  same.setUserName("n");
  FAttributes written;
  same.saveSettings(written);
  // id serves merely as a place for the text here.
  EXPECT_FALSE(written.getString("UserName", id.getText())) << "equal to the name";
  back.loadSettings(plain);
  EXPECT_FALSE(back.isHidden());
  EXPECT_EQ(back.getUserName().getText().compare(""), 0);
}

TEST(Port, BinaryFormKeepsOnlyTheName) {
  PMultiOutput out(nullptr, "ab");
  PMultiInput p1(nullptr, "1"), p2(nullptr, "2"), p3(nullptr, "3");
  out.connect(&p1), out.connect(&p2), out.connect(&p3);
  FMemoryStream stream;
  BareArchive writer(stream, true);
  ASSERT_TRUE(out.writeBinary(writer));
  // "ab" (4 + 3), 0, 3, six empty strings (5 each).
  EXPECT_EQ(stream.getSize(), 7 + 4 + 4 + 6 * 5);
  stream.seek(0, FBinaryIO::seekFromStart);
  PMultiOutput back;
  BareArchive reader(stream, false);
  ASSERT_TRUE(back.readBinary(reader));
  EXPECT_STREQ(back.getName().text(), "ab");
  EXPECT_EQ(back.countConnections(), 0);
}

TEST(Port, CancelCrossesDevicesAndStopsAtCycles) {
  Device device("D");
  PMultiInput in(&device, "in");
  PMultiOutput out(&device, "out");
  // The lists must be filled before cancel(), which finds a device's ports through its owner.
  // downstream is linked to out alone, so a request from in can reach it just by way of out.
  device.inputs.push_back(&in);
  device.outputs.push_back(&out);
  Sink downstream(&device, "sink");
  out.connect(&downstream);
  // A loop: the device's output feeds its own input.
  out.connect(&in);
  in.cancel(nullptr);  // would recurse for ever without the guard
  EXPECT_GE(downstream.cancels, 1);
  in.setFlags(in.getFlags() | PPort::kDeviceSocket);
  // Reset, because the first request has already counted here.
  downstream.cancels = 0;
  in.cancel(nullptr);
  EXPECT_EQ(downstream.cancels, 0) << "a device socket passes nothing";
}

TEST(Port, SendFromAnotherThreadWhileConnectionsChange) {
  PMultiOutput source(nullptr, "src");
  Sink sinks[4] = {Sink(nullptr, "a"), Sink(nullptr, "b"), Sink(nullptr, "c"), Sink(nullptr, "d")};
  // This link stays for the whole test, so the sender has a receiver while the others come and go.
  sinks[0].connect(&source);
  std::atomic<bool> stop{false};
  std::atomic<int> sends{0};
  std::thread sender([&] {
    PEvent event;
    while (!stop.load()) {
      source.send(&event);
      sends.fetch_add(1);
    }
  });
  for (int round = 0; round < 2000; ++round) {
    // Rounds 0, 1, 2 use sinks 1, 2, 3 and round 3 starts again with sink 1; sink 0 is never
    // touched.
    Sink& s = sinks[1 + round % 3];
    source.connect(&s);
    source.disconnect(&s);
  }
  // Let the sender finish at least one pass after the last change.
  const int seen = sends.load();
  while (sends.load() < seen + 2) std::this_thread::yield();
  stop.store(true);
  // The thread holds references to this function's locals, so it must end before they do.
  sender.join();
  EXPECT_EQ(source.countConnections(), 1);
  EXPECT_GT(sinks[0].received.load(), 0);
}

}  // namespace port_test
