/*
 * Builds one valid record of each persistence kind and reads such records back, for tests that
 * mutate the bytes in between. Writing goes from a small tree of parameter nodes or a preset bank
 * through a binary archive into a byte vector; reading takes the reverse path into fresh objects
 * and reports whether they accepted the data. readMutatedRecord() joins both halves and derives
 * its choices from a single seed.
 */
#include "PersistRecords.h"

#include <cstring>
#include <random>

#include "../../io/tests/Mutator.h"

#include "framework/devices/DeviceSnapshot.h"
#include "framework/devices/HostPresets.h"
#include "framework/devices/Registration.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"

namespace persist_records {

// Creates the values with consecutive tags from kFirstTag, so a tag minus kFirstTag is the index
// into values_. The node holds one reference to each value and drops it in the destructor.
ParamNode::ParamNode(const char* name, int parameters) : PDeviceNode(name, name, nullptr) {
  for (int i = 0; i < parameters; ++i) {
    auto* value = new UIntValue(0, 100);
    value->setTag(kFirstTag + i);
    values_.push_back(value);
  }
}

ParamNode::~ParamNode() {
  for (UIntValue* value : values_) value->release();
}

CmObject* ParamNode::queryParameter(int32_t code, int32_t tag, const char*) {
  const int32_t slot = tag - kFirstTag;
  const bool known = slot >= 0 && slot < int32_t(values_.size());
  // The value is lent without an added reference; an unknown code or tag gives null.
  return code == kQueryValueOfTag && known ? values_[size_t(slot)] : nullptr;
}

int32_t ParamNode::queryParameterNumber(int32_t code, int32_t indexOrTag) {
  const int32_t count = int32_t(values_.size());
  switch (code) {
    case kQueryCount:
      return count;
    case kQueryTagOfIndex:
      // Setting brokenFrom makes the node claim its full count but fail on tags from that index
      // on. With 3 parameters and brokenFrom 1, index 0 still has a tag while 1 and 2 give -1.
      if (brokenFrom >= 0 && indexOrTag >= brokenFrom) return -1;
      return indexOrTag >= 0 && indexOrTag < count ? kFirstTag + indexOrTag : -1;
    case kQueryTest:
      return indexOrTag >= kFirstTag && indexOrTag - kFirstTag < count ? 1 : 0;
    default:
      return 0;
  }
}

// Installs itself for its own lifetime and puts the earlier link back afterwards, so nested links
// must end in reverse order.
TestPresetLink::TestPresetLink() : previous_(PDevicePresetLink::get()) {
  PDevicePresetLink::install(this);
}

TestPresetLink::~TestPresetLink() { PDevicePresetLink::install(previous_); }

UValue* TestPresetLink::createPresetChoice(PDeviceNode&, PPresetBank&, int32_t index) {
  auto* choice = new UIntValue(-1, 100000);
  // Notification is off while the index is set, so creating the choice does not look like a user
  // picking a preset.
  choice->setNotifying(false);
  choice->setValue(index);
  choice->setNotifying(true);
  return choice;
}

void prepare() {
  registerFrameworkDevices();
  PDeviceNodePersistence::install();
}

// The reader builds the same tree as the writer, so names and tags in a stored record find their
// counterparts. Releasing the root is all that callers do to free it.
ParamNode* makeTree() {
  auto* root = new ParamNode("Root", 3);
  auto* a = new ParamNode("A", 2);
  auto* b = new ParamNode("B", 1);
  auto* c = new ParamNode("C", 1);
  b->addChild(c);
  root->addChild(a);
  root->addChild(b);
  root->value(0).setValue(25);
  root->value(2).setValue(100);
  a->value(1).setValue(50);
  c->value(0).setValue(10);
  return root;
}

std::vector<uint8_t> archived(CmObject* object) {
  FMemoryStream stream;
  {
    FBinaryArchive archive(&stream, true);
    archive.writeObject(object, true);
  }
  return std::vector<uint8_t>(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

CmObject* unarchived(const std::vector<uint8_t>& bytes, const char* className) {
  std::vector<uint8_t> copy(bytes);
  // An empty vector has no data to point a stream at, so it counts as no object.
  if (copy.empty()) return nullptr;
  FMemoryStream stream(copy.data(), int32_t(copy.size()));
  FBinaryArchive archive(&stream, false);
  return archive.readObject(className, true);
}

std::vector<uint8_t> sampleRecord(Kind kind) {
  prepare();
  std::vector<uint8_t> bytes;
  switch (kind) {
    case kNodeRecord: {
      TestPresetLink link;
      ParamNode node("Keys", 0);
      PHostPresets bank;
      node.bank = &bank;
      node.getPresetChoice()->setValue(7);
      FMemoryStream stream;
      {
        FBinaryArchive archive(&stream, true);
        node.writeBinary(archive);
      }
      bytes.assign(stream.getBuffer(), stream.getBuffer() + stream.getSize());
      // Drops the choice while the bank and the link are still alive, since both end with this
      // block.
      node.setPresetChoice(nullptr);
      break;
    }
    case kBankRecord: {
      PHostPresets bank;
      bank.setBankName("Kits");
      bank.setStorageType(3);
      FMemoryStream stream;
      {
        FBinaryArchive archive(&stream, true);
        bank.writeBinary(archive);
      }
      bytes.assign(stream.getBuffer(), stream.getBuffer() + stream.getSize());
      break;
    }
    case kNodeAttributes: {
      ParamNode* root = makeTree();
      auto* set = new FAttributes;
      root->storeState(*set);
      // The state is turned into its archived form before the set itself is written.
      set->archiveObjects();
      bytes = archived(set);
      set->release();
      root->release();
      break;
    }
    case kSnapshot: {
      ParamNode* root = makeTree();
      auto* set = new FAttributes;
      root->saveSnapshot(*set, nullptr);
      bytes = archived(set);
      set->release();
      root->release();
      break;
    }
    default:
      break;
  }
  return bytes;
}

bool readRecord(Kind kind, const uint8_t* data, size_t size) {
  prepare();
  std::vector<uint8_t> bytes(data, data + size);
  // The stream takes a signed 32-bit size, so anything larger is refused before the cast could
  // wrap.
  if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return false;
  bool accepted = false;
  switch (kind) {
    case kNodeRecord: {
      TestPresetLink link;
      PHostPresets bank;
      ParamNode node("Keys", 0);
      node.bank = &bank;
      FMemoryStream stream(bytes.data(), int32_t(bytes.size()));
      FBinaryArchive archive(&stream, false);
      accepted = node.readBinary(archive);
      node.setPresetChoice(nullptr);
      break;
    }
    case kBankRecord: {
      FMemoryStream stream(bytes.data(), int32_t(bytes.size()));
      FBinaryArchive archive(&stream, false);
      PHostPresets bank;
      accepted = bank.readBinary(archive);
      // Runs even when reading failed, so counting must also cope with a bank that was only partly
      // filled.
      bank.getTotalCount();
      break;
    }
    case kNodeAttributes:
    case kSnapshot: {
      CmObject* object = unarchived(bytes, "FAttributes");
      if (!object) break;
      ParamNode* root = makeTree();
      auto* set = static_cast<FAttributes*>(object);
      accepted = kind == kSnapshot ? root->restoreSnapshot(*set) : root->restoreState(*set);
      // The object came from the archive with a reference that belongs to this function, so it is
      // released whether or not the tree accepted it.
      object->release();
      root->release();
      break;
    }
    default:
      break;
  }
  return accepted;
}

bool readMutatedRecord(uint32_t seed, Kind* kind, std::vector<uint8_t>* data) {
  // Samples are built once and kept. Building one draws nothing from the generator, so a seed
  // gives the same mutation whether the sample was cached or not.
  static std::vector<uint8_t> samples[kKindCount];
  std::mt19937 random(seed);
  const auto chosen = Kind(random() % kKindCount);
  if (samples[chosen].empty()) samples[chosen] = sampleRecord(chosen);
  const std::vector<uint8_t> bytes = robustness::mutate(samples[chosen], random);
  // Both results are filled in before reading, so the caller learns what was tried even when the
  // record is refused.
  if (kind) *kind = chosen;
  if (data) *data = bytes;
  return !bytes.empty() && readRecord(chosen, bytes.data(), bytes.size());
}

}  // namespace persist_records
