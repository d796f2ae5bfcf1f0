/*
 * Converts device nodes to and from attribute sets, binary records and snapshots. A snapshot holds
 * two parallel lists, tags and normalized values, plus one nested set for each saved child.
 * Children are saved and restored through their own snapshot methods, which come back here through
 * the installed formats object, so the recursion covers the whole subtree. The object has no state
 * of its own; the node and the store are passed in. Lists in an attribute set are read with a
 * moving position, which has to be reset before reading.
 */
#include "framework/devices/DeviceSnapshot.h"

#include <cmath>

#include "framework/base/Arrays.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Text.h"
#include "framework/base/Uid.h"
#include "framework/io/Attributes.h"
#include "framework/views/Controller.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_CLASS(ParameterTagState, CmObject, 0);

namespace device_snapshot {

constexpr const char* kDisplayNameKey = "DeviceNode Name";
// loadAttributes falls back to this key when the display name key is absent.
constexpr const char* kOldNameKey = "Name";
constexpr const char* kClassNameKey = "ClassName";
constexpr const char* kSelectedPresetKey = "Selected Preset";
constexpr const char* kNodeFlagsKey = "NodeFlags";
constexpr const char* kClassIDCountKey = "NumberClassIDs";
constexpr const char* kClassIDsKey = "ClassIDs";

// Without a controller the answer is true, so restored values are then announced in the ordinary
// way.
bool onMainThread() {
  UController* controller = UController::get();
  return controller ? controller->isMainThread() : true;
}

// The index counts all children, including those that are not device nodes; such a child answers
// null, as does an index out of range.
PDeviceNode* deviceChildAt(PDeviceNode& node, int32_t index) {
  if (index < 0 || index >= node.childCount()) return nullptr;
  return dynamic_cast<PDeviceNode*>(node.childAt(index));
}

// Takes the first device child with this ID, so a later one with the same ID is not found by name.
PDeviceNode* deviceChildNamed(PDeviceNode& node, const CmText& name) {
  for (int i = 0; i < node.childCount(); ++i) {
    auto* child = dynamic_cast<PDeviceNode*>(node.childAt(i));
    if (child && child->getID().equalsText(name.text())) return child;
  }
  return nullptr;
}

// Accepts null, which lets restoreChild pass on the result of a failed lookup.
bool hasClassName(const PDeviceNode* node, const CmText& className) {
  return node && node->getNodeClassName().equalsText(className.text());
}

// (maximum - minimum) * position truncated, plus minimum; position is within 0 to 1.
int32_t valueAtPosition(const UValue& value, double position) {
  // Doubles keep a range such as the full 32-bit one from overflowing. For -5 to 5 at 0.25 the
  // product 2.5 is cut to 2 and the result is -3; cutting after the addition would give -2.
  const double range = double(value.getMax()) - double(value.getMin());
  return int32_t(int64_t(range * position) + value.getMin());
}

}  // namespace device_snapshot

PDeviceNodePersistence& PDeviceNodePersistence::instance() {
  static PDeviceNodePersistence formats;
  return formats;
}

void PDeviceNodePersistence::install() { PDeviceNodeFormats::install(&instance()); }

// ---- snapshots

bool PDeviceNodePersistence::saveParameters(PDeviceNode& node, FAttributes& attributes,
                                            PSnapshotFilter* filter) {
  // When the filter names tag states, they replace the walk over all parameters. No filter, or a
  // count of 0, leads to the full walk below.
  if (filter && filter->countTagStates(node) > 0) {
    CmArray entries;
    // The array owns the collected entries, so they are released on each way out of this block.
    entries.setOwnership(CmContainer::kOwning);
    filter->collectTagStates(node, entries);
    for (int i = 0; i < entries.getCount(); ++i) {
      CmObject* entry = entries.at(i);
      if (!entry || !entry->isKindOf("ParameterTagState")) continue;
      auto* state = static_cast<ParameterTagState*>(entry);
      // An entry with its own value wins, otherwise the parameter's current position is taken, and
      // 0.0 stays if the node has no such parameter.
      double value = 0.0;
      if (state->hasValue()) {
        value = state->getValue();
      } else if (UValue* parameter = node.getParameter(state->getTag())) {
        value = parameter->getNormalized();
      }
      // Tag and value must be appended as a pair, since restoreParameters matches them by position
      // in the two lists.
      if (!attributes.appendInt(kParameterTags, state->getTag()) ||
          !attributes.appendFloat(kParameterValues, value))
        return false;
    }
    return true;
  }
  IDeviceNode* access = node.getNodeAccess();
  const int32_t count = access->countParameters();
  for (int32_t index = 0; index < count; ++index) {
    const int32_t tag = access->getParameterTag(index);
    // A negative tag fails the whole save, while a valid tag without a value object is just
    // skipped.
    if (tag < 0) return false;
    UValue* parameter = node.getParameter(tag);
    if (!parameter) continue;
    if (!attributes.appendInt(kParameterTags, tag) ||
        !attributes.appendFloat(kParameterValues, parameter->getNormalized()))
      return false;
  }
  return true;
}

bool PDeviceNodePersistence::saveChildren(PDeviceNode& node, FAttributes& attributes,
                                          CmObject* filter) {
  for (int i = 0; i < node.childCount(); ++i) {
    PDeviceNode* child = device_snapshot::deviceChildAt(node, i);
    if (!child) continue;
    // Until appendAttributes receives this set, each exit has to release it.
    auto* set = new FAttributes;
    const bool named = set->setString(kSubNodeName, child->getID()) &&
                       set->setInt(kSubNodeIndex, i) &&
                       set->setString(kSubNodeClass, child->getNodeClassName());
    if (!named) {
      set->release();
      return false;
    }
    // A child that reports false is left out and its siblings are still saved. The index stored
    // above stays the child's real position, so gaps do no harm to the matching.
    if (!child->saveSnapshot(*set, filter)) {
      set->release();
      continue;
    }
    if (!attributes.appendAttributes(kSubSnapshots, set)) return false;
  }
  return true;
}

bool PDeviceNodePersistence::saveSnapshot(PDeviceNode& node, FAttributes& attributes,
                                          CmObject* filter) {
  // A filter of another kind, or null, gives null here and means no restriction. The original
  // pointer is still handed down to the children.
  auto* questions = dynamic_cast<PSnapshotFilter*>(filter);
  // The set may already hold tags, so the count is compared before and after instead of being
  // tested against zero.
  const int32_t tagsBefore = attributes.getListCount(kParameterTags);
  if (!questions || questions->wantsParameters(node)) {
    if (!saveParameters(node, attributes, questions)) return false;
  }
  const bool wroteParameters = attributes.getListCount(kParameterTags) > tagsBefore;
  // One device child is enough for a true result, even when that child's own snapshot was left
  // out.
  bool hasChildren = false;
  for (int i = 0; i < node.childCount() && !hasChildren; ++i)
    hasChildren = device_snapshot::deviceChildAt(node, i) != nullptr;
  if (!saveChildren(node, attributes, filter)) return false;
  return wroteParameters || hasChildren;
}

bool PDeviceNodePersistence::restoreParameters(PDeviceNode& node, FAttributes& attributes) {
  attributes.resetList(kParameterTags);
  attributes.resetList(kParameterValues);
  const bool deferred = !device_snapshot::onMainThread();
  for (;;) {
    int64_t tag = 0;
    double position = 0.0;
    // Both lists advance in step, and reading ends as soon as either has no more entries.
    if (!attributes.nextInt64(kParameterTags, tag) ||
        !attributes.nextFloat(kParameterValues, position))
      break;
    // The range is tested before the tag is narrowed to 32 bits. Written as a negated test, the
    // position check also refuses NaN, for which every comparison is false.
    if (tag < 0 || tag > INT32_MAX || !(position >= 0.0 && position <= 1.0)) return false;
    UValue* parameter = node.getParameter(int32_t(tag));
    if (!parameter) return false;
    // Off the main thread the dependents hear of the change later, on the main thread.
    const bool wasImmediate = (parameter->getFlags() & UValue::kImmediate) != 0;
    if (deferred) parameter->setImmediate(false);
    parameter->setValue(device_snapshot::valueAtPosition(*parameter, position));
    // Puts back the flag as it was, so a value that was not immediate before does not become so.
    if (deferred) parameter->setImmediate(wasImmediate);
  }
  attributes.resetList(kParameterTags);
  attributes.resetList(kParameterValues);
  return true;
}

bool PDeviceNodePersistence::restoreChild(PDeviceNode& node, FAttributes& set) {
  CmText name;
  CmText className;
  int32_t index = -1;
  const bool hasName = set.getString(kSubNodeName, name);
  const bool hasIndex = set.get(kSubNodeIndex, index);
  const bool hasClass = set.getString(kSubNodeClass, className);
  PDeviceNode* byIndex = hasIndex ? device_snapshot::deviceChildAt(node, index) : nullptr;
  PDeviceNode* byName = hasName ? device_snapshot::deviceChildNamed(node, name) : nullptr;
  PDeviceNode* target = nullptr;
  // The class must match in each case. Index and name together are preferred, then the name, then
  // the index. A child saved at index 2 that now sits at 3 is still found by its name, and a
  // renamed one by its index.
  if (hasClass) {
    if (byIndex && byIndex == byName && device_snapshot::hasClassName(byIndex, className))
      target = byIndex;
    else if (device_snapshot::hasClassName(byName, className))
      target = byName;
    else if (device_snapshot::hasClassName(byIndex, className))
      target = byIndex;
  }
  return target && target->restoreSnapshot(set);
}

bool PDeviceNodePersistence::restoreSnapshot(PDeviceNode& node, FAttributes& attributes) {
  // Parameters come first, and a failure there leaves the children untouched. A failing child
  // further down does not stop the ones after it.
  if (!restoreParameters(node, attributes)) return false;
  bool restored = true;
  bool lastComplete = true;
  attributes.resetList(kSubSnapshots);
  while (FAttributes* set = attributes.nextAttributes(kSubSnapshots)) {
    lastComplete = set->contains(kSubNodeName) && set->contains(kSubNodeIndex) &&
                   set->contains(kSubNodeClass);
    if (!restoreChild(node, *set)) restored = false;
    // nextAttributes hands over a reference, which ends here once the child has been restored.
    set->release();
  }
  return restored && lastComplete;
}

// ---- attribute sets

bool PDeviceNodePersistence::replacePresetChoice(PDeviceNode& node, int32_t index) {
  PPresetBank* bank = node.getPresetBank(0);
  PDevicePresetLink* link = PDevicePresetLink::get();
  if (!bank || !link) return false;
  UValue* choice = link->createPresetChoice(node, *bank, index);
  if (!choice) return false;
  // The new choice arrives with one reference. adopt takes it over and setPresetChoice keeps it
  // while letting go of the old choice.
  node.setPresetChoice(CmRef<UValue>::adopt(choice));
  return true;
}

bool PDeviceNodePersistence::saveAttributes(PDeviceNode& node, FAttributeStore& attributes) {
  auto* set = dynamic_cast<FAttributes*>(&attributes);
  if (!set) return false;
  const UStringValue* display = node.getDisplayName();
  const char* shown = display ? display->getString().text() : "";
  // The base method is named explicitly because the node's own storeState leads back to this
  // method and would recurse without end.
  bool saved = set->setString(device_snapshot::kDisplayNameKey, shown) &&
               set->setString(device_snapshot::kClassNameKey, node.getNodeClassName()) &&
               node.FNode::storeState(attributes);
  // getPresetChoice() would create a missing choice; saving writes an index only when one already
  // exists.
  if (UValue* choice = node.peekPresetChoice())
    saved = saved && set->setInt(device_snapshot::kSelectedPresetKey, choice->getValue());
  saved = saved && set->setInt(device_snapshot::kNodeFlagsKey, node.getNodeFlags());
  const int32_t count = node.countClassIDs();
  saved = saved && set->setInt(device_snapshot::kClassIDCountKey, count);
  for (int32_t i = 0; saved && i < count; ++i) {
    const CmUID* id = node.getClassID(i);
    if (!id || !id->isKindOf("CmUID")) return false;
    char digits[FUID::kStringSize];
    id->id().toString(digits);
    saved = set->appendString(device_snapshot::kClassIDsKey, digits);
  }
  return saved;
}

bool PDeviceNodePersistence::loadAttributes(PDeviceNode& node, FAttributeStore& attributes) {
  auto* set = dynamic_cast<FAttributes*>(&attributes);
  if (!set) return false;
  bool loaded = true;
  int32_t selected = 0;
  // The preset needs a bank to choose from. Its outcome does not affect the result of loading.
  if (set->get(device_snapshot::kSelectedPresetKey, selected) && node.getPresetBank(0))
    replacePresetChoice(node, selected);
  CmText display;
  if (set->getString(device_snapshot::kDisplayNameKey, display) ||
      set->getString(device_snapshot::kOldNameKey, display))
    node.setDisplayName(display.text());
  else
    loaded = false;
  CmText className;
  if (set->getString(device_snapshot::kClassNameKey, className))
    node.setNodeClassName(className.text());
  if (!node.FNode::restoreState(attributes)) loaded = false;
  // A node still without an ID after the base part takes its display name as the ID.
  if (node.getID().isEmpty()) {
    const UStringValue* shown = node.getDisplayName();
    if (shown) node.setID(shown->getString().text());
  }
  int64_t flags = 0;
  set->getInt64(device_snapshot::kNodeFlagsKey, flags);
  node.setNodeFlags(uint32_t(flags));
  int32_t count = 0;
  // The ids a node already has are replaced only when a count was stored. A short list or
  // unreadable text ends the loop and keeps those read so far.
  if (set->get(device_snapshot::kClassIDCountKey, count)) {
    node.clearClassIDs();
    set->resetList(device_snapshot::kClassIDsKey);
    for (int32_t i = 0; i < count; ++i) {
      CmText digits;
      FUID id;
      if (!set->nextString(device_snapshot::kClassIDsKey, digits) ||
          !id.fromString(digits.text())) {
        loaded = false;
        break;
      }
      node.appendClassID(id);
    }
  }
  return loaded;
}

// ---- binary records

bool PDeviceNodePersistence::writeBinary(PDeviceNode& node, FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  const UStringValue* display = node.getDisplayName();
  // The reader expects this order. With preset 3 the record is the name, 2, 1 and then 3 as a
  // 32-bit number; without a choice it is the name, 2 and 0.
  const bool named = stream->writeString(display ? display->getString().text() : "");
  stream->writeInt8(kBinaryVersion);
  UValue* choice = node.peekPresetChoice();
  stream->writeUInt8(choice ? 1 : 0);
  if (choice) stream->writeInt32(choice->getValue());
  // Writes whose own results are not looked at are covered by the archive status.
  return named && archive.getStatus() == 0;
}

bool PDeviceNodePersistence::readBinary(PDeviceNode& node, FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  CmText name;
  if (!stream->readString(name)) return false;
  node.setDisplayName(name.text());
  int8_t version = 0;
  if (!stream->readInt8(version)) return false;
  // 128 to 255 end the record after the name.
  if (version < 0) return true;
  if (version == 1) {
    // An embedded object of the old form, read and dropped.
    if (CmObject* old = archive.readObject(nullptr)) old->release();
    return archive.getStatus() == 0;
  }
  uint8_t hasPreset = 0;
  if (!stream->readUInt8(hasPreset)) return false;
  // In a version 0 record a preset byte above 1 is an error; in later versions it counts as no
  // preset.
  if (version == 0 && hasPreset > 1) return false;
  if (hasPreset != 1) {
    node.setPresetChoice(nullptr);
    return true;
  }
  int32_t index = 0;
  if (!stream->readInt32(index)) return false;
  // The record fails if the node has no bank or no preset link is installed, even though the name
  // has been applied by then.
  return replacePresetChoice(node, index);
}
