/*
 * Lets the user choose a device node's preset and shows the chosen name in a value box. The choice
 * is one flat index counted across a bank and its sub-banks, which the bank resolves to an owning
 * bank and a local index when a name is read or a preset is selected. A click on the box runs a
 * plain menu or opens a pop-up browser, whose tree is built by an informer that narrows it by a
 * filter text and applies selections after a short wait. The filter text is shared by all
 * informers. The link object gives device nodes their choice values and template views.
 */
#include "framework/devices/PresetChoice.h"

#include <algorithm>

#include "framework/app/Menu.h"
#include "framework/base/Hold.h"
#include "framework/base/Lists.h"
#include "framework/base/String.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/PopupWindow.h"
#include "framework/controls/TextEdit.h"
#include "framework/devices/DeviceTree.h"
#include "framework/devices/HostPresets.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeIterator.h"
#include "framework/lists/TreeView.h"
#include "framework/lists/TreeViewer.h"
#include "framework/shell/Application.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_CLASS(PPresetChoiceValue, UValue, 0);
CM_REGISTER_CLASS(PBrowsePreset, CmObject, 0);
CM_REGISTER_ABSTRACT(PPresetInformerBase, GTreeInformer, 0);
CM_REGISTER_ABSTRACT(PPresetChoiceInformer, PPresetInformerBase, 0);
CM_REGISTER_CLASS(PPresetChoice, UValueBox, 0);

namespace preset_choice {

constexpr const char* kCategory = "DevicePresetChoice";

// One text for the whole program: a filter typed in one browser still applies when the next one
// opens. The object is never deleted, so it stays usable during shutdown.
CmText& filterText() {
  static CmText* text = new CmText;  // kept until the program ends
  return *text;
}

void applicationUsage(const char* category, const char* name, int32_t count) {
  if (UApplication* application = UApplication::get())
    application->countAction(category, name, count);
}

// Never null: setPresetUsageReporter puts applicationUsage back when given null, so reportUse
// calls it without a check.
PPresetUsageReporter gReporter = &applicationUsage;

void reportUse(const char* name) { gReporter(kCategory, name, 1); }

// Always ignoring case, whatever the process-wide default.
bool containsText(const char* text, const CmText& pattern) {
  // An empty pattern matches nothing here, so callers for whom "no filter" means "show everything"
  // must test filterText().isEmpty() first.
  if (!text || pattern.isEmpty()) return false;
  return CmText(text).find(pattern, -1, kCaseIgnore) >= 0;
}

bool isBank(const CmObject* object) { return object && object->isKindOf("PPresetBank"); }
bool isNode(const CmObject* object) { return object && object->isKindOf("PDeviceNode"); }
bool isBrowsePreset(const CmObject* object) {
  return object && object->isKindOf("PBrowsePreset");
}

// The node whose preset the box chooses: the node's preset node when it names one.
PDeviceNode* presetNodeOf(PDeviceNode* node) {
  if (!node) return nullptr;
  PDeviceNode* other = node->getPresetNode();
  return other ? other : node;
}

// Null when the node is null, has no choice, or has one of another class, so the cast is made only
// on a checked kind.
PPresetChoiceValue* choiceOf(PDeviceNode* node) {
  UValue* value = node ? node->getPresetChoice() : nullptr;
  return value && value->isKindOf("PPresetChoiceValue") ? static_cast<PPresetChoiceValue*>(value)
                                                         : nullptr;
}

// The node's current flat index: its preset choice, else the bank's default for the node.
int32_t currentIndexOf(PDeviceNode* node, PPresetBank* bank) {
  if (PPresetChoiceValue* choice = choiceOf(node)) return choice->getValue();
  return bank ? bank->getDefaultIndex(node) : -1;
}

// The installed preset link of the device nodes.
class Link final : public PDevicePresetLink {
 public:
  UValue* createPresetChoice(PDeviceNode& node, PPresetBank& bank, int32_t index) override {
    return new PPresetChoiceValue(&node, &bank, index);
  }
  // A negative current index means the bank names none for this node; the bank's default for the
  // node then takes its place.
  int32_t currentPresetIndex(PDeviceNode& node, PPresetBank& bank) override {
    const int32_t current = bank.getCurrentIndex(&node);
    return current >= 0 ? current : bank.getDefaultIndex(&node);
  }
  // Carries a changed choice to the bank. The flat index is split into the bank that owns the
  // preset and the index within it, and that owner, which may be a sub-bank, selects the preset
  // for the node. An index that doesn't resolve changes nothing.
  void presetChoiceChanged(PDeviceNode& node, UValue& choice) override {
    if (!choice.isKindOf("PPresetChoiceValue")) return;
    PPresetBank* bank = static_cast<PPresetChoiceValue&>(choice).getBank();
    PPresetBank* owner = nullptr;
    int32_t local = -1;
    if (bank && bank->resolveFlatIndex(choice.getValue(), owner, local) && owner)
      owner->selectPreset(local, &node);
  }
  // Answers only for a control element named "Presets" whose class name is exactly "PresetChoice";
  // null for everything else. Rectangle, display style and, when the element gives one, text
  // alignment come from the description.
  CmObject* createPresetView(PDeviceNode& node, UIDescriptionElement* element) override {
    auto* control = dynamic_cast<UIControlElement*>(element);
    if (!control || !cmNameEquals(control->getName().text(), "Presets")) return nullptr;
    CmText className;
    if (!control->getClassName(className) || className.compare("PresetChoice", kCaseExact) != 0)
      return nullptr;
    URect rect;
    control->getRect(rect);
    int32_t style = 0;
    control->getDisplayStyle(style);
    auto* box = new PPresetChoice(rect, uint32_t(style), &node);
    int32_t just = 0;
    if (control->getJustification(just)) box->setTextAlignment(int(just));
    return box;
  }
};

}  // namespace preset_choice

const CmText& getPresetFilterText() { return preset_choice::filterText(); }

void setPresetUsageReporter(PPresetUsageReporter reporter) {
  preset_choice::gReporter = reporter ? reporter : &preset_choice::applicationUsage;
}

void registerPresetChoice() {
  // Static because install receives its address: the link has to outlive this call.
  static preset_choice::Link link;
  PDevicePresetLink::install(&link);
}

// ---- PPresetChoiceValue

PPresetChoiceValue::PPresetChoiceValue() {
  setStyle(4);
  setFlag(kStepExact, true);
}

PPresetChoiceValue::PPresetChoiceValue(PDeviceNode* node, PPresetBank* bank, int32_t index)
    : PPresetChoiceValue() {
  node_ = node;
  index_ = index;
  attachBank(bank);
}

// Copies the index, the node and the override text, then registers the copy with the bank as a
// dependent of its own. Without that the copy would hear neither index shifts nor the bank's
// destruction.
PPresetChoiceValue::PPresetChoiceValue(const PPresetChoiceValue& other)
    : UValue(other), index_(other.index_), node_(other.node_), override_(other.override_) {
  // A copy watches the same bank, so that it too forgets it when it goes.
  if (other.bank_) {
    bank_ = other.bank_;
    bank_->addDependent(this);
  }
}

PPresetChoiceValue::~PPresetChoiceValue() { detachBank(); }

void PPresetChoiceValue::detachBank() {
  if (bank_) bank_->removeDependent(this);
  bank_ = nullptr;
}

// Needs both a bank and a node, otherwise the old bank stays attached and the result is false. No
// reference is taken on the bank: the value is only its dependent and relies on the destroyed hint
// in update to drop the pointer in time.
bool PPresetChoiceValue::attachBank(PPresetBank* bank) {
  if (!bank || !node_) return false;
  detachBank();
  bank_ = bank;
  bank_->addDependent(this);
  changed(kHintChanged);
  return true;
}

// Highest flat index: 9 for 10 presets. An empty or absent bank gives 0, not -1, so the value's
// range is never inverted.
int32_t PPresetChoiceValue::getMax() const {
  if (!node_ || !bank_) return 0;
  return std::max(bank_->getTotalCount() - 1, 0);
}

// The index is clamped first, so an out-of-range value that lands on the current index counts as
// no change. Only a real change drops the override text and tells the dependents; setting the same
// index again leaves the override showing.
void PPresetChoiceValue::setValue(int32_t value) {
  value = clamp(value);
  if (value == index_) return;
  override_.assign("");
  index_ = value;
  changed(kHintChanged);
}

// The override text goes first while it is not empty. Otherwise the flat index is resolved to the
// owning bank, which names the preset; no bank, no presets or an unresolved index gives an empty
// text.
void PPresetChoiceValue::getText(CmTextBase& text) {
  if (!override_.isEmpty()) {
    text.assign(override_);
    return;
  }
  PPresetBank* owner = nullptr;
  int32_t local = -1;
  const char* name = nullptr;
  if (bank_ && bank_->getTotalCount() > 0 && bank_->resolveFlatIndex(index_, owner, local) && owner)
    name = owner->getPresetName(local);
  text.assign(name ? name : "");
}

// Editing the text renames the current preset in the bank that owns it; it does not look up a
// preset of that name. Nothing happens when that bank doesn't allow renaming, and dependents are
// told only when the rename succeeded.
void PPresetChoiceValue::setText(const char* text) {
  PPresetBank* owner = nullptr;
  int32_t local = -1;
  if (!bank_ || bank_->getTotalCount() <= 0 || !bank_->resolveFlatIndex(index_, owner, local) ||
      !owner || !owner->canRenamePresets())
    return;
  if (owner->renamePreset(local, text)) changed(kHintChanged);
}

void PPresetChoiceValue::setTextOverride(const char* text) { override_.assign(text ? text : ""); }

// Silent and blocked values drop the change altogether instead of keeping it for later. The others
// send it at once when immediate, or hand it over for deferred delivery.
void PPresetChoiceValue::changed(int32_t hint) {
  if (flags_ & (kSilent | kBlocked)) return;
  if (flags_ & kImmediate)
    CmObject::changed(hint);
  else
    CmObject::deferChanged(hint);
}

// Keeps the index on the same preset while the bank gains or loses some. Hints from other senders
// go to the base class. A destroyed bank is detached, after which getMax gives 0 and getText falls
// back to the override or an empty text.
void PPresetChoiceValue::update(CmObject* sender, int32_t hint) {
  if (!bank_ || sender != bank_) {
    UValue::update(sender, hint);
    return;
  }
  if (hint == kHintDestroyed) {
    detachBank();
    return;
  }
  const int32_t start = bank_->getChangeStart(), count = bank_->getChangeCount();
  if (count == 0) return;
  // A negative count means presets were removed from start on. With start 4 and count -2, indexes
  // 4 and 5 are gone and fall back to the node's default.
  if (count < 0 && index_ >= start && index_ < start - count) {
    index_ = node_ ? bank_->getDefaultIndex(node_) : 0;
    changed(kHintChanged);
    return;
  }
  // Presets behind the changed place move along with it. With start 4 and count -2, index 7
  // becomes 5; with count 3, index 4 becomes 7. Indexes below start stay as they are.
  if (index_ >= start) {
    index_ += count;
    changed(kHintChanged);
  }
}

// ---- PBrowsePreset

int32_t PBrowsePreset::getFlatIndex() const { return bank_ ? bank_->getFlatIndex(index_) : -1; }

// ---- PPresetInformerBase

const char* PPresetInformerBase::presetIconName(int32_t icon) {
  switch (icon) {
    case kIconPreset: return "bmDevtreePresetOpen";
    case kIconBank: return "bmDevtreePresetSlotOpen";
    case kIconCurrent: return "bmPresetSelectIcon";
    case kIconNormal: return "bmPresetNormalIcon";
    default: return nullptr;
  }
}

namespace preset_choice {
// A tree whose entries own their data objects; the root holds the bank with a reference.
GTree* makeBankTree(PPresetBank* bank) {
  // The tree takes over one reference to its data, so an extra one is added for it here. The
  // informer's constructor adds another for bank_, which its destructor gives back.
  if (bank) bank->addRef();
  return new GTree(nullptr, bank, GTree::kTakeDataReference);
}
}  // namespace preset_choice

PPresetInformerBase::PPresetInformerBase(PPresetBank* bank, int32_t options)
    : GTreeInformer(preset_choice::makeBankTree(bank), options), bank_(bank) {
  if (bank_) bank_->addRef();
  getTree()->release();  // the informer keeps its own reference
}

PPresetInformerBase::~PPresetInformerBase() {
  if (bank_) bank_->release();
}

// The text returned is lent by the object, so it must not be kept beyond the object's life or a
// rename. Null and unknown objects give an empty title.
const char* PPresetInformerBase::getTitle(CmObject* object) {
  if (preset_choice::isNode(object)) {
    UStringValue* name = static_cast<PDeviceNode*>(object)->getDisplayName();
    return name ? name->getString().text() : "";
  }
  if (preset_choice::isBank(object)) return static_cast<PPresetBank*>(object)->getBankName();
  if (preset_choice::isBrowsePreset(object)) return static_cast<PBrowsePreset*>(object)->getName().text();
  if (object && object->isKindOf("CmString")) return static_cast<CmString*>(object)->text();
  return "";
}

int PPresetInformerBase::getObjectIcon(CmObject*, bool, int32_t& icon) {
  icon = 0;
  return 0;  // the entry icon answers
}

bool PPresetInformerBase::getEntryIcon(GTreeEntry* entry, bool, int32_t& icon) {
  icon = 0;
  CmObject* object = entry ? entry->getData() : nullptr;
  if (preset_choice::isBrowsePreset(object))
    icon = kIconPreset;
  else if (preset_choice::isBank(object))
    icon = kIconBank;
  return icon != 0;
}

bool PPresetInformerBase::setupColumns(CmObject*, UColumnList* columns, bool) {
  if (!columns) return false;
  columns->addColumn(100, translateText("Patch Banks"));
  return true;
}

bool PPresetInformerBase::canHaveChildren(CmObject* object, GTreeEntry*) {
  return preset_choice::isNode(object) || preset_choice::isBank(object);
}

int PPresetInformerBase::countChildren(CmObject* object, bool foldersOnly) {
  if (preset_choice::isNode(object)) return 1;
  if (!preset_choice::isBank(object)) return 0;
  auto* bank = static_cast<PPresetBank*>(object);
  return bank->countSubBanks() + (foldersOnly ? 0 : bank->countPresets());
}

// Each object put in the list comes with a reference of its own: banks get an added one here,
// while the new presets in addBankChildren hand over the one they were created with.
void PPresetInformerBase::addSubBanks(PPresetBank* bank, CmContainer& out) {
  for (int32_t i = 0; i < bank->countSubBanks(); ++i)
    if (PPresetBank* sub = bank->getSubBank(i)) {
      sub->addRef();
      out.add(sub);
    }
}

void PPresetInformerBase::addBankChildren(PPresetBank* bank, CmContainer& out) {
  addSubBanks(bank, out);
  for (int32_t i = 0; i < bank->countPresets(); ++i) {
    const char* name = bank->getPresetName(i);
    out.add(new PBrowsePreset(bank, name, i));
  }
}

// A node lists its preset banks; a bank lists its sub-banks first and then its presets. False
// means the object is of neither kind.
bool PPresetInformerBase::getObjectChildren(CmObject* object, CmContainer& out, int& flags) {
  flags |= 0x2;  // the bank's order
  if (preset_choice::isNode(object)) {
    auto* node = static_cast<PDeviceNode*>(object);
    for (int32_t i = 0; i < node->countPresetBanks(); ++i)
      if (PPresetBank* bank = node->getPresetBank(i)) {
        bank->addRef();
        out.add(bank);
      }
    return true;
  }
  if (!preset_choice::isBank(object)) return false;
  addBankChildren(static_cast<PPresetBank*>(object), out);
  return true;
}

PDeviceNode* PPresetInformerBase::getDeviceNode(GTreeEntry* entry) {
  return static_cast<PDeviceNode*>(findDataObjectAbove(entry, "PDeviceNode"));
}

// ---- PPresetChoiceInformer

PPresetChoiceInformer::PPresetChoiceInformer(PPresetBank* bank, PDeviceNode* node)
    : PPresetInformerBase(bank, 3), node_(node) {
  if (UController* controller = UController::get()) controller->addIdleReceiver(this);
}

PPresetChoiceInformer::~PPresetChoiceInformer() {
  if (UController* controller = UController::get()) controller->removeIdleReceiver(this);
  if (FMessenger* messenger = FMessenger::instance()) messenger->removeMessages(this);
}

// Compares flat indexes, not objects, because the tree's preset objects are made anew whenever the
// children are listed.
bool PPresetChoiceInformer::isCurrentPreset(CmObject* object) {
  if (!preset_choice::isBrowsePreset(object)) return false;
  return static_cast<PBrowsePreset*>(object)->getFlatIndex() ==
         preset_choice::currentIndexOf(node_, getRootBank());
}

// Presets show whether they are the current one; the other entries keep the base class's icons.
bool PPresetChoiceInformer::getEntryIcon(GTreeEntry* entry, bool open, int32_t& icon) {
  CmObject* object = entry ? entry->getData() : nullptr;
  if (!preset_choice::isBrowsePreset(object)) return PPresetInformerBase::getEntryIcon(entry, open, icon);
  icon = isCurrentPreset(object) ? kIconCurrent : kIconNormal;
  return true;
}

bool PPresetChoiceInformer::canHaveChildren(CmObject* object, GTreeEntry* parent) {
  GTree* tree = getTree();
  if (tree && tree->getRoot() && object == tree->getRoot()->getData()) return true;
  return PPresetInformerBase::canHaveChildren(object, parent);
}

// Gives -1 instead of a number for the root, and for any bank while a filter is set: the base
// class counts all presets and would include those the filter hides.
int PPresetChoiceInformer::countChildren(CmObject* object, bool foldersOnly) {
  GTree* tree = getTree();
  if (tree && tree->getRoot() && object == tree->getRoot()->getData()) return -1;
  if (preset_choice::isBank(object) && !preset_choice::filterText().isEmpty()) return -1;
  return PPresetInformerBase::countChildren(object, foldersOnly);
}

// A preset passes by its own name or by the name of a bank above it, the top bank excepted. With
// the filter "bass", a preset "Init" in a sub-bank "Bass Synths" passes. The walk goes up through
// the tree's entries, so it ends at the first bank that has no entry.
bool PPresetChoiceInformer::passes(PPresetBank* bank, const char* presetName) {
  const CmText& filter = preset_choice::filterText();
  if (preset_choice::containsText(presetName, filter)) return true;
  GTree* tree = getTree();
  if (!tree) return false;
  CmObject* object = bank;
  while (preset_choice::isBank(object)) {
    auto* line = static_cast<PPresetBank*>(object);
    if (!line->getParentBank()) break;  // the top bank's name never counts
    GTreeEntry* entry = tree->findEntryByPointer(line);
    if (!entry) break;
    if (preset_choice::containsText(line->getBankName(), filter)) return true;
    GTreeEntry* parent = entry->getParentEntry();
    object = parent ? parent->getData() : nullptr;
  }
  return false;
}

// Finds the passing preset number n, counted from 0, and returns a new object the caller owns. For
// "Bass 1", "Lead", "Bass 2" and the filter "bass", n = 1 gives the preset with bank index 2.
// Every call scans from the start, and null means there are no more than n.
PBrowsePreset* PPresetChoiceInformer::findPassingPreset(PPresetBank* bank, int32_t n) {
  if (!bank || n < 0) return nullptr;
  for (int32_t i = 0, seen = 0; i < bank->countPresets(); ++i) {
    const char* name = bank->getPresetName(i);
    if (!passes(bank, name)) continue;
    if (seen++ == n) return new PBrowsePreset(bank, name, i);
  }
  return nullptr;
}

// Collects the topmost sub-banks worth showing, by their own name or by a passing preset directly
// in them. A kept bank is not descended into, since its sub-banks are listed when its own children
// are asked for. A bank that isn't kept is replaced by whatever its sub-banks yield, so matches
// deep down move up in the list.
void PPresetChoiceInformer::collectBanks(PPresetBank* bank, CmContainer& out) {
  bool keep = false;
  if (bank->getParentBank()) {
    keep = preset_choice::containsText(bank->getBankName(), preset_choice::filterText());
    if (!keep)
      if (PBrowsePreset* first = findPassingPreset(bank, 0)) {
        keep = true;
        // The preset served only as proof that one passes; findPassingPreset handed over its
        // reference, so it is given back here.
        first->release();
      }
  }
  if (keep) {
    bank->addRef();
    out.add(bank);
    return;
  }
  for (int32_t i = 0; i < bank->countSubBanks(); ++i)
    if (PPresetBank* sub = bank->getSubBank(i)) collectBanks(sub, out);
}

// Without a filter the base class lists everything. With one, the top bank shows the banks
// gathered by collectBanks, while a bank below it shows all its direct sub-banks unfiltered. In
// both cases the bank's own presets follow, limited to those that pass.
bool PPresetChoiceInformer::getObjectChildren(CmObject* object, CmContainer& out, int& flags) {
  if (preset_choice::filterText().isEmpty()) return PPresetInformerBase::getObjectChildren(object, out, flags);
  flags |= 0x2;
  if (preset_choice::isNode(object)) {
    if (PPresetBank* bank = static_cast<PDeviceNode*>(object)->getPresetBank(0)) {
      bank->addRef();
      out.add(bank);
    }
    return true;
  }
  if (!preset_choice::isBank(object)) return false;
  auto* bank = static_cast<PPresetBank*>(object);
  if (bank->getParentBank()) {
    addSubBanks(bank, out);
  } else {
    for (int32_t i = 0; i < bank->countSubBanks(); ++i)
      if (PPresetBank* sub = bank->getSubBank(i)) collectBanks(sub, out);
  }
  for (int32_t n = 0;; ++n) {
    PBrowsePreset* preset = findPassingPreset(bank, n);
    if (!preset) break;
    out.add(preset);
  }
  return true;
}

bool PPresetChoiceInformer::canRemoveObject(CmObject*, intptr_t) { return false; }

bool PPresetChoiceInformer::beginEdit(GTreeEntry* entry, const URect&, int, GTreeViewerBase*,
                                      int mode) {
  // Mode 0 is Enter, 1 a double click (which closes the browser after applying).
  if (mode != 0 && mode != 1) return false;
  return openEntry(entry, mode);
}

// The tree is rooted at a bank, so there may be no node entry above; the node given at
// construction then stands in.
PDeviceNode* PPresetChoiceInformer::getDeviceNode(GTreeEntry* entry) {
  PDeviceNode* node = PPresetInformerBase::getDeviceNode(entry);
  return node ? node : node_;
}

// Each new selection restarts the wait, so moving quickly through the list with the keys doesn't
// apply every preset passed on the way.
void PPresetChoiceInformer::selectionChanged(GTreeViewerBase* viewer) {
  GTreeInformer::selectionChanged(viewer);
  informerFlags_ |= kSelectionChanged;
  // The controller keeps no activity time of its own: the waits count from this change.
  if (UController* controller = UController::get())
    selectionTime_ = controller->system().getTickCount();
}

void PPresetChoiceInformer::refreshViewers(bool resize) {
  for (int i = 0; i < countViewers(); ++i)
    if (GTreeViewerBase* viewer = getViewer(i)) {
      viewer->invalidate();
      if (resize) viewer->refit();
    }
}

// The preset's bank selects it by its local index for the entry's device node. False for entries
// other than presets, without a bank, or when the bank refuses.
bool PPresetChoiceInformer::applyEntry(GTreeEntry* entry) {
  CmObject* object = entry ? entry->getData() : nullptr;
  if (!preset_choice::isBrowsePreset(object)) return false;
  auto* preset = static_cast<PBrowsePreset*>(object);
  PPresetBank* bank = preset->getBank();
  return bank && bank->selectPreset(preset->getIndex(), getDeviceNode(entry));
}

void PPresetChoiceInformer::onIdle(uint32_t now) {
  if (!(informerFlags_ & kSelectionChanged)) return;
  const uint32_t last = selectionTime_;
  // Unsigned subtraction keeps the elapsed time right when the tick counter wraps: from 0xFFFFFFF0
  // to 0x10 gives 32.
  if (now - last < kApplyDelay) return;
  GTreeEntry* entry = nullptr;
  // Takes the first selected entry of the first viewer that has a selection; further selected
  // entries play no part.
  for (int i = 0; i < countViewers() && !entry; ++i)
    if (GTreeViewerBase* viewer = getViewer(i))
      if (GTreeSelection* selection = viewer->getSelection())
        if (selection->getEntries().getCount() > 0)
          entry = static_cast<GTreeEntry*>(selection->at(0));
  CmObject* object = entry ? entry->getData() : nullptr;
  bool changedSomething = false, bank = false;
  if (preset_choice::isBrowsePreset(object)) {
    if (!isCurrentPreset(object)) changedSomething = applyEntry(entry);
  } else if (preset_choice::isBank(object)) {
    bank = true;
    GTree* tree = getTree();
    // A bank waits for the longer delay before it opens (the flag stays until then).
    if (tree && now - last <= kExpandDelay) return;
    if (tree) changedSomething = tree->setExpanded(entry, true);
  }
  // Refitting is needed only after a bank opened, as that changes the number of rows; applying a
  // preset merely changes icons. The flag is then cleared whether or not anything changed, so a
  // refused preset isn't tried again until the selection changes.
  if (changedSomething) refreshViewers(bank);
  informerFlags_ &= ~kSelectionChanged;
}

int PPresetChoiceInformer::notify(FMessage& message) {
  if (message.isName("Idle")) {
    onIdle(uint32_t(message.getInt64("CurrentTicks")));
    return 1;
  }
  // Focus is set by a posted message because showCurrentPreset runs before openBrowser opens the
  // window. Viewers not in a window are skipped.
  if (message.isName("WantFocus")) {
    UController* controller = UController::get();
    for (int i = 0; i < countViewers() && controller; ++i)
      if (GTreeViewerBase* viewer = getViewer(i))
        if (viewer->getWindow()) controller->setFocusView(viewer);
    return 1;
  }
  return PPresetInformerBase::notify(message);
}

// A preset that is already current only closes the browser. Another one is applied first and
// closes it only when bit 0 of flags is set: Enter (0) applies and leaves the browser open, a
// second Enter then closes it, and a double click (1) does both. Any other entry toggles between
// open and closed.
bool PPresetChoiceInformer::openEntry(GTreeEntry* entry, int32_t flags) {
  if (!entry) return false;
  CmObject* object = entry->getData();
  const bool preset = preset_choice::isBrowsePreset(object);
  if (preset) {
    bool close = isCurrentPreset(object);
    if (!close) {
      if (!applyEntry(entry)) return false;
      close = (flags & 1) != 0;
    }
    if (close && closeTarget_)
      if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(closeTarget_, CmRef<FMessage>::adopt(new FMessage("closeWindow")));
  } else {
    GTree* tree = getTree();
    if (!tree || !tree->setExpanded(entry, !entry->isExpanded())) return false;
  }
  refreshViewers(!preset);
  return true;
}

// With a filter set the tree stays fully expanded; without one it is folded again before the
// search. If the current preset isn't in the tree, the first entry under the root is selected
// instead.
void PPresetChoiceInformer::showCurrentPreset() {
  GTree* tree = getTree();
  if (!tree || !tree->getRoot()) return;
  tree->expandAll(true);
  if (preset_choice::filterText().isEmpty()) tree->expandAll(false);
  GTreeEntry* found = nullptr;
  for (GTreeIterator it(tree, 9); !it.done() && !found; it.next())
    if (isCurrentPreset(it.current()->getData())) found = it.current();
  if (!found) found = tree->getRoot()->firstChild();
  if (found)
    for (int i = 0; i < countViewers(); ++i)
      if (auto* viewer = dynamic_cast<GTreeViewer*>(getViewer(i))) viewer->selectEntry(found, false, true);
  if (FMessenger* messenger = FMessenger::instance())
    messenger->postMessage(this, CmRef<FMessage>::adopt(new FMessage("WantFocus")));
}

// The same text again does nothing; null counts as empty. The tree has to be reloaded before
// showCurrentPreset, because its entries were listed under the old filter and the current preset
// may have come or gone.
void PPresetChoiceInformer::setFilter(const char* text) {
  CmText& filter = preset_choice::filterText();
  if (filter.compare(text ? text : "", kCaseDefault) == 0) return;
  preset_choice::reportUse("Set filter");
  filter.assign(text ? text : "");
  if (GTree* tree = getTree()) tree->reloadEntry(tree->getRoot());
  showCurrentPreset();
  refreshViewers(true);
}

// String values are taken to be the browser's filter field, which viewCreated points at this
// informer.
void PPresetChoiceInformer::update(CmObject* sender, int32_t hint) {
  if (sender && sender->isKindOf("UStringValue")) {
    setFilter(static_cast<UStringValue*>(sender)->getString().text());
    return;
  }
  PPresetInformerBase::update(sender, hint);
}

// ---- PPresetChoice

PPresetChoice::PPresetChoice() : PPresetChoice(URect(), 0, nullptr) {}

PPresetChoice::PPresetChoice(const URect& frame, uint32_t style, PDeviceNode* node)
    : UValueBox(frame, style, nullptr, "", 0), node_(node) {
  bindValue();
}

PPresetChoice::~PPresetChoice() {
  // The order matters: the informer first forgets the window so it posts no more close messages to
  // it, then the window goes, and the informer is released last because the window's tree view
  // works with it.
  if (informer_) informer_->setCloseTarget(nullptr);
  if (popup_) {
    // Its views name this box as their controller.
    if (popup_->getNativeWindow()) popup_->close();
    popup_->release();
  }
  dropInformer();
}

void PPresetChoice::dropInformer() {
  if (informer_) informer_->release();
  informer_ = nullptr;
}

PDeviceNode* PPresetChoice::presetNode() const { return preset_choice::presetNodeOf(node_); }

// Follows the node's current choice. When another choice is bound, the informer is dropped, since
// it was built for the earlier node and bank; openBrowser makes a new one. Without a choice the
// box shows an empty string value, made only once.
void PPresetChoice::bindValue() {
  PDeviceNode* node = presetNode();
  UValue* choice = node ? node->getPresetChoice() : nullptr;
  if (choice) {
    if (getValue() != choice) {
      UValueBox::bindValue(choice);
      dropInformer();
    }
  } else if (!getValue() || !getValue()->isKindOf("UStringValue")) {
    auto* empty = new UStringValue;
    UValueBox::bindValue(empty);
    empty->release();
  }
}

// Focus serves to edit the name in place, so it is wanted only with the double-click style and a
// bank that allows renaming.
bool PPresetChoice::wantsFocus() const {
  if (!(getDisplayStyle() & kDoubleClick)) return false;
  PDeviceNode* node = presetNode();
  PPresetBank* bank = node ? node->getPresetBank(0) : nullptr;
  return bank && bank->canRenamePresets() && UValueBox::wantsFocus();
}

bool PPresetChoice::onMouseDown(const UPoint& point) {
  // While the name is being edited in place the click belongs to the text.
  if (UController* controller = UController::get())
    if (controller->getEditView() == this) return UValueBox::onMouseDown(point);
  if (!getBounds().containsPoint(point)) return UValueBox::onMouseDown(point);
  UValue* value = getValue();
  // A disabled value still consumes the click; it just opens nothing.
  if (value && !value->isEnabled()) return true;
  doPresetChoice();
  return true;
}

namespace preset_choice {
// The menu walk of a bank: its sub-banks first (each walked the same way), then its own
// presets; ids count from 1 in that order.
struct MenuWalk {
  int32_t current = -1;  // the flat index shown ticked
  int32_t chosen = 0;    // finding: the id looked for
  int32_t id = 0;
  int32_t found = -1;
  // Ids are given to presets only, not to submenus. With a sub-bank of 2 presets and 3 presets of
  // the bank's own, the sub-bank gets ids 1 and 2 and the bank 3 to 5. A submenu left out for
  // being empty has used no ids, so the numbering still agrees with find.
  void build(PPresetBank* from, UMenu* into) {
    for (int32_t i = 0; i < from->countSubBanks(); ++i) {
      PPresetBank* sub = from->getSubBank(i);
      if (!sub) continue;
      auto* subMenu = new UMenu(sub->getBankName());
      build(sub, subMenu);
      if (subMenu->countOwnItems() > 0)
        into->appendSubItem(CmRef<UMenuItem>::adopt(subMenu));
      else
        subMenu->release();
    }
    for (int32_t i = 0; i < from->countPresets(); ++i) {
      UCommandMenuItem* item = into->appendItem(from->getPresetName(i), ++id);
      if (item && from->getFlatIndex(i) == current) item->setChecked(true);
    }
  }
  // Must visit banks and presets in the same order as build, or a menu id would lead to another
  // preset. In the example above, id 4 is the bank's own preset with local index 1. The walk stops
  // once found is set.
  void find(PPresetBank* from) {
    for (int32_t i = 0; i < from->countSubBanks() && found < 0; ++i)
      if (PPresetBank* sub = from->getSubBank(i)) find(sub);
    for (int32_t i = 0; i < from->countPresets() && found < 0; ++i)
      if (++id == chosen) found = from->getFlatIndex(i);
  }
};
}  // namespace preset_choice

UMenu* PPresetChoice::buildPresetMenu(PPresetBank* bank, int32_t current) {
  auto* menu = new UMenu;
  if (bank) {
    preset_choice::MenuWalk walk;
    walk.current = current;
    walk.build(bank, menu);
  }
  return menu;
}

// Turns a menu id back into a flat index by walking the bank again, so the bank must hold the same
// presets as when the menu was built. -1 for a null bank, for ids below 1 and for ids beyond the
// last preset.
int32_t PPresetChoice::presetOfMenuId(PPresetBank* bank, int32_t id) {
  if (!bank || id <= 0) return -1;
  preset_choice::MenuWalk walk;
  walk.chosen = id;
  walk.find(bank);
  return walk.found;
}

// A cancelled menu leaves the value alone. A chosen preset is set through the box's value, not on
// the bank directly, so the value's dependents hear of it.
void PPresetChoice::runMenu(PPresetBank* bank, const UPoint& screen) {
  UMenu* menu = buildPresetMenu(bank, preset_choice::currentIndexOf(presetNode(), bank));
  int32_t chosen = 0;
  const int picked = menu->trackPopup(screen, -1, &chosen, UMenu::kNoDefaultTag, nullptr);
  menu->release();
  const int32_t flat = picked >= 0 ? presetOfMenuId(bank, chosen) : -1;
  if (flat >= 0)
    if (UValue* value = getValue()) value->setValue(flat);
}

void PPresetChoice::doPresetChoice() {
  PDeviceNode* node = presetNode();
  PPresetBank* bank = node ? node->getPresetBank(0) : nullptr;
  if (!bank) return;
  preset_choice::reportUse("doPresetChoice");
  CmHold hold(this);
  UPoint corner(getBounds().left, getBounds().bottom);
  localToScreen(corner);
  // The plain menu serves only a single hook and a bank without sub-banks that has at most
  // kMenuLimit presets; everything else gets the browser.
  if (node->countBankHook() > 1 || bank->countSubBanks() > 0 || bank->countPresets() > kMenuLimit) {
    openBrowser(corner);
    return;
  }
  // Binds again first, so that runMenu sets the node's present choice and not one bound earlier.
  bindValue();
  runMenu(bank, corner);
}

void PPresetChoice::update(CmObject* sender, int32_t hint) {
  if (sender && sender == getValue() && hint == UValue::kHintChanged && isVisible() &&
      (getDisplayStyle() & kHorizValueBar))
    invalidate();
  UValueBox::update(sender, hint);
}

// Supplies the view for the template's "tree" element while openBrowser builds the browser, which
// is why the informer must exist by then. The viewer is remembered so that openBrowser can give it
// the focus.
CmObject* PPresetChoice::createView(UIDescriptionElement* element, CmObject*) {
  if (!element || !informer_ || !cmNameEquals(element->getName().text(), "tree")) return nullptr;
  URect rect;
  if (auto* view = dynamic_cast<UIViewElement*>(element)) view->getRect(rect);
  auto* tree = new GTreeView(rect, informer_, 2, 0x802);
  treeViewer_ = tree->getViewer();
  return tree;
}

CmObject* PPresetChoice::viewCreated(CmObject* view, UIDescriptionElement* element) {
  if (!view || !element || !informer_ || !cmNameEquals(element->getName().text(), "filter") ||
      !view->isKindOf("UTextEdit"))
    return view;
  UValue* value = static_cast<UTextEdit*>(view)->getValue();
  if (value) {
    // Shows the filter still in force from an earlier browser. Should this text reach the informer
    // as a change, setFilter ignores it because it equals the present filter.
    value->setText(preset_choice::filterText().text());
    value->setTarget(informer_, 0, false);
  }
  return view;
}

// Opens downwards from the point with half the screen's height, or with what is left below if that
// is less. When less than 30 percent is left, it goes above the point at half height. On a screen
// from 0 to 1000, y = 650 gives height 350 at 650; y = 800 leaves only 200, so it gets height 500
// at top 282.
URect PPresetChoice::browserRect(const UPoint& screen, const URect& screenRect) {
  const int32_t full = screenRect.getHeight();
  int32_t height = std::min(int32_t(0.5 * full), screenRect.bottom - screen.y);
  int32_t top = screen.y;
  if (height < int32_t(0.3 * full)) {
    height = int32_t(0.5 * full);
    top = screen.y - height - 18;
  }
  return URect(screen.x, top, screen.x + kBrowserWidth, top + height);
}

bool PPresetChoice::openBrowser(const UPoint& screen) {
  PDeviceNode* node = presetNode();
  PPresetBank* bank = node ? node->getPresetBank(0) : nullptr;
  if (!bank) return false;
  if (!informer_) informer_ = new PPresetChoiceInformer(bank, node);
  // The informer is kept between openings, and the shared filter may have changed through another
  // box meanwhile, so the entries are listed afresh.
  if (GTree* tree = informer_->getTree()) tree->reloadEntry(tree->getRoot());
  // Any viewer from an earlier browser is forgotten before the template is built; createView sets
  // the new one, and it stays null if the template has no tree.
  treeViewer_ = nullptr;
  UView* view = UIWizard::instance()->createViewFromTemplate("PopupPresetBrowser", this, nullptr);
  if (!view) return false;
  const URect rect = browserRect(screen, UDesktop::getScreenRect());
  view->setFrameRect(URect(0, 0, rect.getWidth(), rect.getHeight()), false);
  auto* popup = new UPopupWindow(rect, 0x1800, "");
  popup->setCloseOnDeactivate(true);
  popup->addSubView(view);
  if (treeViewer_) popup->setFocusView(treeViewer_);
  informer_->setCloseTarget(popup);
  // Has to follow the building of the view, as the tree's viewer must exist for the current preset
  // to be selected in it.
  informer_->showCurrentPreset();
  popup->open();
  if (UController* controller = UController::get())
    if (treeViewer_) controller->setFocusView(treeViewer_);
  if (UWindow* own = getWindow()) own->addChildWindow(popup);
  // The box keeps a reference of its own, so popup_ stays valid after the window closes on
  // deactivation; the destructor therefore checks for a native window before closing it. The
  // previous pop-up is released only now.
  popup->addRef();
  if (popup_) popup_->release();
  popup_ = popup;
  return true;
}
