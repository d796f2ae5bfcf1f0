/*
 * Supplies tree viewers with what they show and may do, such as titles, icons, children, order and
 * colours, and passes entry changes on to them. A viewer registers with its informer and holds a
 * reference to it, and the informer holds one to the tree. The informer's viewer list drives
 * entryChanged, collectSelection and selectEntries. The base informer gives simple default answers
 * for subclasses to override, while GTreeObjectsInformer puts questions to a list of member
 * informers. Brush and font come from the GTreeLook or, if it has none, from its scheme.
 */
#include "framework/lists/TreeInformer.h"

#include <cctype>
#include <memory>

#include "framework/base/MetaClass.h"
#include "framework/base/Dependencies.h"
#include "framework/controls/TextDisplay.h"
#include "framework/io/Messenger.h"
#include "framework/lists/Selection.h"
#include "framework/lists/Tree.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(GTreeViewerBase, GViewer, 0);
CM_REGISTER_CLASS(GTreeInformer, CmObject, 0);
CM_REGISTER_CLASS(GTreeObjectsInformer, GTreeInformer, 0);

namespace {

// One switch shared by all informers: while it is on, getFont applies the look's highlight text
// colour.
bool gHighlightedDrawing = false;

// Case-insensitive order of two titles; null reads as empty.
int compareTitles(const char* a, const char* b) {
  // tolower is undefined for negative values other than EOF, so characters above 127 have to be
  // read as unsigned.
  const auto* x = reinterpret_cast<const unsigned char*>(a ? a : "");
  const auto* y = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (;; ++x, ++y) {
    // The terminating zero takes part in the comparison, which puts the shorter title first: "Map"
    // against "Maps" meets 0 and 's' and gives -1.
    int cx = tolower(*x), cy = tolower(*y);
    if (cx != cy) return cx < cy ? -1 : 1;
    if (!cx) return 0;
  }
}

template <class Visit>
void forEachViewer(const CmLinkedList& viewers, Visit visit) {
  // The next node is read before the visit, so the visitor may take the current viewer out of the
  // list, but not the one after it.
  for (CmLinkedListNode* n = viewers.getHead(); n;) {
    auto* viewer = static_cast<GTreeViewerBase*>(n->element);
    n = n->next;
    visit(viewer);
  }
}

}  // namespace

// ---------------------------------------------------------------- GTreeViewerBase

GTreeViewerBase::GTreeViewerBase(const URect& frame, GTreeInformer* informer)
    : GViewer(frame, nullptr), informer_(informer) {
  setSelection(createSelection());
  if (informer_) {
    informer_->addRef();
    informer_->addViewer(this);
  }
}

// Cuts what could still lead back to the viewer before its memory goes: posted messages, the edit
// control's links and the informer's viewer list.
GTreeViewerBase::~GTreeViewerBase() {
  // Posted messages ("ResetEditControl") hold no reference to their target.
  if (FMessenger* messenger = FMessenger::instance()) messenger->removeMessages(static_cast<CmObject*>(this));
  if (UTextDisplay* edit = editControl_) {
    // Emptied first, so that code reached during the teardown no longer finds an edit control
    // here.
    editControl_ = nullptr;
    edit->removeDependent(this);
    // A value that targets this viewer would be left with a dangling pointer; one that targets
    // something else is not touched.
    if (UValue* value = edit->getValue())
      if (value->getTargetObject() == this) value->setTarget(nullptr, 0, false);
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->cancelDeferred(edit);
    removeSubView(edit);  // releases the sub-view list's reference
    edit->release();  // the viewer's own
  }
  if (informer_) {
    // Has to come before the release, which may destroy the informer.
    informer_->removeViewer(this);
    informer_->release();
  }
}

// Replaces a missing selection, or one of another type, with a new one from createSelection; what
// the old one contained is not carried over. The static_cast relies on createSelection returning a
// GTreeSelection.
GTreeSelection* GTreeViewerBase::getSelection() {
  auto* own = dynamic_cast<GTreeSelection*>(GViewer::getSelection());
  if (!own) {
    setSelection(createSelection());
    own = static_cast<GTreeSelection*>(selection_);
  }
  return own;
}

// Replaces the selection with the given entries. Notifying is off meanwhile, so the emptied and
// half-filled states are not announced. The result is false when the selection ends up empty, for
// instance because no entries were given.
bool GTreeViewerBase::selectEntries(CmContainer& entries) {
  GTreeSelection* selection = getSelection();
  selection->setNotifying(false);
  selection->removeAll();
  std::unique_ptr<CmIterator> it(newEntryIteratorOf(entries));
  while (it && !it->isDone()) selection->add(it->next());
  selection->setNotifying(true);
  return !selection->isEmpty();
}

// ---------------------------------------------------------------- GTreeLook

GTreeLook::GTreeLook(UScheme* fromScheme) : scheme(fromScheme) {
  if (scheme) scheme->addRef();
  reset();
}

// Brush and font are duplicated because each look releases its own. The scheme is shared, so it
// needs one more reference.
GTreeLook::GTreeLook(const GTreeLook& other)
    : focusColor(other.focusColor),
      selectionColor(other.selectionColor),
      expanderFillColor(other.expanderFillColor),
      dropTargetColor(other.dropTargetColor),
      folderFillColor(other.folderFillColor),
      lineColor(other.lineColor),
      spareColor(other.spareColor),
      gridColor(other.gridColor),
      highlightTextColor(other.highlightTextColor),
      closedFolderIcon(other.closedFolderIcon),
      openFolderIcon(other.openFolderIcon),
      backgroundBrush(other.backgroundBrush ? new UBrush(*other.backgroundBrush) : nullptr),
      font(other.font ? new UFont(*other.font) : nullptr),
      scheme(other.scheme) {
  if (scheme) scheme->addRef();
}

GTreeLook::~GTreeLook() {
  if (backgroundBrush) backgroundBrush->release();
  if (font) font->release();
  if (scheme) scheme->release();
}

// Goes back to the scheme's colours and fixed ones. Dropping the look's own brush and font makes
// getBackgroundBrush and getFont use the scheme's again. Without a scheme, the focus, selection
// and highlight text colours keep their values.
void GTreeLook::reset() {
  if (backgroundBrush) backgroundBrush->release();
  if (font) font->release();
  backgroundBrush = nullptr;
  font = nullptr;
  if (scheme) {
    const UColor& focus = scheme->getBrushColor(24);
    const UColor& selection = scheme->getBrushColor(30);
    // When the scheme uses one colour for both focus and selection, a predefined colour stands in
    // for the focus so that the two can be told apart.
    focusColor = focus.equals(selection) ? UColor::UColorPredefined(12) : focus;
    selectionColor = selection;
    highlightTextColor = scheme->getBrushColor(31);
  }
  expanderFillColor = UColor::UColorPredefined(1);
  dropTargetColor = UColor::UColorPredefined(9);
  folderFillColor = UColor::UColorPredefined(24);
  lineColor = UColor::UColorPredefined(9);
  spareColor = UColor::UColorPredefined(1);
  gridColor = UColor::UColorPredefined(7);
  closedFolderIcon = 0;
  openFolderIcon = 0;
}

// ---------------------------------------------------------------- GTreeInformer

GTreeInformer::GTreeInformer(GTree* tree, int32_t options)
    : tree_(tree), options_(options), look_(UScheme::getApplicationScheme()) {
  // An informer takes the place of the tree's own informer only if that place is free. It holds a
  // reference to the tree in either case.
  if (tree_) {
    if (!tree_->getInformer()) tree_->setInformer(this);
    tree_->addRef();
  }
}

// A copy shares the tree and holds a reference to it, but takes over no viewers and does not
// become the tree's informer.
GTreeInformer::GTreeInformer(const GTreeInformer& other)
    : CmObject(), tree_(other.tree_), options_(other.options_), look_(other.look_) {
  if (tree_) tree_->addRef();
}

void GTreeInformer::setOption(int32_t bits, bool on) { options_ = on ? (options_ | bits) : (options_ & ~bits); }

GTreeInformer::~GTreeInformer() {
  // The tree's pointer to this informer is cleared before the release, as the tree may not survive
  // it.
  if (tree_) {
    // A copy leaves the tree's own informer in place.
    if (tree_->getInformer() == this) tree_->setInformer(nullptr);
    tree_->release();
  }
}

const char* GTreeInformer::getTitle(CmObject* object) {
  auto* model = dynamic_cast<GModel*>(object);
  return model ? model->getName().text() : nullptr;
}

bool GTreeInformer::renameObject(GTreeEntry*, const char*) { return false; }

// The result, not the icon, says whether there was an answer: a model gives 1 even if its icon is
// 0.
int GTreeInformer::getObjectIcon(CmObject* object, bool, int32_t& icon) {
  icon = 0;
  auto* model = dynamic_cast<GModel*>(object);
  if (!model) return 0;
  icon = model->getIcon();
  return 1;
}

bool GTreeInformer::getEntryIcon(GTreeEntry*, bool, int32_t& icon) {
  icon = 0;
  return false;
}

// Here and in setupColumns, beginEdit and endEdit, false means not handled, which makes
// GTreeObjectsInformer ask its next member.
bool GTreeInformer::drawCell(GTreeEntry*, UDrawPort&, const URect&, int, int) { return false; }
bool GTreeInformer::setupColumns(CmObject*, UColumnList*, bool) { return false; }
bool GTreeInformer::isColumnSelectable(int) { return true; }
bool GTreeInformer::beginEdit(GTreeEntry*, const URect&, int, GTreeViewerBase*, int) { return false; }
bool GTreeInformer::endEdit(GTreeEntry*, int, UValue*, const URect*) { return false; }
bool GTreeInformer::canHaveChildren(CmObject*, GTreeEntry*) { return false; }
bool GTreeInformer::isEntryVisible(GTreeEntry*) { return true; }
bool GTreeInformer::getObjectChildren(CmObject*, CmContainer&, int&) { return false; }
bool GTreeInformer::getEntryChildren(GTreeEntry*, CmContainer&, int&) { return false; }
// GTreeObjectsInformer looks for results above zero, so a member that keeps this -1 adds no
// children to its answer.
int GTreeInformer::countChildren(CmObject*, bool) { return -1; }
bool GTreeInformer::canAddObjects(CmContainer*, GTreeEntry*) { return false; }
bool GTreeInformer::canRemoveObject(CmObject*, intptr_t) { return true; }
bool GTreeInformer::moveObjects(CmContainer*, CmObject*, CmObject*) { return true; }
int GTreeInformer::removeEntries(CmContainer&) { return 0; }
bool GTreeInformer::acceptDrop(CmContainer&, GTreeEntry*) { return false; }

// Dropped objects pass through unchanged and in their order; a null iterator adds nothing.
bool GTreeInformer::convertDropped(CmContainer& in, CmContainer& out) {
  std::unique_ptr<CmIterator> it(in.newIterator());
  while (it && !it->isDone()) out.add(it->next());
  return true;
}

bool GTreeInformer::canDrop(CmObject*, CmObject*) { return true; }
bool GTreeInformer::removeObjects(CmContainer*, CmObject*) { return true; }
bool GTreeInformer::canRename(CmObject*) { return true; }
int GTreeInformer::getNameColumn() { return 0; }
bool GTreeInformer::expanderClicked(GTreeEntry*) { return false; }

// Folders come before other entries whatever their titles, so a folder "Zoo" precedes a plain
// entry "Ant". Titles decide only within the same kind, and an entry without data sorts as if its
// title were empty. getTitle is asked on this object, so an overriding informer's titles set the
// order too.
int GTreeInformer::compareEntries(GTreeEntry* a, GTreeEntry* b) {
  const bool folderA = a->isFolder(), folderB = b->isFolder();
  if (folderA != folderB) return folderA ? -1 : 1;
  const char* titleA = a->getData() ? getTitle(a->getData()) : nullptr;
  const char* titleB = b->getData() ? getTitle(b->getData()) : nullptr;
  return compareTitles(titleA, titleB);
}

void GTreeInformer::saveSelection(GSelection*, CmContainer&) {}
int GTreeInformer::getEntryKey(GTreeEntry*) { return 0; }
GTreeEntry* GTreeInformer::findEntryByKey(GTreeEntry*, int) { return nullptr; }
void GTreeInformer::restoreSelection(GSelection*, GTreeEntry*, CmContainer&) {}
void GTreeInformer::hover(GTreeEntry*, int, int) {}
CmObject* GTreeInformer::objectForSelection(CmObject* object) { return object; }
void GTreeInformer::selectionChanged(GTreeViewerBase*) {}

// Accepts an entry or an object the tree can trace to one; otherwise the result is 0 and no viewer
// is told. A loaded entry is rebuilt on reload. In the other cases the entry is sorted in again if
// its parent is sorted and the tree has kSortNewEntries. The viewers are updated last, when the
// tree already has its new shape.
int GTreeInformer::entryChanged(CmObject* x, bool redraw, bool reload) {
  if (!x || !tree_) return 0;
  auto* entry = dynamic_cast<GTreeEntry*>(x);
  if (!entry) entry = tree_->findEntryByPointer(x);
  if (!entry) return 0;
  if (reload && entry->isLoaded()) {
    // A first round goes to the viewers with hint 0 and kReloading set, before reloadEntry changes
    // anything. The flag lets them tell this round from the update at the end.
    entry->setFlag(GTreeEntry::kReloading, true);
    const bool isRoot = entry == tree_->getRoot();
    int told = 0;
    forEachViewer(viewers_, [&](GTreeViewerBase* viewer) {
      static_cast<CmObject*>(viewer)->update(entry, 0);
      ++told;
    });
    entry->setFlag(GTreeEntry::kReloading, false);
    tree_->reloadEntry(entry);
    // A root left collapsed by the reload is opened again, but only if there was a viewer to tell.
    if (!entry->isExpanded() && isRoot && told > 0) tree_->setExpanded(entry, true);
  } else if (GTreeEntry* parent = entry->getParentEntry();
             parent && tree_->hasOption(GTree::kSortNewEntries) && parent->isSorted()) {
    // The neighbours show whether sorting changed anything. If B in A, B, C is renamed to D, its
    // neighbours change from A and C to C and none, so kMoved is set; a new title that keeps its
    // place sets nothing.
    GTreeEntry* before = entry->previousSibling();
    GTreeEntry* after = entry->nextSibling();
    // Keeps the entry alive during the resort, whatever happens to the list's reference, since it
    // is still used below.
    entry->addRef();
    parent->resortChild(tree_, entry);
    if (entry->previousSibling() != before || entry->nextSibling() != after)
      entry->setFlag(GTreeEntry::kMoved, true);
    entry->release();
  }
  const int32_t hint = (reload ? kReloadHint : 0) | (redraw ? kRedrawHint : 0);
  UWindow* window = nullptr;
  bool wasSuspended = false;
  forEachViewer(viewers_, [&](GTreeViewerBase* viewer) {
    // The first viewer with a window supplies the one to suspend, before that viewer's update, so
    // that the changes appear in a single paint.
    if (redraw && !window) {
      window = viewer->getWindow();
      if (window) {
        wasSuspended = window->isPaintSuspended();
        window->setPaintSuspended(true);
      }
    }
    static_cast<CmObject*>(viewer)->update(entry, hint);
  });
  // A window that was already suspended stays so, because whoever suspended it also ends it.
  // Otherwise painting resumes here and the collected changes are drawn.
  if (redraw && window && !wasSuspended) {
    window->setPaintSuspended(false);
    window->paint(true);
  }
  // kMoved is valid only during the update round above; left set, it would make the next change
  // look like a move.
  entry->setFlag(GTreeEntry::kMoved, false);
  return 1;
}

// Adds the selections of all viewers, or of just one, to what out already holds. An object
// selected in two viewers is added once. The result tells whether out grew, so it is false when
// everything selected was in there before.
bool GTreeInformer::collectSelection(CmContainer& out, bool objectsOnly, GTreeViewerBase* only) {
  const int before = out.getCount();
  forEachViewer(viewers_, [&](GTreeViewerBase* viewer) {
    if (only && viewer != only) return;
    GTreeSelection* selection = viewer->getSelection();
    if (!selection || selection->isEmpty()) return;
    std::unique_ptr<CmIterator> it(objectsOnly ? selection->newIterator()
                                               : selection->newEntryIterator());
    while (it && !it->isDone()) {
      CmObject* item = it->next();
      // When only objects are wanted, items that are tree entries themselves are left out.
      if (!item || (objectsOnly && dynamic_cast<GTreeEntry*>(item))) continue;
      if (!out.contains(item)) out.add(item);
    }
  });
  return out.getCount() > before;
}

bool GTreeInformer::selectEntries(CmContainer& entries) {
  bool any = false;
  // Each viewer gets the new selection, even after one has already reported success.
  forEachViewer(viewers_, [&](GTreeViewerBase* viewer) {
    if (viewer->selectEntries(entries)) any = true;
  });
  return any;
}

GTreeViewerBase* GTreeInformer::getViewer(int index) const {
  return static_cast<GTreeViewerBase*>(viewers_.at(index));
}

CmObject* GTreeInformer::findDataObject(const CmObject* object, const char* className) const {
  GTreeEntry* entry = tree_ ? tree_->findEntryByPointer(object) : nullptr;
  return entry ? findDataObjectAbove(entry, className) : nullptr;
}

// The search starts at the entry itself and climbs to the root, so the nearest match wins. It
// gives null without a class name or a match.
CmObject* findDataObjectAbove(const GTreeEntry* entry, const char* className) {
  if (!className) return nullptr;
  for (const GTreeEntry* e = entry; e; e = e->getParentEntry())
    if (e->getData() && e->getData()->isKindOf(className)) return e->getData();
  return nullptr;
}

// The look's own brush comes first, then the scheme's. The static brush is there because the
// result is a reference and must refer to something that outlives the call.
const UBrush& GTreeInformer::getBackgroundBrush() const {
  static const UBrush plain;
  if (look_.backgroundBrush) return *look_.backgroundBrush;
  return look_.scheme ? look_.scheme->getBrush(28) : plain;
}

// The result refers to one font shared by all informers, and the next call overwrites it, so a
// caller that needs it longer must copy it. Working on this copy also keeps the highlight colour
// out of the look's own font and the scheme's.
const UFont& GTreeInformer::getFont() const {
  static UFont shared;
  if (look_.font)
    shared = *look_.font;
  else if (look_.scheme)
    shared = look_.scheme->getFont(9);
  if (gHighlightedDrawing) shared.setColor(look_.highlightTextColor);
  return shared;
}

// The look stores its own copy, so later changes to the caller's brush have no effect here.
void GTreeInformer::setBackgroundBrush(const UBrush& brush) {
  if (look_.backgroundBrush) look_.backgroundBrush->release();
  look_.backgroundBrush = new UBrush(brush);
}

void GTreeInformer::setBackgroundColor(const UColor& colour) {
  if (look_.backgroundBrush) look_.backgroundBrush->release();
  look_.backgroundBrush = new UBrush(colour);
}

void GTreeInformer::setFont(const UFont& font) {
  if (look_.font) look_.font->release();
  look_.font = new UFont(font);
}

void GTreeInformer::setFolderIcons(int32_t closed, int32_t open) {
  look_.closedFolderIcon = closed;
  look_.openFolderIcon = open;
}

// Reaches every informer, not just this one, so it has to be switched off again once the
// highlighted part is drawn.
void GTreeInformer::setHighlightedDrawing(bool on) { gHighlightedDrawing = on; }

// ---------------------------------------------------------------- GTreeObjectsInformer

GTreeObjectsInformer::GTreeObjectsInformer(GTree* tree, int32_t options) : GTreeInformer(tree, options) {
  members_.setOwnership(CmContainer::kOwning);
}

GTreeObjectsInformer::GTreeObjectsInformer(const GTreeObjectsInformer& other)
    : GTreeInformer(other), members_(other.members_) {}

GTreeObjectsInformer::~GTreeObjectsInformer() { members_.removeAll(); }

bool GTreeObjectsInformer::addInformer(GTreeInformer* member) {
  // The member list is owning: on success the caller's reference belongs to it, and after false it
  // is still the caller's.
  return member && members_.append(member);
}

template <class Ask>
bool GTreeObjectsInformer::anyMember(Ask ask) const {
  // Members are asked in the order they were added, and the first true ends the search. Callers
  // that need to hear all members return false from ask and gather the result in a captured
  // variable.
  for (CmLinkedListNode* n = members_.getHead(); n; n = n->next)
    if (ask(static_cast<GTreeInformer*>(n->element))) return true;
  return false;
}

// The first title that is not null wins, even an empty one. A member that keeps the base getTitle
// answers for any GModel, so members after it are not asked about models.
const char* GTreeObjectsInformer::getTitle(CmObject* object) {
  if (!object) return nullptr;
  const char* title = nullptr;
  if (anyMember([&](GTreeInformer* m) { return (title = m->getTitle(object)) != nullptr; })) return title;
  return GTreeInformer::getTitle(object);
}

bool GTreeObjectsInformer::renameObject(GTreeEntry* entry, const char* text) {
  return entry && anyMember([&](GTreeInformer* m) { return m->renameObject(entry, text); });
}

// Results of 0 or less pass the question on. If no member answers, the base version sets icon
// afresh, so a value left by a declining member does not get out.
int GTreeObjectsInformer::getObjectIcon(CmObject* object, bool open, int32_t& icon) {
  icon = 0;
  if (!object) return 0;
  int answer = 0;
  if (anyMember([&](GTreeInformer* m) { return (answer = m->getObjectIcon(object, open, icon)) > 0; }))
    return answer;
  return GTreeInformer::getObjectIcon(object, open, icon);
}

bool GTreeObjectsInformer::getEntryIcon(GTreeEntry* entry, bool open, int32_t& icon) {
  if (entry && anyMember([&](GTreeInformer* m) { return m->getEntryIcon(entry, open, icon); })) return true;
  // Members that declined may have written to icon, so it is cleared again.
  icon = 0;
  return false;
}

bool GTreeObjectsInformer::drawCell(GTreeEntry* entry, UDrawPort& port, const URect& cell, int column,
                                    int row) {
  return entry && anyMember([&](GTreeInformer* m) { return m->drawCell(entry, port, cell, column, row); });
}

// Stops at the first member that sets up columns, so the columns of several members are not mixed.
bool GTreeObjectsInformer::setupColumns(CmObject* object, UColumnList* columns, bool flag) {
  return object && anyMember([&](GTreeInformer* m) { return m->setupColumns(object, columns, flag); });
}

bool GTreeObjectsInformer::beginEdit(GTreeEntry* entry, const URect& cell, int column,
                                     GTreeViewerBase* viewer, int mode) {
  return entry &&
         anyMember([&](GTreeInformer* m) { return m->beginEdit(entry, cell, column, viewer, mode); });
}

bool GTreeObjectsInformer::endEdit(GTreeEntry* entry, int column, UValue* value, const URect* cell) {
  return entry && anyMember([&](GTreeInformer* m) { return m->endEdit(entry, column, value, cell); });
}

// One member's yes is enough; a null object is refused without asking.
bool GTreeObjectsInformer::canHaveChildren(CmObject* object, GTreeEntry* parent) {
  return object && anyMember([&](GTreeInformer* m) { return m->canHaveChildren(object, parent); });
}

bool GTreeObjectsInformer::isEntryVisible(GTreeEntry* entry) {
  if (entry) anyMember([&](GTreeInformer* m) { return m->isEntryVisible(entry); });
  return true;
}

bool GTreeObjectsInformer::getObjectChildren(CmObject* object, CmContainer& out, int& flags) {
  if (!object) return false;
  bool any = false;
  anyMember([&](GTreeInformer* m) {
    // The call stands left of the ||, so each member still adds its children after an earlier one
    // has succeeded. They all write to the same out and flags.
    any = m->getObjectChildren(object, out, flags) || any;
    return false;
  });
  return any;
}

// The result is only a yes or no, not a sum: members answering 3 and -1 give 1, and members
// answering 0 and -1 give 0.
int GTreeObjectsInformer::countChildren(CmObject* object, bool foldersOnly) {
  if (!object) return 0;
  bool some = false;
  anyMember([&](GTreeInformer* m) {
    some = m->countChildren(object, foldersOnly) > 0 || some;
    return false;
  });
  return some ? 1 : 0;
}

// One consenting member is enough, and the base version consents to everything; without members
// the answer is false.
bool GTreeObjectsInformer::canRename(CmObject* object) {
  if (!object) return false;
  bool any = false;
  anyMember([&](GTreeInformer* m) {
    any = m->canRename(object) || any;
    return false;
  });
  return any;
}
