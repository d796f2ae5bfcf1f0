/*
 * Keeps a path object and its editable text in step, for a view of its own, for skin controls and
 * for a list of folders. Typed text is parsed into a temporary path, checked where the options ask
 * for it, and then written into the path already held, so everyone sharing that object sees the
 * change; refused text is replaced by the held path's text. Browsing takes the typed text first,
 * so that the file selector starts there, and then treats the chosen text in the same way. Button
 * and text notices come in through update, which tells them apart by sender or by tag. The list
 * controller instead keeps a list of strings parallel to the path list, index by index.
 */
#include "framework/lists/PathSelector.h"

#include <algorithm>

#include "framework/base/ModalSeam.h"
#include "framework/controls/Label.h"
#include "framework/controls/TextDisplay.h"
#include "framework/controls/TextEdit.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileType.h"
#include "framework/io/Path.h"
#include "framework/views/Desktop.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/Value.h"
#include "framework/views/values/ValueKinds.h"

namespace path_selector {

// A path of the kind (FPath::kFile or kFolder) from a typed text; null when the text names no
// path the native rules can hold.
FNPath* pathFromText(const char* text, int16_t kind) {
  auto* path = new FNPath(kind);
  // An empty or null text skips parsing and gives an empty path of the kind, so null means only
  // that a text was refused. The caller owns the one reference returned.
  if (text && *text && !path->setPath(text)) {
    path->release();
    return nullptr;
  }
  // Set again after parsing, so that the result has the asked kind whatever setPath made of the
  // text.
  path->setKind(kind);
  return path;
}

void fullPathOf(const FPath* path, CmTextBase& out) {
  out.assign("");
  if (path) path->getFullPath(out);
}

// Whether the native file system holds such a file (not a folder) or folder.
bool pathExists(FPath& path) {
  FNFileSystem& files = FNFileSystem::instance();
  // The checks run on a native copy, since path may be an FPath of another class, and the caller's
  // object stays as it is.
  FNPath probe(FPath::kFolder);
  probe.assign(path);
  if (path.isFolder()) return files.folderExists(&probe);
  return files.fileExists(&probe) && !files.folderExists(&probe);
}

// Name, kind, file type and folder of source into target.
void assignPath(FPath& target, const FPath& source) {
  // The target object stays the same and only its content changes, so pointers and dependants that
  // others hold on it remain valid. The cast is needed to reach FNPath's own assign through an
  // FPath reference.
  if (target.isKindOf("FNPath"))
    static_cast<FNPath&>(target).assign(source);
  else
    target = source;
}

// Runs the modal seam's file selector of the kind over the types (FFileType items; may be
// null), starting at start, owned by the window; the first chosen path text, false when none.
bool askForPath(int32_t kind, CmContainer* types, const FPath* start, UWindow* owner,
                CmText& chosen) {
  CmText filter, initial;
  FFileSelectorRequest request;
  collectFileSelectorTypes(types, filter, request.types);
  fullPathOf(start, initial);
  request.kind = kind;
  request.filter = filter.text();
  request.typeIndex = 0;
  request.initialPath = initial.text();
  request.ownerWindow = owner ? static_cast<void*>(owner->getNativeWindow()) : nullptr;
  // A cancelled selector, an empty result and an empty first entry all count as no choice, and
  // chosen is then left untouched. Further chosen paths are ignored.
  if (!FModalSeam::instance().selectFiles(request) || request.chosen.empty() ||
      request.chosen.front().empty())
    return false;
  chosen.assign(request.chosen.front().c_str());
  return true;
}

bool isPressedValue(CmObject* sender, int32_t tag) {
  // A notice with the value at 0, as when a button goes back up, is not a press, so one click does
  // not browse twice.
  if (!sender || !sender->isKindOf("UValue")) return false;
  auto* value = static_cast<UValue*>(sender);
  return value->getTag() == tag && value->getValue() != 0;
}

}  // namespace path_selector

using namespace path_selector;

// ---- UPathSelectorView ----

CM_REGISTER_CLASS(UPathSelectorView, UView, 0);

UPathSelectorView::UPathSelectorView()
    : UPathSelectorView(URect(0, 0, 200, 20), 0, nullptr, nullptr, nullptr, nullptr) {}

// A given text value wins over path, which is then ignored. The text value and the path must exist
// before layOut, because the text field is built on textValue_, and updateText comes last to show
// the path that was settled on.
UPathSelectorView::UPathSelectorView(const URect& rect, uint32_t options, FPath* path,
                                     const char* label, const char* buttonTitle,
                                     UStringValue* textValue)
    : UView(rect, nullptr), options_(options) {
  fileTypes_.setOwnership(CmContainer::kOwning);
  const int16_t kind = isFilePath() ? FPath::kFile : FPath::kFolder;
  if (textValue) {
    textValue->addRef();
    textValue_ = textValue;
    CmText text;
    textValue_->getText(text);
    path_ = pathFromText(text.text(), kind);
    // A text that names no path gives an empty one, so path_ is never null; the updateText below
    // then replaces the refused text in the caller's value.
    if (!path_) path_ = new FNPath(kind);
  } else {
    textValue_ = new UStringValue;
    if (path) path->addRef();
    path_ = path ? path : new FNPath(kind);
  }
  textValue_->addDependent(this);
  layOut(label, buttonTitle);
  updateText();
}

// The text value may be shared with the caller, so the view leaves its dependants before giving up
// the reference. The button value loses its target for the same reason: whoever still holds it
// must not reach a destroyed view.
UPathSelectorView::~UPathSelectorView() {
  textValue_->removeDependent(this);
  textValue_->release();
  if (buttonValue_) {
    buttonValue_->setTarget(nullptr, kBrowseTag, false);
    buttonValue_->release();
  }
  path_->release();
}

// Places the label first, then the button at the right edge, and gives the text field what lies
// between. Without a scheme the metrics are 0 and the button is made by the static maker.
void UPathSelectorView::layOut(const char* label, const char* buttonTitle) {
  UScheme* scheme = getScheme();
  auto metric = [scheme](int i) { return scheme ? scheme->getMetric(i) : 0; };
  const int32_t rowHeight = metric(3), buttonHeight = metric(1), spacing = metric(0);
  const int32_t width = getWidth();
  int32_t left = 0, top = 0;
  if (label && *label) {
    auto* text = new ULabel(URect(0, 0, 1, rowHeight), label, ULabel::kLeft | ULabel::kTop,
                             ULabel::kAutoSize);
    text->fitToSubViews(0, 0);
    addSubView(text);
    label_ = text;
    const URect& frame = text->getFrameRect();
    // A label above moves the button and field down by its height plus half a spacing; a label
    // beside them moves the field's left edge instead.
    if (options_ & kLabelAbove)
      top = frame.bottom + spacing / 2;
    else
      left = frame.right + spacing;
  }
  int32_t right = width;
  if (buttonTitle && *buttonTitle) {
    buttonValue_ = new UValue;
    buttonValue_->setTarget(this, kBrowseTag, false);
    const int32_t buttonWidth = std::max<int32_t>(metric(2), 1);
    URect frame(width - buttonWidth, top, width, top + buttonHeight);
    if (scheme)
      button_ = scheme->createStandardControl(kTextButtonControl, frame, 0, buttonValue_, buttonTitle);
    else
      button_ = UScheme::makeStandardControl(kTextButtonControl, frame, 0, buttonValue_, buttonTitle);
    // The right attachment is set before the fit, and the field's right edge is read only after
    // it, because the fit may widen the button to the left. With a fitted button starting at 140
    // and a spacing of 10, the field ends at 130.
    if (button_) {
      button_->setAttachment(kAttachRight);
      button_->fitToSubViews(0, 0);  // wide enough for the title, right edge kept
      addSubView(button_);
      right = button_->getFrameRect().left - spacing;
    }
  }
  // Centred on a taller button.
  const int32_t fieldTop =
      top + (button_ ? std::max<int32_t>(0, (button_->getFrameRect().getHeight() - rowHeight) / 2) : 0);
  // With a button 24 high and a row of 18 the field starts (24 - 18) / 2 = 3 below top; a lower
  // button gives 0. The larger of left and right keeps the width from going negative when label
  // and button leave no room.
  auto* edit = new UTextEdit(URect(left, fieldTop, std::max(left, right), fieldTop + rowHeight),
                             UTextDisplay::kBorder, textValue_, nullptr, 0);
  edit->setAttachment(kAttachLeft | kAttachRight);
  addSubView(edit);
  field_ = edit;
}

// Null and the path already held are ignored. The new path is shown at once, without a check
// against kMustExist.
void UPathSelectorView::setPath(FPath* path) {
  if (!path || path == path_) return;
  path->addRef();
  path_->release();
  path_ = path;
  updateText();
}

void UPathSelectorView::addFileType(const FFileType& type) { fileTypes_.add(new FFileType(type)); }

// The text value carries the enabled state that isEnabled reports; the button is only made to
// follow it.
void UPathSelectorView::setEnabled(bool on) {
  textValue_->setEnabled(on);
  enableButton(on);
}

void UPathSelectorView::enableButton(bool on) {
  if (!button_) return;
  buttonValue_->setEnabled(on);  // the native button follows its value
  button_->setEnabled(on);
}

bool UPathSelectorView::isEnabled() const { return textValue_->isEnabled(); }

bool UPathSelectorView::hasPath() const {
  CmText text;
  fullPathOf(path_, text);
  return !text.isEmpty();
}

void UPathSelectorView::updateText() {
  CmText text;
  fullPathOf(path_, text);
  textValue_->setString(text.text());
}

// Parses the field into a temporary path and copies it into path_ when it is acceptable. Without
// kMustExist an empty field is accepted too and empties the path. An accepted text is not
// rewritten, so the field keeps it as typed.
bool UPathSelectorView::applyText() {
  CmText text;
  textValue_->getText(text);
  FNPath* typed = pathFromText(text.text(), isFilePath() ? FPath::kFile : FPath::kFolder);
  const bool taken = typed && (!(options_ & kMustExist) || pathExists(*typed));
  if (taken)
    assignPath(*path_, *typed);
  else
    updateText();
  if (typed) typed->release();
  return taken;
}

// For example, options 0x14 (file kind and must exist) give kOpen, 0x10 gives kSave, 0x4 gives
// kExistingFolder and 0 gives kFolder.
int32_t UPathSelectorView::getSelectorKind() const {
  const bool file = (options_ & kFileKind) != 0, mustExist = (options_ & kMustExist) != 0;
  if (file && mustExist) return FFileSelectorRequest::kOpen;
  if (file) return FFileSelectorRequest::kSave;
  return mustExist ? FFileSelectorRequest::kExistingFolder : FFileSelectorRequest::kFolder;
}

// The typed text is applied first, so the selector opens at what the field shows rather than at
// the last accepted path. When nothing is chosen, that applied text stays in force.
void UPathSelectorView::browse() {
  applyText();
  CmText chosen;
  if (!askForPath(getSelectorKind(), &fileTypes_, path_, getWindow(), chosen)) return;
  FNPath* path = pathFromText(chosen.text(), isFilePath() ? FPath::kFile : FPath::kFolder);
  if (!path) return;
  assignPath(*path_, *path);
  path->release();
  updateText();
}

void UPathSelectorView::update(CmObject* sender, int32_t hint) {
  if (sender == textValue_) {
    if (hint != UValue::kHintChanged) return;
    // The text value can be enabled or disabled by others who share it, so the button is brought
    // into line on each change notice.
    enableButton(textValue_->isEnabled());
    applyText();
    // Sent after applyText, so dependants that ask for the path get the settled one. It is sent
    // for a refused text as well.
    changed(UValue::kHintChanged);
    return;
  }
  if (sender == buttonValue_ && isPressedValue(sender, kBrowseTag)) browse();
}

// The flag is on only during the base call and then goes back to what it was, so a caller who had
// set it beforehand still finds it set.
void UPathSelectorView::fitToSubViews(int32_t rightMargin, int32_t bottomMargin) {
  const bool held = (getFlags() & kNoSubViewResize) != 0;
  setNoSubViewResize(true);
  UView::fitToSubViews(rightMargin, bottomMargin);
  setNoSubViewResize(held);
}

// ---- UPathController ----

CM_REGISTER_CLASS(UPathController, FController, 0);

UPathController::UPathController() : UPathController(int16_t(FPath::kFolder)) {}

// The values are added before setPath, since setPath ends in updateText, which looks up
// "pathString" by its tag.
UPathController::UPathController(FPath* path) {
  values_.addStringValue(this, kPathString, "pathString");
  values_.addValue(this, kBrowse, "browse");
  if (path)
    setPath(path);
  else {
    FNPath* empty = new FNPath(FPath::kFolder);
    setPath(empty);
    empty->release();
  }
}

// The null picks the pointer constructor, which sets up the values and a folder path; that path is
// then replaced by one of the asked kind.
UPathController::UPathController(int16_t kind) : UPathController(nullptr) {
  FNPath* empty = new FNPath(kind);
  setPath(empty);
  empty->release();
}

UPathController::~UPathController() {
  if (path_) path_->release();
}

// The new reference is taken before the old one is dropped, so passing the path already held
// cannot destroy it. folder_ is refreshed here because it decides how later texts are parsed and
// which selector is opened.
void UPathController::setPath(FPath* path) {
  if (!path) return;
  path->addRef();
  if (path_) path_->release();
  path_ = path;
  folder_ = path_->isFolder();
  updateText();
}

void UPathController::updateText() {
  CmText text, shown;
  fullPathOf(path_, text);
  values_.getTextByTag(kPathString, shown);
  // A value that already shows this text is not written again.
  if (shown.compare(text.text()) != 0) values_.setStringByTag(kPathString, text.text());
}

bool UPathController::applyText() {
  CmText text;
  values_.getTextByTag(kPathString, text);
  FNPath* typed = pathFromText(text.text(), folder_ ? FPath::kFolder : FPath::kFile);
  const bool taken = typed && accepts(typed);
  if (taken) {
    assignPath(*path_, *typed);
    // The path itself tells its dependants, after its content is complete. A refused text changes
    // no path and sends no such notice.
    path_->changed(UValue::kHintChanged);
  } else {
    updateText();
  }
  if (typed) typed->release();
  return taken;
}

// Without kMustExist everything passes, even null, so callers test for null themselves.
bool UPathController::accepts(FPath* path) const {
  if (!(options_ & kMustExist)) return true;
  return path && pathExists(*path);
}

void UPathController::browse() {
  applyText();
  const int32_t kind = folder_ ? FFileSelectorRequest::kExistingFolder : FFileSelectorRequest::kOpen;
  CmText chosen;
  if (!askForPath(kind, nullptr, path_, UDesktop::get().findWindowForObject(this), chosen)) return;
  FNPath* path = pathFromText(chosen.text(), folder_ ? FPath::kFolder : FPath::kFile);
  if (!path) return;
  // The chosen path is checked again and dropped silently when refused; "pathString" then keeps
  // showing the held path.
  if (accepts(path)) {
    assignPath(*path_, *path);
    updateText();
    path_->changed(UValue::kHintChanged);
  }
  path->release();
}

void UPathController::update(CmObject* sender, int32_t hint) {
  if (!sender || !sender->isKindOf("UValue")) return FController::update(sender, hint);
  auto* value = static_cast<UValue*>(sender);
  // The tag alone is not enough, since another object's value may carry the same number; the value
  // must also be in values_. Everything else goes on to the base class.
  if (value->getTag() == kPathString && values_.indexOf(value) >= 0)
    applyText();
  else if (value->getTag() == kBrowse && values_.indexOf(value) >= 0) {
    if (value->getValue() != 0) browse();
  } else {
    FController::update(sender, hint);
  }
}

// ---- UPathListController ----

CM_REGISTER_CLASS(UPathListController, FController, 0);

UPathListController::UPathListController() {
  added_.setOwnership(CmContainer::kOwning);
  values_.addValue(this, kAddPath, "addPath");
  values_.addValue(this, kRemovePath, "removePath");
  values_.addStringListValue(this, kPathList, "pathList");
}

UPathListController::~UPathListController() {
  if (list_) list_->release();
}

// Null empties "pathList". The new list is retained before the old one is released, so setting the
// same list again works as a refresh.
void UPathListController::setPathList(CmContainer* list) {
  if (list) list->addRef();
  if (list_) list_->release();
  list_ = list;
  auto* shown = static_cast<UStringListValue*>(values_.findValueByTag(kPathList));
  // Notices are off while the strings are rebuilt, so dependants hear one change at the end and
  // never see a half-filled list.
  shown->setNotifying(false);
  shown->removeAll();
  for (int i = 0; list_ && i < list_->getCount(); ++i) {
    CmObject* item = list_->at(i);
    CmText text;
    // An item that is no path still gets an empty line. Skipping it would shift later lines, and
    // removeSelected uses the same index for both lists.
    if (item && item->isKindOf("FPath")) fullPathOf(static_cast<FPath*>(item), text);
    shown->addString(text.text());
  }
  shown->setNotifying(true);
  shown->changed(UValue::kHintChanged);
}

bool UPathListController::containsPath(const FPath* path) const {
  for (int i = 0; path && list_ && i < list_->getCount(); ++i) {
    CmObject* item = list_->at(i);
    if (item && item->isKindOf("FPath") && static_cast<FPath*>(item)->isEqual(path)) return true;
  }
  return false;
}

void UPathListController::addChosenFolder() {
  FPath* folder = FNFileSystem::instance().selectFolder("", nullptr);
  if (!folder) return;
  // A folder already in the list, or one chosen while no list is set, is dropped, and the
  // reference from the selector is given back.
  if (!list_ || containsPath(folder)) {
    folder->release();
    return;
  }
  CmText text;
  fullPathOf(folder, text);
  // An owning list takes the reference over, a shared one adds its own; for a list that holds
  // none the controller keeps it.
  const int16_t ownership = list_->getOwnership();
  if (!list_->add(folder)) {
    folder->release();
    return;
  }
  // The line is added only after the list has accepted the folder, so a refusal leaves both lists
  // alike.
  static_cast<UStringListValue*>(values_.findValueByTag(kPathList))->addString(text.text());
  if (ownership == CmContainer::kShared)
    folder->release();
  else if (ownership != CmContainer::kOwning)
    added_.add(folder);
}

// The selected line's index is used for the list as well. Nothing happens when nothing is selected
// or the index lies outside the lines.
void UPathListController::removeSelected() {
  auto* shown = static_cast<UStringListValue*>(values_.findValueByTag(kPathList));
  const int32_t index = shown->getValue();
  if (index < 0 || index >= shown->getCount()) return;
  shown->removeAt(index);
  if (!list_ || index >= list_->getCount()) return;
  const int16_t ownership = list_->getOwnership();
  // Fetched before the removal, when the index still names it. An owning or shared list may
  // destroy the item on removal, so the pointer is used afterwards only for the other kind of
  // list.
  CmObject* item = list_->at(index);
  list_->removeAt(index);
  // A list that holds no references leaves a folder kept here to be released here.
  if (item && ownership != CmContainer::kOwning && ownership != CmContainer::kShared)
    added_.remove(item);
}

void UPathListController::update(CmObject* sender, int32_t hint) {
  if (!sender || !sender->isKindOf("UValue")) return FController::update(sender, hint);
  auto* value = static_cast<UValue*>(sender);
  if (values_.indexOf(value) < 0 || value->getTag() == kPathList)
    return FController::update(sender, hint);
  // Only a switch going to nonzero acts; its return to 0 is swallowed here and does not reach the
  // base class.
  if (value->getValue() == 0) return;
  if (value->getTag() == kAddPath)
    addChosenFolder();
  else if (value->getTag() == kRemovePath)
    removeSelected();
}
