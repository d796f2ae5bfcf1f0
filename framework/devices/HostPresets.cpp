/*
 * Shows pooled preset lists as a tree of banks and moves device-node snapshots in and out of them.
 * The base bank numbers the presets of a whole tree with flat indexes, which a node's preset
 * choice holds. The host bank finds its list in the pool by bank ID, mirrors the sub-lists as
 * child banks and stores, applies or compares attribute sets. Only a top bank looks its list up;
 * child banks receive theirs on construction. Saved state consists of name, storage type and ID,
 * from which list and children are rebuilt.
 */
#include "framework/devices/HostPresets.h"

#include <cstring>

#include "framework/base/Container.h"
#include "framework/base/MetaClass.h"
#include "framework/devices/DeviceTree.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/Presets.h"

CM_REGISTER_CLASS(FAttribPreset, FAttributes, 0);
CM_REGISTER_ABSTRACT(PPresetBank, FNode, 0);
CM_REGISTER_CLASS(PHostPresets, PPresetBank, 0);

namespace host_presets {

constexpr const char* kBankNameKey = "Bank Name";
constexpr const char* kStorageTypeKey = "Storage Type";
constexpr const char* kBankIDKey = "Bank ID";
// Versions of the binary record above this are refused.
constexpr uint32_t kMaxBinaryVersion = 100;

// The object's record in a binary object archive; false when the write failed.
bool writeRecord(CmObject* object, FMemoryStream& stream) {
  // Passing true opens the archive for writing. The status is checked as well as the result, so a
  // stream error also counts as failure.
  FBinaryArchive archive(&stream, true);
  return archive.writeObject(object, false) && archive.getStatus() == 0;
}

bool sameBytes(const FMemoryStream& a, const FMemoryStream& b) {
  // The size test comes first so that memcmp never reads past the shorter buffer, and it is
  // skipped for two empty streams because memcmp must not be given null pointers even for zero
  // bytes.
  return a.getSize() == b.getSize() &&
         (a.getSize() == 0 || std::memcmp(a.getBuffer(), b.getBuffer(), size_t(a.getSize())) == 0);
}

}  // namespace host_presets

// ---- FAttribPreset

FAttribPreset::~FAttribPreset() { changed(UValue::kHintDestroyed); }

CmObject* FAttribPreset::clone() const {
  auto* copy = new FAttribPreset;
  copy->getTable().copyFrom(getTable());
  return copy;
}

// ---- PPresetBank

PPresetBank::PPresetBank(const char* name, PPresetBank* parent) : FNode(name, parent) {}

PPresetBank::~PPresetBank() { changed(UValue::kHintDestroyed); }

bool PPresetBank::renameBank(const char* name) {
  if (canRenameBank()) setBankName(name);
  return true;
}

bool PPresetBank::selectPreset(int32_t index, PDeviceNode* node) {
  if (index < 0 || !node) return true;
  UValue* choice = node->getPresetChoice();
  // Only own presets have a flat index here; any other index gives -1 and leaves the choice alone.
  const int32_t flat = getFlatIndex(index);
  // Setting the same index again would select the preset once more through the node.
  if (choice && flat >= 0 && choice->getValue() != flat) choice->setValue(flat);
  return true;
}

bool PPresetBank::notifyBeforeApply(int32_t index, PDeviceNode* node, CmObject* /*data*/) {
  // Without a node there is nobody to ask, which counts as a refusal.
  return node ? node->beforeApplyPreset(index, 0, this) : false;
}

bool PPresetBank::notifyAfterApply(int32_t index, PDeviceNode* node, CmObject* /*data*/) {
  return node ? node->afterApplyPreset(index, 0, this) : false;
}

bool PPresetBank::removePresets(CmContainer& container) {
  if (container.getCount() == 0) return false;
  bool removed = true;
  for (int i = 0; i < container.getCount(); ++i) {
    CmObject* element = container.at(i);
    if (!element || !element->isKindOf("FAttributes")) continue;
    // The index is searched afresh for each element because an earlier removal may have shifted
    // the positions. Only the first match is removed per element, and an element without a match
    // does not count as a failure.
    const int32_t index = findPresetIndex(element);
    if (index >= 0 && !removePreset(index)) removed = false;
  }
  return removed;
}

PPresetBank* PPresetBank::getSubBank(int32_t index) {
  FNode* child = index >= 0 && index < childCount() ? childAt(index) : nullptr;
  return child && child->isKindOf("PPresetBank") ? static_cast<PPresetBank*>(child) : nullptr;
}

PPresetBank* PPresetBank::getParentBank() const {
  FNode* parent = getParent();
  return parent && parent->isKindOf("PPresetBank") ? static_cast<PPresetBank*>(parent) : nullptr;
}

int32_t PPresetBank::getTotalCount() {
  int32_t total = countPresets();
  for (int32_t i = 0; i < countSubBanks(); ++i)
    if (PPresetBank* sub = getSubBank(i)) total += sub->getTotalCount();
  return total;
}

// Own presets come before those of the sub-banks, depth first. If a top bank has 3 presets,
// sub-bank A totals 3 and B follows, B starts at 0 + 3 + 3 = 6, so B's preset 1 has flat index 7.
// A bank not yet among its parent's children gets the position after all of them.
int32_t PPresetBank::getOffset() {
  PPresetBank* parent = getParentBank();
  if (!parent) return 0;
  int32_t offset = parent->getOffset() + parent->countPresets();
  for (int32_t i = 0; i < parent->countSubBanks(); ++i) {
    PPresetBank* sibling = parent->getSubBank(i);
    if (sibling == this) break;
    if (sibling) offset += sibling->getTotalCount();
  }
  return offset;
}

int32_t PPresetBank::getFlatIndex(int32_t index) {
  return index >= 0 && index < countPresets() ? index + getOffset() : -1;
}

// Reverses getFlatIndex by descending one level per round. With 3 own presets and sub-banks A
// (total 3) and B (4 own), flat 7 passes the own presets and A's range 3 to 5, enters B with 7 - 6
// = 1 and resolves to B's preset 1. On failure bank and local stay unset.
bool PPresetBank::resolveFlatIndex(int32_t flat, PPresetBank*& bank, int32_t& local) {
  if (flat < 0) return false;
  PPresetBank* current = this;
  for (;;) {
    const int32_t own = current->countPresets();
    if (flat < own) {
      bank = current;
      local = flat;
      return true;
    }
    int32_t start = own;
    PPresetBank* next = nullptr;
    for (int32_t i = 0; i < current->countSubBanks() && !next; ++i) {
      PPresetBank* sub = current->getSubBank(i);
      if (!sub) continue;
      const int32_t total = sub->getTotalCount();
      if (flat < start + total)
        next = sub;
      else
        start += total;
    }
    if (!next) return false;
    flat -= start;
    current = next;
  }
}

// The range is stored before the dependents are told, so that they can read it while handling the
// change.
void PPresetBank::reportContentChange(int32_t start, int32_t count) {
  changeStart_ = start;
  changeCount_ = count;
  changed(UValue::kHintChanged);
}

// ---- PHostPresets

PHostPresets::PHostPresets(FPresetList* list, PHostPresets* parent)
    : PPresetBank(list ? list->getName().text() : nullptr, parent), list_(list) {
  // A sub-bank takes no use of its list and relies on the top bank's; only a bank built without a
  // parent calls use() and must give it back.
  if (parent) {
    storageType_ = parent->storageType_;
    bankID_.assign(parent->bankID_);
  } else if (list) {
    list->use();
    listInUse_ = true;
  }
  // Each sub-bank built here runs this same constructor, so the whole depth of sub-lists is
  // mirrored.
  addSubBanks();
}

PHostPresets::PHostPresets(const PHostPresets& other)
    : PPresetBank(other),
      UPresetSource(),
      UPresetNameProvider(),
      storageType_(other.storageType_),
      bankID_(other.bankID_),
      list_(other.list_) {
  // The copy has no parent to rely on, so it takes its own use, even when the original was a
  // sub-bank that held none.
  if (list_) {
    list_->use();
    listInUse_ = true;
  }
}

PHostPresets::~PHostPresets() {
  // The sub-banks go first: they show sub-lists of the list given back below.
  removeAllChildren();
  forgetList();
}

void PHostPresets::forgetList() {
  // A sub-bank never took a use, so listInUse_ keeps it from giving back one that is not its own.
  if (list_ && listInUse_) list_->unuse();
  list_ = nullptr;
  listInUse_ = false;
}

FPresetList* PHostPresets::getPresetList() {
  // Only a top bank with an ID searches the pool. A failed search leaves list_ null, so the next
  // call tries again.
  if (!list_ && !getParentBank() && !bankID_.isEmpty()) {
    list_ = FPresetPool::instance().findList(bankID_.text(), 2, nullptr);
    listInUse_ = list_ != nullptr;
  }
  return list_;
}

void PHostPresets::addSubBanks() {
  removeAllChildren();
  FPresetList* list = getPresetList();
  if (!list) return;
  for (int i = 0; i < list->getSubListCount(); ++i)
    if (FPresetList* sub = list->getSubList(i)) addChild(new PHostPresets(sub, this));
}

void PHostPresets::loadBankID(const char* id) {
  // An unchanged ID keeps the list and its use. After a change the next getPresetList searches
  // with the new ID; the sub-banks are not rebuilt here, so the loading methods call addSubBanks
  // afterwards.
  if (!bankID_.equalsText(id ? id : "")) forgetList();
  bankID_.assign(id ? id : "");
}

int32_t PHostPresets::countPresets() {
  FPresetList* list = getPresetList();
  return list ? list->getCount() : 0;
}

const char* PHostPresets::getPresetName(int32_t index) {
  FPresetList* list = getPresetList();
  return list && index >= 0 && index < list->getCount() ? list->getPresetName(index) : nullptr;
}

const char* PHostPresets::findPresetName(CmObject* attributes) {
  return getPresetName(findPresetIndex(attributes));
}

bool PHostPresets::applyPresetData(CmObject* attributes, PDeviceNode* node) {
  if (!node || !attributes || !attributes->isKindOf("FAttributes")) return false;
  // All three steps run whatever the earlier ones answer, so the node gets the after call even
  // when restoring failed; the results are combined only at the end. The index -1 is passed
  // because data given directly has no position in the bank.
  const bool before = notifyBeforeApply(-1, node, attributes);
  const bool restored = node->restoreSnapshot(*static_cast<FAttributes*>(attributes));
  const bool after = notifyAfterApply(-1, node, attributes);
  return before && restored && after;
}

bool PHostPresets::selectPreset(int32_t index, PDeviceNode* node) {
  // The data is applied first and the node's choice is updated only if that succeeded.
  // getPresetData gave a reference, which is released on both outcomes.
  CmObject* data = getPresetData(index);
  if (!data) return false;
  const bool applied = applyPresetData(data, node);
  data->release();
  return applied && PPresetBank::selectPreset(index, node);
}

bool PHostPresets::storePreset(CmObject* object, const char* name) {
  FPresetList* list = getPresetList();
  if (!object || !list) return false;
  auto* value = new UPresetListValue(object, list, static_cast<UPresetSource*>(this));
  // The name is borrowed, not copied, so it must stay valid until the call returns. It is cleared
  // afterwards so that a later provideName cannot reach a dead string.
  pendingName_ = name;
  if (name) value->setNameProvider(this);
  const bool stored = value->storePreset(nullptr);
  pendingName_ = nullptr;
  value->release();
  return stored;
}

bool PHostPresets::replacePreset(int32_t index, CmObject* object, const char* name) {
  // Removal comes first: when it is refused, nothing is stored.
  return removePreset(index) && storePreset(object, name);
}

bool PHostPresets::removePreset(int32_t index) {
  FPresetList* list = getPresetList();
  return list && list->isPresetModifiable(index) && list->removePreset(index);
}

CmObject* PHostPresets::getPresetData(int32_t index) {
  FPresetList* list = getPresetList();
  if (!list || index < 0 || index >= list->getCount()) return nullptr;
  CmObject* object = list->getPresetObject(index);
  if (!object) return nullptr;
  // A folder list reads a new object for the caller; the others lend theirs.
  if (list->getStorageKind() != 2) object->addRef();
  if (!object->isKindOf("FAttributes")) {
    object->release();
    return nullptr;
  }
  return object;
}

// Compares serialized bytes, not entries one by one. The wanted record is written once, but each
// preset is fetched and written until one matches, so the cost grows with the list. Presets that
// cannot be fetched or written are skipped.
int32_t PHostPresets::findPresetIndex(CmObject* attributes) {
  if (!attributes) return -1;
  FMemoryStream wanted;
  if (!host_presets::writeRecord(attributes, wanted)) return -1;
  const int32_t count = countPresets();
  for (int32_t i = 0; i < count; ++i) {
    CmObject* data = getPresetData(i);
    if (!data) continue;
    FMemoryStream bytes;
    const bool same =
        host_presets::writeRecord(data, bytes) && host_presets::sameBytes(wanted, bytes);
    data->release();
    if (same) return i;
  }
  return -1;
}

PPresetBank* PHostPresets::addSubBank(const char* name) {
  FPresetList* list = getPresetList();
  if (!list) return nullptr;
  FPresetList* sub = list->findSubList(name);
  // A known sub-list that already has a bank returns that bank, so no second one appears for it. A
  // known sub-list without a bank gets one below, as a new one does.
  if (sub) {
    for (int32_t i = 0; i < childCount(); ++i) {
      auto* bank = dynamic_cast<PHostPresets*>(childAt(i));
      if (bank && bank->list_ == sub) return bank;
    }
  } else {
    sub = list->addSubList(name);
  }
  if (!sub) return nullptr;
  auto* bank = new PHostPresets(sub, this);
  addChild(bank);
  return bank;
}

CmObject* PHostPresets::createSnapshot(void* argument) {
  auto* object = static_cast<CmObject*>(argument);
  if (!object) return nullptr;
  if (object->isKindOf("PDeviceNode")) {
    auto* preset = new FAttribPreset;
    // On success the new preset's only reference passes to the caller; on failure it is released
    // here.
    if (static_cast<PDeviceNode*>(object)->saveSnapshot(*preset, nullptr)) return preset;
    preset->release();
    return nullptr;
  }
  if (object->isKindOf("FAttributes")) {
    object->addRef();
    return object;
  }
  return nullptr;
}

bool PHostPresets::provideName(CmObject* /*target*/, CmTextBase& name) {
  // False tells the asker that no name is pending, which is the case outside storePreset.
  if (!pendingName_) return false;
  name.assign(pendingName_);
  return true;
}

bool PHostPresets::storeState(FAttributeStore& attributes) {
  attributes.setStringRef(host_presets::kBankNameKey, getBankName());
  attributes.setInt(host_presets::kStorageTypeKey, storageType_);
  attributes.setStringRef(host_presets::kBankIDKey, bankID_.text() ? bankID_.text() : "");
  return true;
}

bool PHostPresets::restoreState(FAttributeStore& attributes) {
  CmText name;
  attributes.getString(host_presets::kBankNameKey, name);
  setBankName(name.isEmpty() ? nullptr : name.text());
  int32_t type = 0;
  // A missing entry keeps the present storage type.
  if (attributes.getInt32(host_presets::kStorageTypeKey, type)) storageType_ = type;
  CmText id;
  attributes.getString(host_presets::kBankIDKey, id);
  // The ID must be set before addSubBanks, which uses it to find the list.
  loadBankID(id.text());
  addSubBanks();
  return true;
}

bool PHostPresets::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  // The field order must match readBinary; the leading 0 is the version it checks.
  const bool written = stream->writeInt32(0) && stream->writeString(getBankName()) &&
                       stream->writeInt32(storageType_) && stream->writeString(bankID_.text());
  return written && archive.getStatus() == 0;
}

bool PHostPresets::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  uint32_t version = 0;
  // Until version and name have been read the bank is unchanged, so a refused record leaves it as
  // it was. A storage type that cannot be read becomes -1 and does not fail the load.
  if (!stream->readUInt32(version) || version > host_presets::kMaxBinaryVersion) return false;
  CmText name;
  if (!stream->readString(name)) return false;
  int32_t type = 0;
  storageType_ = stream->readInt32(type) ? type : -1;
  CmText id;
  stream->readString(id);
  setBankName(name.isEmpty() ? nullptr : name.text());
  loadBankID(id.text());
  addSubBanks();
  return true;
}
