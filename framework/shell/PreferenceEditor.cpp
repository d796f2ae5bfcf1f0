/*
 * Builds the preferences dialog from a tree: folders on the left, the page of the focused folder
 * on the right. build() runs once, called by the constructor that takes a tree or by the setup
 * message in notify(), and makes the dialog a dependent of the tree viewer. Focus changes then
 * arrive in update() and lead to showSelection(), which takes the page from pages_ or has
 * makePage() create it. Button values also arrive in update() and go on to pressed(). Preferences
 * marked as on a page are the ones OK and Apply write, and the destructor stores the focused
 * folder's index for the next dialog.
 */
#include "framework/shell/PreferenceEditor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/String.h"
#include "framework/controls/DialogControl.h"
#include "framework/controls/Form.h"
#include "framework/controls/Label.h"
#include "framework/controls/TextDisplay.h"
#include "framework/controls/TextMeasure.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/lists/Preferences.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeView.h"
#include "framework/lists/TreeViewer.h"
#include "framework/views/Controller.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Value.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_CLASS(GPreferenceTreeInformer, GTreeInformer, 0);
CM_REGISTER_CLASS(GPreferenceEditor, UWindow, 0);

namespace preference_editor {

// Without a scheme each measure is 0, which is why layout() puts lower bounds on the button size.
int32_t metric(const UScheme* scheme, int index) { return scheme ? scheme->getMetric(index) : 0; }

// The entry's preference (lent), or null.
GPreference* preferenceOf(const GTreeEntry* entry) {
  return entry ? dynamic_cast<GPreference*>(entry->getData()) : nullptr;
}

const char* entryName(const GTreeEntry* entry) {
  if (const char* own = entry->getOwnName()) return own;
  if (auto* model = dynamic_cast<GModel*>(entry->getData())) return model->getName().text();
  return "";
}

// Depth first below the entry; stops when visit answers false.
bool walk(GTreeEntry* entry, const std::function<bool(GTreeEntry*)>& visit) {
  // The entry passed in is not visited itself. A false from any depth ends every level above it,
  // so one refusal stops the whole walk.
  for (GTreeEntry* child = entry->firstChild(); child; child = child->nextSibling())
    if (!visit(child) || !walk(child, visit)) return false;
  return true;
}

}  // namespace preference_editor

using namespace preference_editor;

// ---- statics

bool GPreferenceEditor::getEntryPath(const GTreeEntry* entry, CmTextBase& out) {
  if (!entry) return false;
  std::vector<const char*> names;
  // The loop ends at the entry without a parent, so the root's name is left out. Devices below
  // Audio below the root gives "Audio-Devices"; the root itself gives an empty text and still
  // true.
  for (const GTreeEntry* e = entry; e && e->getParentEntry(); e = e->getParentEntry())
    names.push_back(entryName(e));
  std::string text;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    if (!text.empty()) text += '-';
    text += *name;
  }
  out.assign(text.c_str());
  return true;
}

void GPreferenceEditor::forEachFolder(const GTree* tree,
                                      const std::function<bool(GTreeEntry*)>& visit) {
  if (!tree || !tree->getRoot()) return;
  // Leaves answer true here, so they are passed over without ending the walk. The resulting order
  // defines the folder index that build() and folderIndexOf() share.
  walk(tree->getRoot(), [&](GTreeEntry* entry) { return !entry->isFolder() || visit(entry); });
}

// Counts folders in the order build() uses, so a stored index finds the same folder while the tree
// is unchanged. With folders A, A1 (inside A) and B, B gives 2. A leaf, a null entry or one from
// elsewhere gives -1.
int32_t GPreferenceEditor::folderIndexOf(const GTree* tree, const GTreeEntry* entry) {
  int32_t index = 0, found = -1;
  forEachFolder(tree, [&](GTreeEntry* folder) {
    if (folder == entry) found = index;
    ++index;
    return found < 0;
  });
  return found;
}

// ---- construction

GPreferenceEditor::GPreferenceEditor()
    : UModalDialog(URect(0, 0, kWidth, kHeight), 0, translateText("Preferences")) {}

GPreferenceEditor::GPreferenceEditor(GTree* tree, int32_t focusIndex) : GPreferenceEditor() {
  build(tree, focusIndex);
}

void GPreferenceEditor::build(GTree* tree, int32_t focusIndex) {
  if (tree_ || !tree) return;
  tree_ = tree;
  layout();
  // The marks live in the tree's preferences, not in the dialog. One left set would make Apply
  // call applyPage() on a preference this dialog has not shown.
  forEachPreference([](GPreference* preference) { preference->setOnPage(false); });
  // -1 asks for the stored index; when the group or key is missing, the first folder (0) is used.
  if (focusIndex == -1) {
    int32_t stored = 0;
    if (FDefaults* group = FDefaultPool::global().getGroup(kGroup, 0, false))
      if (!group->getInt(kFocusKey, stored)) stored = 0;
    focusIndex = stored;
  }
  GTreeEntry* first = nullptr;
  GTreeEntry* chosen = nullptr;
  int32_t index = 0;
  // The walk ends at the wanted folder. An index past the end, such as 7 with three folders,
  // leaves chosen null, and the first folder is taken.
  forEachFolder(tree_, [&](GTreeEntry* folder) {
    if (!first) first = folder;
    if (index++ == focusIndex) chosen = folder;
    return !chosen;
  });
  if (GTreeViewer* viewer = getViewer()) viewer->addDependent(this);
  selectFolder(chosen ? chosen : first);
  // Reached with nothing shown when, for example, the tree has no folders and selectFolder() got
  // null. showSelection() then looks for some other entry to select.
  if (!shown_) showSelection();
  setSizeLimits(URect(kMinWidth, kMinHeight, 50000, 50000));
}

void GPreferenceEditor::layout() {
  UScheme* scheme = getScheme();
  const int32_t s = metric(scheme, UScheme::kMargin);
  const int32_t bh = std::max<int32_t>(metric(scheme, 1), 16);
  const int32_t bw = std::max<int32_t>(metric(scheme, 2), 60);
  const UPoint size = getSize();

  // Tree, title and page in a frame over everything but the button row.
  auto* frame = new UView(URect(s, s, size.x - s, size.y - bh - 3 * s), nullptr);
  frame->setAttachment(kAttachMask);
  // The parts below are placed in the frame's own coordinates, so they use its size and not the
  // dialog's.
  const int32_t fw = frame->getWidth(), fh = frame->getHeight();
  auto* informer = new GPreferenceTreeInformer(tree_);
  treeView_ = new GTreeView(URect(0, 0, kTreeWidth, fh), informer,
                            GTreeViewer::kHideLeaves | GTreeViewer::kHideRoot, 19);
  informer->release();
  treeView_->setAttachment(kAttachLeft | kAttachTop | kAttachBottom);
  frame->addSubView(CmRef<UView>::adopt(treeView_));
  const int32_t left = kTreeWidth + s;
  title_ = new UTextDisplay(URect(left, 0, fw, bh), UTextDisplay::kNoTitle, nullptr, "", 0);
  title_->setAttachment(kAttachLeft | kAttachRight | kAttachTop);
  frame->addSubView(CmRef<UView>::adopt(title_));
  pageFrame_ = new UFrame(URect(left, bh + s, fw, fh), UFrame::kWorkArea, "page");
  pageFrame_->setAttachment(kAttachMask);
  frame->addSubView(CmRef<UView>::adopt(pageFrame_));
  addSubView(CmRef<UView>::adopt(frame));

  UPoint ok;
  addOkCancelButtons(1, -1, &ok);
  // Leaves one margin between frame and buttons. With height 400, bh 20 and s 8, the frame ends at
  // 356 and the buttons span 364 to 384.
  const int32_t top = size.y - bh - 2 * s;
  const char* titles[] = {"Defaults", "Apply"};
  const int tags[] = {kDefaultsTag, kApplyTag};
  // Falls back to room for two buttons when ok.x is not positive. The loop then works leftwards,
  // Defaults first: with width 600, bw 80 and s 8, Defaults spans 408 back to 328 and Apply 320
  // back to 240.
  int32_t right = (ok.x > 0 ? ok.x : getSize().x - 2 * bw - 3 * s) - s;
  for (int i = 0; i < 2; ++i) {
    auto* button = new UTextButton(URect(right - bw, top, right, top + bh), 0, nullptr,
                                   translateText(titles[i]));
    button->setTarget(this, tags[i]);
    button->setAttachment(kAttachRight | kAttachBottom);
    addSubView(CmRef<UView>::adopt(button));
    right -= bw + s;
  }
  addHelpButton("preferences");
}

void GPreferenceEditor::forEachPreference(const std::function<void(GPreference*)>& visit) const {
  if (!tree_ || !tree_->getRoot()) return;
  walk(tree_->getRoot(), [&](GTreeEntry* entry) {
    if (GPreference* preference = preferenceOf(entry)) visit(preference);
    return true;
  });
}

GPreferenceEditor::~GPreferenceEditor() {
  // A dialog that never got a tree has no focus to store and must not overwrite the stored index.
  if (!tree_) return;
  int32_t focus = std::max(0, folderIndexOf(tree_, getFocusEntry()));
  // Stop listening before the pages are taken apart, so that no viewer change can start
  // showSelection() on a half-destroyed dialog.
  if (GTreeViewer* viewer = getViewer()) viewer->removeDependent(this);
  // Controls go before the page copies they show.
  takeOutPage();
  // Each non-null entry holds the reference makePage() returned; null stands for a folder without
  // a page.
  for (auto& page : pages_)
    if (page.second) page.second->release();
  pages_.clear();
  forEachPreference([](GPreference* preference) {
    preference->releaseView();
    preference->setOnPage(false);
  });
  if (FDefaults* group = FDefaultPool::global().getGroup(kGroup, 0, true))
    group->setInt(kFocusKey, focus);
}

// ---- selection

GTreeViewer* GPreferenceEditor::getViewer() const {
  return treeView_ ? treeView_->getViewer() : nullptr;
}

GTreeEntry* GPreferenceEditor::getFocusEntry() const {
  GTreeViewer* viewer = getViewer();
  return viewer ? viewer->getCurrent() : nullptr;
}

void GPreferenceEditor::selectFolder(GTreeEntry* entry) {
  GTreeViewer* viewer = getViewer();
  if (!viewer || !entry) return;
  viewer->selectEntry(entry, false, true);
  // The viewer may already have told update() during the selection. shown_ then matches the
  // current entry and the page is not built twice.
  if (shown_ != viewer->getCurrent()) showSelection();
}

void GPreferenceEditor::takeOutPage() {
  if (!currentPage_) return;
  pageFrame_->removeSubView(currentPage_);
  currentPage_ = nullptr;
}

void GPreferenceEditor::showSelection() {
  // Selecting or resizing below can lead back here; showing_ turns such nested calls away.
  if (!pageFrame_ || showing_) return;
  showing_ = true;
  takeOutPage();
  invalidate();
  GTreeEntry* entry = getFocusEntry();
  shown_ = entry;
  UScheme* scheme = getScheme();
  const int32_t s = metric(scheme, UScheme::kMargin);
  UStringValue* titleText = title_ ? dynamic_cast<UStringValue*>(title_->getValue()) : nullptr;
  if (!entry) {
    if (titleText) titleText->setStringUpdating("");
    // Cleared before selectFolder(), whose nested call has to get past the guard. If the viewer
    // does not take the entry, its current entry and shown_ are both null and the recursion ends.
    showing_ = false;
    GTreeEntry* first = nullptr;
    walk(tree_->getRoot(), [&](GTreeEntry* e) {
      if (e->getData() || e->hasChildren()) first = e;
      return !first;
    });
    if (first) selectFolder(first);
    return;
  }
  CmText path;
  getEntryPath(entry, path);
  if (titleText) titleText->setStringUpdating(path.text());
  if (title_) {
    // A text 300 wide with margin 8 needs 316; in a title 250 wide the missing 66 is kept for the
    // resize below.
    const int32_t needed = measureTextWidth(title_->getTextFont(), path.text()) + 2 * s;
    if (needed > title_->getWidth()) extraTitleWidth_ = needed - title_->getWidth();
  }

  URect frameRect;
  pageFrame_->getSizeRect(frameRect);
  UView* page = nullptr;
  bool fitted = false;
  auto cached = pages_.find(entry);
  if (cached == pages_.end()) {
    page = makePage(entry);
    // A null result is stored too, so a folder without a page is not tried again on each visit.
    pages_[entry] = page;
  } else {
    page = cached->second;
    // The frame may have grown since this page was last shown. Only pages attached on all sides
    // follow it; others keep their size and are measured below.
    if (page && page->getAttachment() == kAttachMask) {
      page->setFrameRect(frameRect, false);
      fitted = true;
    }
  }
  if (page) {
    // The frame adopts this extra reference while pages_ keeps its own, so taking the page out
    // does not destroy the stored copy. The placeholder below is not stored and belongs to the
    // frame alone.
    page->addRef();
  } else {
    page = new ULabel(frameRect, translateText("Select an entry..."), 0, 0);
    page->setAttachment(kAttachMask);
    fitted = true;
  }
  // The dialog grows for a large page or a long title; it never shrinks here.
  const int32_t dx = std::max(fitted ? 0 : page->getWidth() - frameRect.getWidth(), extraTitleWidth_);
  const int32_t dy = fitted ? 0 : page->getHeight() - frameRect.getHeight();
  if (dx > 0 || dy > 0) {
    const UPoint size = getSize();
    setSize(UPoint(size.x + std::max(0, dx), size.y + std::max(0, dy)));
    if (title_ && dx > 0) extraTitleWidth_ = 0;
  }
  pageFrame_->addSubView(CmRef<UView>::adopt(page));
  currentPage_ = page;
  showing_ = false;
}

// The caller owns the returned view. An entry with its own preference shows that one's control; a
// folder without one stacks the controls of its direct children. Null means there is nothing to
// show.
UView* GPreferenceEditor::makePage(GTreeEntry* entry) {
  UScheme* scheme = getScheme();
  const int32_t s = metric(scheme, UScheme::kMargin);
  GPreference* own = preferenceOf(entry);
  if (!own && entry->hasChildren()) {
    // Stable by sort key: each goes before the first collected one with a greater key.
    std::vector<GPreference*> sorted;
    for (GTreeEntry* child = entry->firstChild(); child; child = child->nextSibling()) {
      GPreference* preference = preferenceOf(child);
      if (!preference || !preference->hasView()) continue;
      auto at = std::find_if(sorted.begin(), sorted.end(), [&](GPreference* other) {
        // strcmp compares bytes, so "Zoom" comes before "audio".
        return strcmp(other->getSortKey().text(), preference->getSortKey().text()) > 0;
      });
      sorted.insert(at, preference);
    }
    URect rect(s, s, pageFrame_->getWidth() - 2 * s, s + metric(scheme, 3));
    std::vector<UView*> controls;
    for (GPreference* preference : sorted) {
      UView* control = preference->createView(rect);
      if (!control) continue;
      // Set only once a control exists, and not cleared when another folder is shown. Apply
      // therefore covers every page opened in this dialog.
      preference->setOnPage(true);
      controls.push_back(control);
      // Moves down by the control's real height: with s 8 and heights 20 and 30, the tops are 8,
      // 36 and 74.
      rect.offset(0, control->getHeight() + s);
    }
    if (!controls.empty()) {
      auto* container = new UView(URect(0, 0, 1, 1), nullptr);
      for (UView* control : controls) container->addSubView(CmRef<UView>::adopt(control));
      container->fitToSubViews(s, s);
      return container;
    }
  }
  if (!own) return nullptr;
  URect rect;
  pageFrame_->getSizeRect(rect);
  UView* control = own->createView(rect);
  if (control) own->setOnPage(true);
  return control;
}

// ---- buttons and messages

void GPreferenceEditor::update(CmObject* sender, int32_t hint) {
  if (sender && sender == getViewer()) {
    // The viewer can report changes that leave the focus alone; those must not rebuild the page.
    if (getFocusEntry() != shown_) showSelection();
    return;
  }
  if (sender && sender->isKindOf("UValue")) {
    auto* value = static_cast<UValue*>(sender);
    // Only a positive value counts as a press; the return to 0 goes to the base class.
    if (value->getValue() > 0) {
      pressed(value->getTag());
      return;
    }
  }
  UModalDialog::update(sender, hint);
}

void GPreferenceEditor::pressed(int tag) {
  switch (tag) {
    case 1:
    case kApplyTag: {
      // OK (1) and Apply share this step. Apply stops after it, while OK also saves to storage and
      // closes.
      forEachPreference([](GPreference* preference) {
        if (preference->isOnPage()) preference->applyPage();
      });
      if (tag != 1) return;
      UController* controller = UController::get();
      if (controller) controller->setWaitCursor(true);
      if (GPreferenceManager* manager = GPreferenceManager::get()) manager->saveAll();
      FDefaultPool::global().save(false);
      if (controller) controller->setWaitCursor(false);
      accepted_ = true;
      close();
      return;
    }
    case -1:
      close();
      return;
    case kDefaultsTag:
      revertFocused();
      return;
    default:
      return;
  }
}

void GPreferenceEditor::revertFocused() {
  GTreeEntry* entry = getFocusEntry();
  if (!entry) return;
  if (GPreference* own = preferenceOf(entry)) {
    if (!own->hasView()) own->revertPage();
    return;
  }
  // Uses the same test as makePage(), so Defaults reverts just the children that can appear on the
  // folder's page.
  for (GTreeEntry* child = entry->firstChild(); child; child = child->nextSibling()) {
    GPreference* preference = preferenceOf(child);
    if (preference && preference->hasView()) preference->revertPage();
  }
}

int GPreferenceEditor::notify(FMessage& message) {
  if (message.isName("Interpret")) {
    auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
    // Choosing the Preferences command again while the dialog is open closes it, by the same path
    // as Cancel, so nothing is applied.
    if (action && cmNameEquals(action->getCategory().text(), "File") &&
        cmNameEquals(action->getName().text(), "Preferences")) {
      close();
      return 1;
    }
  }
  if (message.isName(GPreferenceManager::kEditorSetup)) {
    auto* tree = dynamic_cast<GTree*>(message.getObject("Tree"));
    if (!tree || tree_) return 0;
    // -1 makes build() use the stored index, also when the message carries no readable focus.
    int64_t focus = -1;
    if (message.getInt64("FocusIndex", focus) != kResultOk) focus = -1;
    build(tree, int32_t(focus));
    return 1;
  }
  return UModalDialog::notify(message);
}
