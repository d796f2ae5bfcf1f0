/*
 * Keeps the path and modified flag of a document, the list of recently used paths, and the
 * start-up dialog built from that list. The recent list is a single shared object that also holds
 * the application pointer, through which documents close and menu choices open files. The dialog
 * copies the recent entries into row texts, and its buttons send a "StartupAction" message to the
 * application instead of opening anything themselves. Row numbers in the dialog are used as
 * indices into the recent list, so the two must stay in step while it is open.
 */
#include "framework/shell/Document.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/String.h"
#include "framework/controls/Control.h"
#include "framework/io/Attributes.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/io/Path.h"
#include "framework/lists/StringList.h"
#include "framework/shell/Application.h"
#include "framework/views/Controller.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(GDocument, CmObject, 0);
CM_REGISTER_CLASS(GRecentDocumentPaths, CmObject, 0);
CM_REGISTER_CLASS(GOpenDocumentOptions, UModalDialog, 0);

// ---- GDocument ----

GDocument::~GDocument() {
  if (path_) path_->release();
}

void GDocument::setPath(FNPath* path) {
  if (path == path_) return;
  // The new path gains its reference before the old one is released, in case the old path was what
  // kept the new one alive.
  if (path) path->addRef();
  if (path_) path_->release();
  path_ = path;
}

void GDocument::getDefaultName(FNPath& path) {
  path.setKind(FPath::kFile);
  path.setName(translateText("Untitled"));
}

void GDocument::close() {
  // The application's list releases the document, so it may be gone when this returns and must not
  // be touched afterwards. Without an application nothing happens.
  if (GApplication* application = GRecentDocumentPaths::instance().getApplication())
    application->getDocuments().remove(this);
}

// ---- GRecentDocumentPaths ----

GRecentDocumentPaths::GRecentDocumentPaths() { paths_.setOwnership(CmContainer::kOwning); }

GRecentDocumentPaths::~GRecentDocumentPaths() { paths_.removeAll(); }

GRecentDocumentPaths& GRecentDocumentPaths::instance() {
  // Allocated and never deleted, so its destructor does not run at exit and code that runs late
  // can still use the list.
  static GRecentDocumentPaths* paths = new GRecentDocumentPaths;
  return *paths;
}

FNPath* GRecentDocumentPaths::getPath(int32_t index) const {
  if (index < 0 || index >= paths_.getCount()) return nullptr;
  return static_cast<FNPath*>(paths_.at(index));
}

void GRecentDocumentPaths::clear() { paths_.removeAll(); }

void GRecentDocumentPaths::add(const FNPath* path) {
  if (!path) return;
  // Makes room first, so at most maximum_ - 1 entries are kept. With the default of 10, a list of
  // 9 drops to 8 before a new path brings it back to 9.
  while (paths_.getCount() > 0 && paths_.getCount() >= maximum_ - 1) {
    if (CmObject* dropped = paths_.removeLast()) dropped->release();
  }
  for (int32_t i = 0; i < paths_.getCount(); ++i) {
    CmObject* entry = paths_.at(i);
    if (!entry->isEqual(path)) continue;
    if (i > 0) {
      // The owning list gives up its reference in remove(). The extra one keeps the entry alive
      // and passes to the list again in prepend().
      entry->addRef();
      paths_.remove(entry);
      paths_.prepend(entry);
    }
    return;
  }
  // With a maximum of 1 or less there is no room for an entry, and the loop above has already
  // emptied the list.
  if (maximum_ > 1) paths_.prepend(new FNPath(*path));
}

void GRecentDocumentPaths::setMaximum(int32_t n) {
  maximum_ = n;
  // The count test ends the loop on an empty list, which n of 0 or less would otherwise never
  // satisfy.
  while (paths_.getCount() > 0 && paths_.getCount() >= n) {
    if (CmObject* dropped = paths_.removeLast()) dropped->release();
  }
}

int GRecentDocumentPaths::notify(FMessage& message) {
  if (message.isName("MenuSelect")) {
    FNPath* path = getPath(int32_t(message.getInt64("Tag")));
    // A bad tag or a missing application still counts as handled, so 1 is returned and the base
    // class does not see the message.
    if (!path || !application_) return 1;
    path->addRef();  // the open may refill the list
    application_->openDocument(path, false);
    path->release();
    return 1;
  }
  if (message.isName("MenuCanSelect")) return 1;
  return CmObject::notify(message);
}

void GRecentDocumentPaths::appendExisting(CmRef<FNPath> path) {
  // detach() hands the reference to the list. When a test fails, path still owns the object and
  // releases it on return.
  if (paths_.getCount() < maximum_ - 1 && FNFileSystem::instance().fileExists(path.get()))
    paths_.append(path.detach());
}

bool GRecentDocumentPaths::storeState(FAttributeStore& attributes) {
  for (int32_t i = 0; i < paths_.getCount(); ++i) {
    CmObject* copy = paths_.at(i)->clone();
    // The copy belongs to the store once it is accepted; only a refused copy is released here.
    if (!attributes.appendObject("Paths", copy, true)) copy->release();
  }
  return true;
}

bool GRecentDocumentPaths::restoreState(FAttributeStore& attributes) {
  paths_.removeAll();
  // Entries are appended in stored order, so the most recent stays first. The cast relies on the
  // class name passed to nextObject().
  while (CmObject* object = attributes.nextObject("Paths", "FNPath"))
    appendExisting(CmRef<FNPath>::adopt(static_cast<FNPath*>(object)));
  return true;
}

bool GRecentDocumentPaths::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream || !stream->writeInt32(paths_.getCount())) return false;
  for (int32_t i = 0; i < paths_.getCount(); ++i)
    if (!archive.writeObject(paths_.at(i), false)) return false;
  return archive.getStatus() == 0;
}

bool GRecentDocumentPaths::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  int32_t count = 0;
  // A stream that fails here, or a negative count, leaves the present list untouched, as it is
  // cleared only afterwards.
  if (!stream || !stream->readInt32(count) || count < 0) return false;
  paths_.removeAll();
  // A stored list never holds more than its maximum; a count past this bound is damage.
  if (count > kMaxStoredPaths) return false;
  for (int32_t i = 0; i < count; ++i) {
    CmObject* object = archive.readObject("FNPath", false);
    if (!object) return false;
    // Each record is read even when the list is already full or the file is missing, so the
    // archive ends up behind the last record. A failure midway keeps the entries added so far.
    appendExisting(CmRef<FNPath>::adopt(static_cast<FNPath*>(object)));
  }
  return archive.getStatus() == 0;
}

void formatRecentItemText(int32_t index, const FNPath& path, CmTextBase& out) {
  CmText full;
  path.getFullPath(full);
  // 46 + 3 + 46 is 95, so a shortened path is exactly as long as the longest one shown whole. A
  // path of 96 characters loses 4 from its middle and gains the three dots.
  constexpr int32_t kLongest = 95, kKept = 46;
  CmText shown;
  if (full.length() > kLongest) {
    shown.assign(full.text(), kKept);
    shown.append("...");
    shown.append(full.text() + full.length() - kKept);
  } else {
    shown = full;
  }
  char number[16];
  std::snprintf(number, sizeof number, "%d ", int(index + 1));
  out.assign(number);
  out.append(shown);
}

// ---- GOpenDocumentOptions ----

GOpenDocumentOptions* GOpenDocumentOptions::showing_ = nullptr;

namespace document_options {

// Without a controller the mode is 0, so the dialog offers "Cancel" and not "Quit".
int32_t windowMode() {
  UController* controller = UController::get();
  return controller ? controller->getMode() : 0;
}

CmObject* application() { return GRecentDocumentPaths::instance().getApplication(); }

// Posts "StartupAction" with the type (and a copy of path when given) to the application.
void postStartupAction(int32_t type, const FNPath* path) {
  // With no application or no messenger the action is dropped silently.
  CmObject* target = application();
  FMessenger* messenger = FMessenger::instance();
  if (!target || !messenger) return;
  auto* message = new FMessage("StartupAction");
  message->setInt64("Type", type);
  // The message gets its own copy, so it does not depend on the recent list keeping the entry.
  if (path) message->setObject("Path", new FNPath(*path), true);
  messenger->postMessage(target, CmRef<FMessage>::adopt(message));
}

struct ButtonSpec {
  const char* text;
  int32_t tag;
};

}  // namespace document_options

using namespace document_options;

GOpenDocumentOptions::GOpenDocumentOptions()
    : UModalDialog(URect(0, 0, 400, 200), UWindow::kSizable, "") {
  rows_.setOwnership(CmContainer::kOwning);
  char title[512];
  // %s must not receive null, so a missing application name becomes an empty string. A longer
  // title is cut to fit the buffer.
  std::snprintf(title, sizeof title, translateFormatText("%s Open Document Options"),
                UController::getApplicationName() ? UController::getApplicationName() : "");
  setName(title);
  // The rows come first, because buildContent() reads their texts, the selection and fullPaths_.
  buildRows();
  buildContent();
}

GOpenDocumentOptions::~GOpenDocumentOptions() {
  if (showing_ == this) showing_ = nullptr;
  removeAllSubViews();
  setDefaultButton(nullptr);
  rows_.removeAll();
  // Sent for every dialog that goes away, whichever way it was closed. After a button that posts
  // its own action, this message follows it.
  postStartupAction(2, nullptr);
}

void GOpenDocumentOptions::buildRows() {
  GRecentDocumentPaths& recent = GRecentDocumentPaths::instance();
  const int32_t count = recent.getCount();
  fullPaths_ = false;
  // One pair of equal names is enough to switch all rows to full paths, since a/demo and b/demo
  // would both read "demo". The outer condition ends the search after the inner break.
  for (int32_t i = 0; i < count && !fullPaths_; ++i)
    for (int32_t j = i + 1; j < count; ++j)
      if (std::strcmp(recent.getPath(i)->getName(), recent.getPath(j)->getName()) == 0) {
        fullPaths_ = true;
        break;
      }
  for (int32_t i = 0; i < count; ++i) {
    CmText text;
    if (fullPaths_)
      recent.getPath(i)->getFullPath(text);
    else
      text.assign(recent.getPath(i)->getName());
    // One row is added per recent entry in the same order, since press() uses the selected row to
    // look up the path.
    rows_.append(new CmString(text));
  }
  selection_ = count > 0 ? 0 : -1;
}

const char* GOpenDocumentOptions::getRowText(int32_t row) const {
  if (row < 0 || row >= rows_.getCount()) return nullptr;
  return static_cast<CmString*>(rows_.at(row))->text();
}

void GOpenDocumentOptions::buildContent() {
  UScheme* scheme = getScheme();
  const int32_t margin = scheme ? scheme->getMetric(UScheme::kMargin) : 4;
  const int32_t buttonHeight = scheme ? scheme->getMetric(1) : 22;
  const int32_t rowHeight = scheme ? scheme->getMetric(3) : 20;
  // The last button keeps its tag in both modes; press() checks the mode again to decide what it
  // does.
  const ButtonSpec specs[] = {
      {"Open Selection", kOpenSelection},
      {"Open Other...", kOpenOther},
      {"New Project", kNewProject},
      {windowMode() == 1 ? "Quit" : "Cancel", kQuit},
  };
  std::vector<UControl*> buttons;
  int32_t column = 0;
  for (const ButtonSpec& spec : specs) {
    UView* made = scheme ? scheme->createStandardControl(kTextButtonControl, URect(0, 0, 0, buttonHeight),
                                                         1, nullptr, translateText(spec.text))
                         : nullptr;
    // The button calls below need a UControl, so another kind of view is released and that button
    // left out. Without a scheme there are no buttons at all.
    if (made && !made->isKindOf("UControl")) {
      made->release();
      made = nullptr;
    }
    if (!made) continue;
    auto* button = static_cast<UControl*>(made);
    // Sized to its content before it is measured, because it was made with width 0. The widest
    // button plus 20 sets the width of the whole column.
    button->fitToSubViews(0, 0);
    button->setTarget(this, spec.tag);
    column = std::max(column, button->getFrameRect().getWidth() + 20);
    buttons.push_back(button);
  }
  const UPoint size = getSize();
  // Three margins, the button column and at least 120 for the list must fit. With margin 4 and
  // column 100 the minimum is 232; at width 400 the list runs from 4 to 292 and the buttons from
  // 296 to 396.
  const int32_t width = std::max(size.x, column + 120 + 3 * margin);
  setSize(UPoint(width, size.y));
  const int32_t listRight = width - 2 * margin - column;
  auto* list = new UStringList(URect(margin, margin, listRight, size.y - margin), 0, 0, 0, nullptr);
  for (int32_t i = 0; i < rows_.getCount(); ++i) list->addString(getRowText(i));
  if (selection_ >= 0) list->setSelectedRow(selection_);
  // Tag 0 marks the list's value in update(), so no button may use it.
  list->setSelectionTarget(this, 0);
  list->setAttachment(UView::kAttachMask);
  addSubView(list);
  int32_t top = margin;
  for (UControl* button : buttons) {
    button->setFrameRect(URect(listRight + margin, top, width - margin, top + buttonHeight), false);
    button->setAttachment(UView::kAttachRight | UView::kAttachTop);
    top += buttonHeight + margin;
    addSubView(button);
  }
  // With no recent entries "Open Selection" would do nothing, so "New Project" becomes the default
  // button.
  const bool empty = rows_.getCount() == 0;
  if (UControl* preferred = getButton(empty ? kNewProject : kOpenSelection)) setDefaultButton(preferred);
  const int32_t maxRows = GRecentDocumentPaths::instance().getMaximum() + 1;
  // The rectangle carries the least width and height, then the greatest. With a maximum of 10,
  // rows of 20, buttons of 22 and margin 4, the greatest height is 11 * 20 + 22 + 12 = 254.
  setSizeLimits(URect(column + 120 + 3 * margin, 150, fullPaths_ ? 800 : 500,
                      maxRows * rowHeight + buttonHeight + 3 * margin));
}

UControl* GOpenDocumentOptions::getButton(int32_t tag) const {
  for (int32_t i = 0; i < getSubViewCount(); ++i) {
    UView* view = getSubView(i);
    // The string list is passed over explicitly, so a search by tag yields only buttons.
    if (!view || !view->isKindOf("UControl") || view->isKindOf("UStringList")) continue;
    auto* control = static_cast<UControl*>(view);
    if (control->getTag() == tag) return control;
  }
  return nullptr;
}

void GOpenDocumentOptions::select(int32_t row) {
  selection_ = row >= 0 && row < rows_.getCount() ? row : -1;
}

void GOpenDocumentOptions::press(int32_t tag) {
  // Once an action has been taken, later presses are ignored, so a closing dialog cannot post a
  // second one.
  if (pressed_) return;
  switch (tag) {
    case kOpenSelection: {
      FNPath* path = GRecentDocumentPaths::instance().getPath(selection_);
      // Selection -1 gives a null path. The dialog then stays open, and pressed_ is still false,
      // so another button works.
      if (!path) return;
      postStartupAction(1, path);
      break;
    }
    case kOpenOther:
      postStartupAction(1, nullptr);
      break;
    case kNewProject:
      postStartupAction(0, nullptr);
      break;
    case kQuit:
      // Outside mode 1 this button just closes the dialog.
      if (windowMode() == 1)
        if (UController* controller = UController::get()) controller->requestQuit();
      break;
    default:
      return;
  }
  pressed_ = true;
  close();
}

void GOpenDocumentOptions::update(CmObject* sender, int32_t hint) {
  if (!sender || !sender->isKindOf("UValue")) {
    UModalDialog::update(sender, hint);
    return;
  }
  auto* value = static_cast<UValue*>(sender);
  // The list is handled before the zero test below, because its value is a row number and row 0 is
  // a valid choice.
  if (value->getTag() == 0) {
    select(value->getValue());
    return;
  }
  // A button's value going back to 0 is its release and triggers nothing.
  if (value->getValue() != 0) press(value->getTag());
}

bool GOpenDocumentOptions::onKeyDown(const UKeyCode& key) {
  // toupper() lets Ctrl+Q work with either letter case; the cast keeps a negative char out of its
  // undefined range.
  if (windowMode() == 1 && (key.modifiers & UKeyCode::kCtrl) &&
      std::toupper(static_cast<unsigned char>(key.character)) == 'Q') {
    press(kQuit);
    return true;
  }
  return UModalDialog::onKeyDown(key);
}

void GOpenDocumentOptions::present() {
  if (showing_) return;
  auto* dialog = new GOpenDocumentOptions;
  // Set before the modal run, so current() finds the dialog and a nested present() returns at
  // once.
  showing_ = dialog;
  dialog->centerOnDesktop();
  FModalSeam::instance().runModal(dialog);
  if (showing_ == dialog) showing_ = nullptr;
  // The reference from new is held through the modal run, so closing the dialog does not destroy
  // it before this line.
  dialog->release();
}
