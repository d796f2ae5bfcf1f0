/*
 * Connects preset lists to the user interface. A tree of lists is numbered as one flat sequence,
 * breadth first, and the value, the popup menu and the text lookups all rely on that numbering.
 * UPresetListValue holds the selected flat index: setting it hands the preset to a source or a
 * target, while indices past the presets run commands of menu extensions. Storing, renaming and
 * removing change the list that holds the selection and then notify. The controller and its hook
 * offer those same three operations, one as values for buttons, the other as menu entries.
 */
#include "framework/shell/PresetValue.h"

#include <vector>

#include "framework/app/Menu.h"
#include "framework/base/Arrays.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Attributes.h"
#include "framework/io/Message.h"
#include "framework/shell/InputDialogs.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/PresetViews.h"
#include "framework/skin/description/Element.h"
#include "framework/skin/description/Elements.h"

CM_REGISTER_CLASS(UPresetListValue, UValue, 0);
CM_REGISTER_CLASS(UPresetController, CmObject, 0);
CM_REGISTER_CLASS(UPresetControllerHook, CmObject, 0);

const FUID IHostList::kClassId(0x8E8562D8, 0x67F54576, 0x817561CF, 0xC2B134E3);
const FUID IPresetMenuExtension::kIid(0x5A1C7E20, 0x3B9D4F61, 0x8E2A6C14, 0xD07F93B5);

namespace preset_value {

// While null, ask() falls back to the built-in text dialog.
UPresetNameAsker gAsker = nullptr;

bool ask(const char* title, const char* prompt, const char* initial, CmTextBase& out) {
  return gAsker ? gAsker(title, prompt, initial, out) : askText(title, prompt, initial, out);
}

// Calls visit(list, offset) for each list of the tree breadth first; stops when it answers true.
template <class Visit>
void walkBreadthFirst(FPresetList* root, Visit visit) {
  if (!root) return;
  // Reused between walks (main thread only; a visit never starts another walk).
  static std::vector<FPresetList*> queue;
  queue.clear();
  queue.push_back(root);
  int offset = 0;
  // Loops by index because push_back inside the body may move the queue's storage, which would
  // break an iterator.
  for (size_t next = 0; next < queue.size(); ++next) {
    FPresetList* list = queue[next];
    if (visit(list, offset)) return;
    // The offset is the number of presets in all lists visited before. With 3 presets in the root
    // and sub-lists A (2) and B (4), the offsets are 0, 3 and 5.
    offset += list->getCount();
    const int subLists = list->getSubListCount();
    for (int i = 0; i < subLists; ++i)
      if (FPresetList* sub = list->getSubList(i)) queue.push_back(sub);
  }
}

const char* orEmpty(const char* text) { return text ? text : ""; }

// Calls visit(extension) for each menu extension of the list in order; stops when it answers true.
template <class Visit>
void forEachExtension(IHostList* extensions, Visit visit) {
  if (!extensions) return;
  for (int32_t i = 0; i < extensions->getCount(); ++i) {
    void* object = nullptr;
    FUnknown* element = extensions->at(i);
    // Elements that do not offer the interface are skipped and take up no place in the numbering.
    if (!element || element->queryInterface(IPresetMenuExtension::kIid, &object) != kResultOk ||
        !object)
      continue;
    auto* extension = static_cast<IPresetMenuExtension*>(object);
    // The reference from queryInterface lasts only for the visit. A visitor that wants to keep the
    // extension has to add its own, as extensionAt does.
    const bool stop = visit(*extension);
    extension->releaseThunk();
    if (stop) return;
  }
}

// A new extension list through the host-class registry; null when no class is registered.
IHostList* createExtensionList() {
  FUnknown* made = createHostObject(IHostList::kClassId);
  if (!made) return nullptr;
  void* object = nullptr;
  IHostList* list = nullptr;
  if (made->queryInterface(IHostList::kClassId, &object) == kResultOk && object)
    list = static_cast<IHostList*>(object);
  // Gives back the creation reference. The object lives on only through the reference that a
  // successful queryInterface added; otherwise it goes here and null is returned.
  made->releaseThunk();
  return list;
}

constexpr int kControlElementType = 48;  // "control"

}  // namespace preset_value

void setPresetNameAsker(UPresetNameAsker asker) { preset_value::gAsker = asker; }

bool askPresetName(const char* title, const char* initial, CmTextBase& out) {
  return preset_value::ask(title, translateText("Name"), initial, out);
}

int getPresetTotalCount(FPresetList* root) {
  int total = 0;
  preset_value::walkBreadthFirst(root, [&](FPresetList* list, int) {
    total += list->getCount();
    // Answering false keeps the walk going through the whole tree.
    return false;
  });
  return total;
}

// Turns a flat index into a list and the index inside it. With a root of 3 presets and sub-lists A
// (2) and B (4), index 4 gives A and local 1. The two results count only when true is returned; a
// negative index or one past the end gives false.
bool mapPresetFlatIndex(FPresetList* root, int index, FPresetList*& list, int& local) {
  if (index < 0 || !root) return false;
  // A short cut for the common cases: a root without sub-lists, or an index within the root's own
  // presets, needs no walk.
  if (root->getSubListCount() == 0 || index < root->getCount()) {
    list = root;
    local = index;
    return root->getSubListCount() > 0 || index < root->getCount();
  }
  bool found = false;
  preset_value::walkBreadthFirst(root, [&](FPresetList* each, int offset) {
    if (index >= offset && index < offset + each->getCount()) {
      list = each;
      local = index - offset;
      found = true;
    }
    return found;
  });
  return found;
}

// The inverse step of mapPresetFlatIndex: flat index = this offset + local index. It gives -1 for
// a list outside the tree.
int getPresetListOffset(FPresetList* root, FPresetList* list) {
  if (list == root) return root ? 0 : -1;
  int answer = -1;
  preset_value::walkBreadthFirst(root, [&](FPresetList* each, int offset) {
    if (each == list) answer = offset;
    return answer >= 0;
  });
  return answer;
}

// The item tags are flat indices, so lists must be visited in the same order as in
// walkBreadthFirst, with null sub-lists skipped in both. A new menu is made when none is passed,
// and the caller releases it.
UMenu* buildPresetMenu(FPresetList* list, int checkedIndex, CmObject* target, UMenu* menu,
                       bool leadingSeparator) {
  if (!menu) menu = new UMenu();
  menu->setFlag(UMenuItem::kNoMnemonics, true);
  if (!list) return menu;
  if (leadingSeparator) menu->appendSeparator();
  // Parallel queues: menus[n] receives the presets of lists[n]. The sub-menus are bare pointers
  // here, kept alive by the parent menu that adopted them.
  std::vector<FPresetList*> lists{list};
  std::vector<UMenu*> menus{menu};
  int flat = 0;
  for (size_t next = 0; next < lists.size(); ++next) {
    FPresetList* current = lists[next];
    UMenu* into = menus[next];
    const int subLists = current->getSubListCount();
    // Sub-menus are put in before the list's own presets and so stand above them, yet their
    // presets get higher tags, since they are filled in a later round.
    for (int i = 0; i < subLists; ++i) {
      FPresetList* sub = current->getSubList(i);
      if (!sub) continue;
      auto* subMenu = new UMenu(sub->getName().text(), UMenuItem::kNoMnemonics);
      into->appendSubItem(CmRef<UMenuItem>::adopt(subMenu));
      lists.push_back(sub);
      menus.push_back(subMenu);
    }
    const int count = current->getCount();
    // flat runs on from list to list: with 3 presets in the root and 2 in the first sub-list, the
    // tags are 0 to 2 and 3 to 4.
    for (int i = 0; i < count; ++i, ++flat) {
      UCommandMenuItem* item =
          into->appendItem(preset_value::orEmpty(current->getPresetName(i)), flat, target);
      if (flat == checkedIndex) item->setChecked(true);
    }
  }
  return menu;
}

CmObject* choosePresetFromMenu(const UPoint& screenPosition, FPresetList* list) {
  // No item is checked and no target is set, so the choice comes back only through the tag.
  UMenu* menu = buildPresetMenu(list, -1, nullptr, nullptr, false);
  int32_t tag = -1;
  UMenuItem* chosen = nullptr;
  CmObject* object = nullptr;
  FPresetList* owner = nullptr;
  int local = 0;
  if (menu->trackPopup(screenPosition, -1, &tag, UMenu::kNoDefaultTag, &chosen) >= 0 && chosen &&
      mapPresetFlatIndex(list, tag, owner, local)) {
    object = owner->getPresetObject(local);
    // Folder lists hand out a reference of their own; the others lend theirs.
    if (object && owner->getStorageKind() != 2) object->addRef();
  }
  menu->release();
  return object;
}

// ---- UPresetListValue

UPresetListValue::UPresetListValue() { construct(nullptr); }

UPresetListValue::UPresetListValue(void* sourceArgument, FPresetList* list, UPresetSource* source)
    : sourceArgument_(sourceArgument), source_(source) {
  construct(list);
}

UPresetListValue::UPresetListValue(CmObject* target, FPresetList* list, uint16_t mode)
    : mode_(mode) {
  // The list has to be in place before update() runs below, as update() searches it for the
  // target.
  if (list) list->use();
  list_ = list;
  if (target) {
    targetPointer_.set(target, this);
    // The first search only finds the matching index; it is not a change that dependents should
    // hear about.
    setNotifying(false);
    update(target, 1);
    setNotifying(true);
  }
  // Passes null because the list was already taken with use() above. Passing it again would count
  // a second reference that the destructor never gives back.
  construct(nullptr);
}

UPresetListValue::UPresetListValue(const UPresetListValue& other)
    : UValue(other),
      value_(other.value_),
      mode_(other.mode_),
      sourceArgument_(other.sourceArgument_),
      list_(other.list_),
      source_(other.source_),
      nameProvider_(other.nameProvider_) {
  // The copy is the owner of its own pointer: target changes reach the copy.
  if (other.getTarget()) targetPointer_.set(other.getTarget(), this);
  if (list_) list_->use();
  // The copy gets its own extension list, filled with the same extension objects as the
  // original's.
  extensions_ = preset_value::createExtensionList();
  if (extensions_ && other.extensions_)
    for (int32_t i = 0; i < other.extensions_->getCount(); ++i)
      extensions_->add(other.extensions_->at(i));
}

void UPresetListValue::construct(FPresetList* list) {
  if (list) {
    list->use();
    list_ = list;
  }
  extensions_ = preset_value::createExtensionList();
}

UPresetListValue::~UPresetListValue() {
  if (list_) list_->unuse();
  if (extensions_) {
    // Elements are taken out from the end. The extra reference keeps each one alive until remove()
    // has returned, and a null element ends the loop, which could not shrink the list any further.
    while (extensions_->getCount() > 0) {
      FUnknown* element = extensions_->at(extensions_->getCount() - 1);
      if (!element) break;
      element->addRefThunk();
      extensions_->remove(element);
      element->releaseThunk();
    }
    extensions_->releaseThunk();
  }
  targetPointer_.setTarget(nullptr);
}

// Uses up the caller's reference, also when there is no extension list to add the extension to.
void UPresetListValue::addExtension(IPresetMenuExtension* extension) {
  if (!extension) return;
  if (extensions_) extensions_->add(extension);
  extension->releaseThunk();
}

// -1 stands for "nothing selected" and is allowed unless the value is silent.
int32_t UPresetListValue::getMin() const { return (flags_ & kSilent) ? 0 : -1; }

int32_t UPresetListValue::getMax() const {
  int32_t max = getTotalCount() - 1;
  preset_value::forEachExtension(extensions_, [&](IPresetMenuExtension& extension) {
    // The extra one is the separator in front of each extension. With 5 presets and one extension
    // of 3 commands the maximum is 4 + 4 = 8: entry 5 is the separator and 6 to 8 are the
    // commands.
    max += extension.getCount() + 1;
    return false;
  });
  return max;
}

namespace preset_value {

// The extension holding entry v (past the presets) and the local index (-1: its separator).
// One reference for the caller.
IPresetMenuExtension* extensionAt(IHostList* extensions, int32_t v, int32_t total, int32_t& local) {
  int32_t start = total;
  IPresetMenuExtension* found = nullptr;
  forEachExtension(extensions, [&](IPresetMenuExtension& extension) {
    const int32_t count = extension.getCount();
    if (v >= start && v <= start + count) {
      // With 5 presets and an extension of 3 commands, v = 5 gives -1 and v = 7 gives command 1.
      local = v - start - 1;
      extension.addRefThunk();
      found = &extension;
      return true;
    }
    start += count + 1;
    return false;
  });
  return found;
}

}  // namespace preset_value

void UPresetListValue::getText(CmTextBase& text) { getTextForValue(value_, text); }

void UPresetListValue::getTextForValue(int32_t value, CmTextBase& text) {
  text.assign("");
  if (value < 0) {
    text.assign("-");
    return;
  }
  FPresetList* list = nullptr;
  int local = 0;
  if (!mapPresetFlatIndex(list_, value, list, local)) {
    const int32_t total = getTotalCount();
    // Being within the presets and still not mapped leaves the text empty.
    if (value < total) return;
    int32_t command = 0;
    IPresetMenuExtension* extension =
        preset_value::extensionAt(extensions_, value, total, command);
    if (!extension) return;
    text.assign(command < 0 ? UMenuItem::kSeparatorTitle
                            : preset_value::orEmpty(extension->getName(command)));
    extension->releaseThunk();
    return;
  }
  CmText name(preset_value::orEmpty(list->getPresetName(local)));
  if (name.isEmpty()) {
    // A preset without a name is shown by its flat position counted from 1, so value 4 reads
    // "Preset 5".
    name.format(translateFormatText("Preset %d"), int(value) + 1);
    if (name.length() > 100) name.resize(100);
  }
  // Presets of sub-lists carry the list's name in front, as in "Bass - Deep", so that equal names
  // in different lists can be told apart.
  if (list != list_) {
    text.assign(list->getName());
    text.append(" - ");
  }
  text.append(name);
}

// Setting the text renames the selected preset. Dependents are told only if the list accepted the
// name.
void UPresetListValue::setText(const char* text) {
  FPresetList* list = nullptr;
  int local = 0;
  if (!getSelected(list, local) || !text) return;
  if (list->renamePreset(local, text)) changed(kHintChanged);
}

void UPresetListValue::setValue(int32_t value) {
  // A silent value just stores the number, with no range check, no applying and no notice.
  if (flags_ & kSilent) {
    value_ = value;
    return;
  }
  value = clamp(value);
  const int32_t total = getTotalCount();
  if (value < total) {
    // Choosing the selected preset again applies it once more, which brings back its stored state,
    // but sends no change since the index is the same.
    if (value == value_) {
      applySelected();
      return;
    }
    value_ = value;
    applySelected();
    changed(kHintChanged);
    return;
  }
  // Entries past the presets are commands. value_ stays untouched, so the selected preset remains
  // selected after one has run.
  int32_t local = 0;
  if (IPresetMenuExtension* extension =
          preset_value::extensionAt(extensions_, value, total, local)) {
    extension->execute(local, sourceArgument_, source_);
    extension->releaseThunk();
  }
}

int UPresetListValue::notify(FMessage& message) {
  // The tag is a flat index, because buildMenu makes its items with this value as their target.
  if (message.isName("MenuSelect")) setValue(int32_t(message.getInt64("Tag")));
  return 1;
}

void UPresetListValue::update(CmObject* object, int32_t hint) {
  (void)hint;
  if (!object || object != getTarget()) return;
  // In attributes mode the presets are stored states and not objects of the target's kind, so
  // comparing them with the target would tell nothing.
  if (!list_ || list_->getStorageKind() == 2 || mode_ == kAttributesMode) return;
  CmArray objects(0, 10);
  // The array only lends the list's objects and must not release them when it goes.
  objects.setOwnership(CmContainer::kNone);
  list_->collectObjects(objects);
  int32_t found = -1;
  for (int i = 0; i < objects.getCount(); ++i)
    if (objects.at(i) && objects.at(i)->isEqual(object)) {
      found = i;
      break;
    }
  // The first equal preset wins and -1 means no match. Dependents hear of it only when the index
  // really moves.
  if (found != value_) {
    value_ = found;
    changed(kHintChanged);
  }
}

// Also serves as the test for a selection: value_ = -1 is refused by mapPresetFlatIndex.
bool UPresetListValue::getSelected(FPresetList*& list, int& local) const {
  return mapPresetFlatIndex(list_, value_, list, local);
}

UMenu* UPresetListValue::buildMenu() { return buildPresetMenu(list_, value_, this, nullptr, false); }

bool UPresetListValue::applySelected() {
  FPresetList* list = nullptr;
  int local = 0;
  if (!getSelected(list, local)) return false;
  const bool folder = list->getStorageKind() == 2;
  // A folder list hands over a reference here, which the end of the method gives back; the other
  // kinds only lend the object.
  CmObject* object = list->getPresetObject(local);
  if (!object) {
    askAlert(translateText("Preset is invalid!"), translateText("OK"));
    value_ = -1;
    changed(kHintChanged);
    return false;
  }
  // A source comes first and applies the object itself. The target is used only when there is no
  // source.
  if (source_) {
    source_->applySnapshot(sourceArgument_, object);
  } else if (CmObject* target = getTarget()) {
    if (mode_ == kAttributesMode) {
      if (object->isKindOf("FAttributes")) {
        target->restoreState(*static_cast<FAttributes*>(object));
        target->changed(kHintChanged);
      }
    } else {
      // The target receives a clone, so that later edits do not alter the preset kept in the list.
      // An object from a folder list is used directly; the extra reference balances the release
      // below.
      CmObject* given = folder ? object : object->clone();
      if (given) {
        if (folder) given->addRef();
        targetPointer_.assign(given, this);
        given->release();
      }
    }
  }
  if (folder) object->release();
  return true;
}

bool UPresetListValue::askName(const char* title, CmTextBase& name) {
  // name is both input and output, so the initial text is copied before the dialog writes to it.
  const CmText initial(name.text());
  return askPresetName(title, initial.text(), name);
}

// Answers -1 when the name is free, an index when that preset may be overwritten, -2 to give up
// and -3 to ask for another name. An empty name gives -3.
int UPresetListValue::checkName(FPresetList* list, const char* name, bool allowOverwrite) {
  if (!name || !*name) return -3;
  const int count = list ? list->getCount() : 0;
  int clash = -1;
  for (int i = 0; i < count && clash < 0; ++i) {
    CmText existing(preset_value::orEmpty(list->getPresetName(i)));
    if (existing.compare(name) == 0) clash = i;
  }
  if (clash < 0) return -1;
  // With a name provider nobody is asked: a name already taken simply ends the operation.
  if (nameProvider_) return -2;
  CmText message;
  if (allowOverwrite && list->isPresetModifiable(clash)) {
    message.format(translateFormatText(
                       "There already is a preset named\n\"%s\"!\nDo you want to overwrite it?"),
                   name);
    if (message.length() > 1024) message.resize(1024);
    // Only the first button, answer 1, permits the overwrite and returns the index of the preset
    // to replace.
    return askAlert(message.text(), translateText("Overwrite"), translateText("Cancel")) == 1
               ? clash
               : -2;
  }
  message.format(translateFormatText(
                     "There already is a preset named\n\"%s\"!\nIt is read only. You can not "
                     "overwrite it!"),
                 name);
  if (message.length() > 1024) message.resize(1024);
  return askAlert(message.text(), translateText("OK"), translateText("Cancel")) == 1 ? -3 : -2;
}

bool UPresetListValue::storePreset(const char* title) {
  CmObject* snapshot = nullptr;
  // The snapshot is normally taken before the name dialog appears. It waits for the name only if
  // the argument is null and kSnapshotAfterName is set. Once taken, it has to be released on every
  // way out up to the point where it becomes the object to store.
  const bool snapshotFirst = source_ && !(sourceArgument_ == nullptr && (flags_ & kSnapshotAfterName));
  if (snapshotFirst) {
    snapshot = source_->createSnapshot(sourceArgument_);
    if (!snapshot) return false;
  }
  FPresetList* list = list_;
  int local = -1;
  FPresetList* selected = nullptr;
  // The new preset goes into the list that holds the selection, or into the root list when nothing
  // is selected.
  if (getSelected(selected, local)) list = selected;
  if (!list) {
    if (snapshot) snapshot->release();
    return false;
  }
  CmText name;
  int place = -1;
  for (;;) {
    if (nameProvider_) {
      if (!nameProvider_->provideName(getTarget(), name)) {
        if (snapshot) snapshot->release();
        return false;
      }
    } else {
      // Suggests the selected preset's name only if that preset may be overwritten; otherwise the
      // field starts empty.
      name.assign(selected && list->isPresetModifiable(local)
                      ? preset_value::orEmpty(list->getPresetName(local))
                      : "");
      if (!askName(title ? title : translateText("Type In Preset Name"), name)) {
        if (snapshot) snapshot->release();
        return false;
      }
    }
    place = checkName(list, name.text(), true);
    // A provider would be likely to give the same unusable name again, so -3 ends the attempt here
    // instead of repeating the loop.
    if (place == -2 || (place == -3 && nameProvider_)) {
      if (snapshot) snapshot->release();
      return false;
    }
    if (place != -3) break;
  }
  CmObject* object = nullptr;
  const bool folder = list->getStorageKind() == 2;
  if (source_) {
    // Without an early snapshot the source gets the chosen name as its argument.
    object = snapshot ? snapshot : source_->createSnapshot(const_cast<char*>(name.text()));
    if (!object) return false;
  } else if (mode_ == kAttributesMode) {
    CmObject* target = getTarget();
    auto* attributes = new FAttributes;
    if (!target || !target->storeState(*attributes)) {
      attributes->release();
      return false;
    }
    object = attributes;
  } else {
    CmObject* target = getTarget();
    if (!target) return false;
    // Other lists keep the object in memory and need a copy that later edits cannot reach. A
    // folder list writes it out at once, so the target itself will do, with a reference for the
    // list to use up.
    object = folder ? target : target->clone();
    if (!object) return false;
    if (folder) object->addRef();
  }
  if (place >= 0) list->removePreset(place);
  // The list takes over the reference (a folder list writes the object and lets it go).
  const int added = list->addPreset(object, name.text(), true, place);
  // A refused add leaves the selection as it was.
  if (added < 0) return false;
  // Turns the local place into a flat index: place 2 in a list at offset 5 selects 7. value_ is
  // set directly because going through setValue would apply the new preset to the target it was
  // just made from.
  value_ = added + getPresetListOffset(list_, list);
  changed(kHintChanged);
  return true;
}

bool UPresetListValue::removePreset() {
  FPresetList* list = nullptr;
  int local = 0;
  if (!getSelected(list, local)) return false;
  list->removePreset(local);
  // The old index would now point at the preset that moved up into the gap, so the selection is
  // cleared.
  setValue(-1);
  return true;
}

bool UPresetListValue::canRename() {
  FPresetList* list = nullptr;
  int local = 0;
  return getSelected(list, local) && list->isPresetModifiable(local);
}

bool UPresetListValue::renamePreset() {
  FPresetList* list = nullptr;
  int local = 0;
  if (!getSelected(list, local) || !list->isPresetModifiable(local)) return false;
  const CmText current(preset_value::orEmpty(list->getPresetName(local)));
  CmText name(current.text());
  for (;;) {
    if (!askName(translateText("Type In Preset Name"), name)) return false;
    // An unchanged name counts as success. It must be caught before checkName, which would report
    // the preset as clashing with itself.
    if (name.compare(current) == 0) return true;
    // With overwriting not allowed checkName returns no index, so only a free name leaves the
    // loop.
    const int answer = checkName(list, name.text(), false);
    if (answer == -2) return false;
    if (answer != -3) break;
  }
  if (!list->renamePreset(local, name.text())) return false;
  changed(kHintChanged);
  return true;
}

// ---- UPresetController

UPresetController::UPresetController() = default;

// Takes over the reference held by the CmRef; the destructor releases it.
UPresetController::UPresetController(CmRef<UPresetListValue> listValue) : listValue_(listValue.detach()) {}

UPresetController::~UPresetController() {
  // The command values are made on demand, so those never asked for are still null.
  for (UValue* value : {storeValue_, removeValue_, renameValue_, static_cast<UValue*>(listValue_)})
    if (value) value->release();
}

UValue* UPresetController::commandValue(UValue*& slot) {
  if (!slot) {
    slot = new UValue;
    // As the value's target, the controller gets its changes through update().
    slot->setTarget(this, 0, false);
  }
  return slot;
}

// The values are lent and stay owned by the controller. An unknown or null name gives null.
UValue* UPresetController::findValue(const char* name) {
  if (!name) return nullptr;
  if (cmNameEquals(name, "store preset")) return commandValue(storeValue_);
  if (cmNameEquals(name, "remove preset")) return commandValue(removeValue_);
  if (cmNameEquals(name, "rename preset")) return commandValue(renameValue_);
  if (cmNameEquals(name, "preset list")) return listValue_;
  return nullptr;
}

void UPresetController::update(CmObject* object, int32_t hint) {
  (void)hint;
  if (!object || !listValue_) return;
  // The value must not be zero, so a store button falling back to 0 does not store a second time.
  if (object == storeValue_ && storeValue_->getValue() != 0)
    listValue_->storePreset(nullptr);
  else if (object == removeValue_)
    listValue_->removePreset();
  else if (object == renameValue_)
    listValue_->renamePreset();
}

CmObject* UPresetController::createView(UIDescriptionElement* element, CmObject*) {
  if (!element || !cmNameEquals(element->getName().text(), "preset control")) return nullptr;
  uint32_t style = 1;
  // Properties in the description decide the style if there are any; otherwise a control element
  // may supply it as a number.
  if (element->countProperties() > 0) {
    if (element->getBoolProperty("invisible", false)) style |= UOptionMenu::kInvisible;
    if (element->getBoolProperty("hidefirst", false)) style |= UOptionMenu::kHideFirst;
  } else if (element->typeId() == preset_value::kControlElementType) {
    int32_t given = 0;
    if (static_cast<UIControlElement*>(element)->getDisplayStyle(given)) style = uint32_t(given);
  }
  URect rect;
  // The type is tested before the cast. An element without a view rectangle leaves rect as
  // constructed.
  if (element->isType(kUITagView)) static_cast<UIViewElement*>(element)->getRect(rect);
  return new UPresetOptionMenu(rect, style, listValue_);
}

// ---- UPresetControllerHook

FResult FW_COMCALL UPresetControllerHook::queryInterface(const FUID& id, void** object) {
  if (id == IPresetMenuExtension::kIid) {
    // The extension is a member of the hook, so the reference is counted on the hook, which keeps
    // both alive.
    addRef();
    *object = &extension_;
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

FResult FW_COMCALL UPresetControllerHook::Extension::queryInterface(const FUID& id, void** object) {
  // Asking goes through the owner, so the hook and its extension answer alike for every interface.
  return owner_->queryInterface(id, object);
}

const char* FW_COMCALL UPresetControllerHook::Extension::getName(int32_t index) {
  // The order must match the indices in execute(): 0 stores, 1 removes, 2 renames.
  static const char* const kNames[] = {"Store Preset", "Remove Preset", "Rename Preset"};
  return index >= 0 && index < 3 ? translateText(kNames[index]) : nullptr;
}

int32_t FW_COMCALL UPresetControllerHook::Extension::execute(int32_t index, void*, UPresetSource*) {
  // Returns 0 only when there is no list value to work on. The argument and the source passed in
  // are not used, since the value knows its own.
  UPresetListValue* value = owner_->listValue_;
  if (!value) return 0;
  if (index == 0) value->storePreset(nullptr);
  if (index == 1) value->removePreset();
  if (index == 2) value->renamePreset();
  return 1;
}

namespace preset_value {

void loadSkinPreset(const char* listName, const char* presetName, CmObject* object,
                    bool modifiable) {
  FPresetList* list = FPresetPool::instance().findList(listName, 0, nullptr);
  if (!list || !object) return;
  // addPreset takes over a reference, so one is added here and the caller keeps its own.
  object->addRef();
  list->addPreset(object, presetName, modifiable, -1);
}

}  // namespace preset_value

void registerPresetValueClasses() {
  // From here on presets found in a skin description go to loadSkinPreset, which files them in the
  // pool's plain lists.
  setUIPresetLoader(&preset_value::loadSkinPreset);
  CmClassRegistry::registerClasses({
      &UPresetListValue::kMetaClass,
      &UPresetController::kMetaClass,
      &UPresetControllerHook::kMetaClass,
  });
}
