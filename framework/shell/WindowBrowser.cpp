/*
 * Shows the desktop's windows as a tree beside a column of buttons that activate, minimize,
 * restore or close them, hosted in a document window or a modal dialog. The informer supplies the
 * tree's entries from the windows' own child lists and rebuilds them when the desktop sends a
 * notice. The view creates the informer, receives the button notices and runs commands on the
 * selected windows or on all of them, while OK and Cancel are passed up to the hosting window,
 * which closes itself. Each host stops the informer from following the desktop at the start of its
 * destructor, before its views are torn down.
 */
#include "framework/shell/WindowBrowser.h"

#include <algorithm>

#include "framework/base/Hooks.h"
#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/Control.h"
#include "framework/controls/DialogControl.h"
#include "framework/controls/OptionToggle.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeView.h"
#include "framework/lists/TreeViewer.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(GWindowsInformer, GTreeInformer, 0);
CM_REGISTER_CLASS(GWindowsBrowserView, UView, 0);
CM_REGISTER_CLASS(GWindowsBrowserWindow, UDocWindow, 0);
CM_REGISTER_CLASS(GWindowsBrowserDialog, UModalDialog, 0);

namespace window_browser {

// Null and objects of other classes give null, so callers can pass an entry's data unchecked.
UWindow* asWindow(CmObject* object) {
  return object && object->isKindOf("UWindow") ? dynamic_cast<UWindow*>(object) : nullptr;
}

int32_t schemeMetric(const UScheme* scheme, int index) {
  return scheme ? scheme->getMetric(index) : 0;
}

// The metrics the browser's layout is made of: margin, button height and the column width.
struct BrowserMetrics {
  int32_t m, bh, c;
  explicit BrowserMetrics(const UScheme* scheme)
      : m(schemeMetric(scheme, 0)),
        bh(schemeMetric(scheme, 1)),
        c(int32_t(schemeMetric(scheme, 2) * 1.5)) {}
};

// Whether one of the desktop's planes holds the window: a window that closed or is going has
// left them (a dying child may still be in its parent's list).
bool onDesktop(const UWindow* window) {
  const UDesktop& desktop = UDesktop::get();
  for (int plane = 0; plane < UWindow::kPlaneCount; ++plane)
    if (desktop.getPlaneView(plane)->containsView(window)) return true;
  return false;
}

GTree* newDesktopTree() { return new GTree(nullptr, &UDesktop::get(), 0); }

// Walks depth first and puts a window ahead of those below it. The starting entry itself is left
// out, and an entry that holds no window is skipped while its children are still visited.
void collectBelow(const GTreeEntry* entry, std::vector<UWindow*>& out) {
  for (GTreeEntry* child = entry->firstChild(); child; child = child->nextSibling()) {
    if (UWindow* window = asWindow(child->getData())) out.push_back(window);
    collectBelow(child, out);
  }
}

// Holds one reference on each window of a command's list, so that closing one (or its parent)
// leaves no dangling pointer behind in the list.
class WindowListHold {
 public:
  // The hold works on its own copy of the list, so the references taken and released match even if
  // the caller's vector changes meanwhile.
  explicit WindowListHold(const std::vector<UWindow*>& windows) : windows_(windows) {
    for (UWindow* window : windows_) window->addRef();
  }
  ~WindowListHold() {
    for (UWindow* window : windows_) window->release();
  }
  WindowListHold(const WindowListHold&) = delete;
  WindowListHold& operator=(const WindowListHold&) = delete;

 private:
  std::vector<UWindow*> windows_;
};

// Tag and value of a value's notice with hint 1; false for anything else.
bool valueNotice(CmObject* sender, int32_t hint, int32_t& tag, int32_t& value) {
  if (hint != 1 || !sender || !sender->isKindOf("UValue")) return false;
  auto* changed = static_cast<UValue*>(sender);
  tag = changed->getTag();
  value = changed->getValue();
  return true;
}

}  // namespace window_browser

using namespace window_browser;

// ---- GWindowsInformer

GWindowsInformer::GWindowsInformer() : GTreeInformer(newDesktopTree(), 3) {
  GTree* tree = getTree();
  tree->release();  // the creation reference; the informer holds its own
  tree->expandAll(true);
  UDesktop::get().addDependent(this);
  following_ = true;
}

// A copy shares nothing with its source: it builds its own tree and follows the desktop itself.
GWindowsInformer::GWindowsInformer(const GWindowsInformer&) : GWindowsInformer() {}

GWindowsInformer::~GWindowsInformer() { stopFollowing(); }

// Reached from the hosts' destructors, the view's destructor and the informer's own; the flag
// turns the later calls into no-ops.
void GWindowsInformer::stopFollowing() {
  if (!following_) return;
  following_ = false;
  UDesktop::get().removeDependent(this);
}

void GWindowsInformer::update(CmObject* sender, int32_t hint) {
  GTree* tree = getTree();
  // A desktop notice leads to a full rebuild whatever its hint. Other senders, or a tree without a
  // root, are left to the base class.
  if (sender != &UDesktop::get() || !tree || !tree->getRoot()) {
    GTreeInformer::update(sender, hint);
    return;
  }
  // The viewers let go of every entry below the root before the entries go.
  for (int i = 0; i < countViewers(); ++i) {
    auto* viewer = dynamic_cast<GTreeViewer*>(getViewer(i));
    if (!viewer) continue;
    // Through the root, so that the current entry and folder are cleared together.
    viewer->selectEntry(tree->getRoot(), false, false);
    viewer->selectEntry(nullptr, false, false);
    viewer->selectAll(false);
  }
  // The entries are made anew from getObjectChildren, so the selection cleared above is not
  // brought back. Expanding again is needed for the new entries to show at every level.
  tree->reloadEntry(tree->getRoot());
  tree->expandAll(true);
  // A second pass, because the viewers can be fitted only to the entries that exist after the
  // reload.
  for (int i = 0; i < countViewers(); ++i) {
    auto* viewer = dynamic_cast<GTreeViewer*>(getViewer(i));
    if (!viewer) continue;
    viewer->fitSize(true, true);
    viewer->updateVisible();
  }
}

const char* GWindowsInformer::getTitle(CmObject* object) {
  UWindow* window = asWindow(object);
  return window ? window->getName().text() : nullptr;
}

int GWindowsInformer::getObjectIcon(CmObject*, bool, int32_t& icon) {
  icon = -1;
  return -1;
}

bool GWindowsInformer::beginEdit(GTreeEntry* entry, const URect&, int, GTreeViewerBase* viewer,
                                 int mode) {
  // Goes ahead only with bit 0x1 set and bit 0x2 clear in mode; 0x3 is refused like 0.
  if (!(mode & 0x1) || (mode & 0x2) || !entry) return false;
  UWindow* window = asWindow(entry->getData());
  if (!window || window == &UDesktop::get()) return false;
  // Instead of editing, the entry's window is activated. The focus is given to the viewer
  // afterwards, so that the tree ends up with it despite the activation.
  window->activate();
  if (viewer)
    if (UController* controller = UController::get()) controller->setFocusView(viewer);
  return true;
}

bool GWindowsInformer::canHaveChildren(CmObject* object, GTreeEntry*) {
  // Any window may be a parent here, even one that has no children at the moment.
  return asWindow(object) != nullptr;
}

bool GWindowsInformer::getObjectChildren(CmObject* object, CmContainer& out, int& flags) {
  UWindow* window = asWindow(object);
  if (!window) return false;
  flags |= 0x2;  // the windows' own order
  std::vector<UWindow*> children = window->getChildWindows();
  // The root also takes in top-level windows that are not among the desktop's own children. With
  // children {A} and all windows {A, B, C}, where C has parent B, the root gets A and B, and C
  // appears below B.
  if (window == &UDesktop::get()) {
    std::vector<UWindow*> all;
    UDesktop::get().collectWindows(nullptr, all);
    for (UWindow* top : all)
      if (!top->getParentWindow() && std::find(children.begin(), children.end(), top) == children.end())
        children.push_back(top);
  }
  // Filtering here keeps a window that is on its way out from entering the tree again during a
  // rebuild.
  for (UWindow* child : children)
    if (onDesktop(child)) out.add(child);
  return true;
}

// Appends to out without clearing it. The desktop is left out, so selecting the root entry gives
// commands nothing to act on.
void GWindowsInformer::selectedWindows(std::vector<UWindow*>& out) {
  CmLinkedList selected;
  collectSelection(selected, true);
  for (CmLinkedListNode* node = selected.getHead(); node; node = node->next)
    if (UWindow* window = asWindow(node->element))
      if (window != &UDesktop::get()) out.push_back(window);
  selected.removeAll();
}

void GWindowsInformer::treeWindows(std::vector<UWindow*>& out) const {
  // Collecting starts below the root, which leaves out the desktop itself.
  if (GTree* tree = getTree())
    if (tree->getRoot()) collectBelow(tree->getRoot(), out);
}

// ---- GWindowsBrowserView

GWindowsBrowserView::GWindowsBrowserView(const URect& frame) : UView(frame, nullptr) { build(); }

// Only the frame is taken over; the copy has its own informer and mode value, and its mode and
// selection are not those of the source.
GWindowsBrowserView::GWindowsBrowserView(const GWindowsBrowserView& other)
    : GWindowsBrowserView(other.getFrameRect()) {}

GWindowsBrowserView::~GWindowsBrowserView() {
  if (informer_) {
    // The tree view was given the informer too, so the release may not be the end of it. Unhooking
    // it first makes sure that no desktop notice arrives afterwards in either case.
    informer_->stopFollowing();
    informer_->release();
  }
  if (modeValue_) modeValue_->release();
}

UView* GWindowsBrowserView::addButton(const URect& rect, int32_t tag, const char* title) {
  UScheme* scheme = getScheme();
  // The scheme may supply its own button; without a scheme, or when it makes none, a plain text
  // button stands in.
  UView* made = scheme ? scheme->createStandardControl(0, rect, 1, nullptr, title) : nullptr;
  if (!made) made = new UTextButton(rect, 0, nullptr, title);
  // The view becomes the target under this tag, which is how a click arrives in update and is told
  // apart there.
  if (auto* control = dynamic_cast<UControl*>(made)) control->setTarget(this, tag);
  made->setAttachment(0x700);
  addSubView(made);
  return made;
}

void GWindowsBrowserView::build() {
  const BrowserMetrics metrics(getScheme());
  const int32_t m = metrics.m, bh = metrics.bh, c = metrics.c;
  const int32_t width = getWidth(), height = getHeight();

  informer_ = new GWindowsInformer;
  // The tree takes what the button column leaves. With m 10, c 112 and a width of 400 it spans 10
  // to 268 and the column 278 to 390, one margin apart.
  treeView_ = new GTreeView(URect(m, m, width - m - (m + c), height - m), informer_, 0x43A, 19);
  addSubView(treeView_);

  const int32_t left = width - m - c, right = width - m;
  int32_t y = m;
  addButton(URect(left, y, right, y + bh), kOkTag, translateText("OK"));
  // A double margin sets OK apart from the controls below: with m 10 and bh 20 it ends at 30 and
  // the mode toggle starts at 50.
  y += 2 * m + bh;

  // The order has to agree with kSelected, kCascaded and kAll, since runCommand compares the
  // chosen value with them. The null ends the list.
  const char* modes[] = {translateText("Selected"), translateText("Cascaded"),
                         translateText("All"), nullptr};
  // The view keeps the creation reference and releases it in its destructor.
  modeValue_ = new UStringListValue(modes);
  auto* toggle = new UOptionToggle(URect(left, y, right, y + bh - m / 2), 1, modeValue_,
                                   translateText("Mode"), 3 * c / 4);
  toggle->setAttachment(0x700);
  addSubView(toggle);
  y += bh - m / 2 + m;

  UController* controller = UController::get();
  struct Command {
    int32_t tag;
    const char* title;
  };
  const Command commands[] = {{kActivateTag, "Activate"},
                              {kMinimizeTag, "Minimize"},
                              {kRestoreTag, "Restore"},
                              {kCloseTag, "Close Windows"}};
  for (const Command& command : commands) {
    // Activate is offered only under an MDI frame controller. Skipping it leaves no gap, because y
    // moves on only for buttons that are made.
    if (command.tag == kActivateTag && !(controller && controller->getMode() == UController::kMdiFrame))
      continue;
    addButton(URect(left, y, right, y + bh), command.tag, translateText(command.title));
    y += bh + m;
  }

  // Help is placed up from the bottom edge instead of from y, so the number of command buttons
  // does not shift it.
  if (UWindow::getServices().showHelp) {
    UScheme* scheme = getScheme();
    UView* help = scheme ? scheme->createStandardControl(1, URect(left, height - m - bh, right, height - m),
                                                         1, nullptr, "window/windows")
                         : nullptr;
    if (help) {
      help->setName("window/windows");
      help->setAttachment(0x700);
      addSubView(help);
    }
  }

  fitToSubViews(m, m);
  // Set after the fit, so the resizing done by the fit is over before this attachment takes
  // effect.
  treeView_->setAttachment(0xF00);
}

GTreeViewer* GWindowsBrowserView::getViewer() const {
  return treeView_ ? treeView_->getViewer() : nullptr;
}

int32_t GWindowsBrowserView::getMode() const { return modeValue_ ? modeValue_->getValue() : kSelected; }

void GWindowsBrowserView::update(CmObject* sender, int32_t hint) {
  int32_t tag = 0, value = 0;
  // Anything but a value's notice with hint 1 goes to the base handling; the button tags mean
  // nothing there.
  if (!valueNotice(sender, hint, tag, value)) {
    CmObject::update(sender, hint);
    return;
  }
  switch (tag) {
    case kOkTag:
    case kCancelTag:
      // The notice is passed on with its sender unchanged, so the host's update reads the same tag
      // from it and decides about closing.
      if (UWindow* window = getWindow()) static_cast<CmObject*>(window)->update(sender, hint);
      return;
    case kCascadeTag:
      // This setting stays in force, whereas the one made in runCommand is put back when the
      // command ends.
      UWindow::setCascade(value != 0);
      return;
    case kMinimizeTag:
    case kRestoreTag:
    case kCloseTag:
    case kActivateTag:
      runCommand(tag);
      return;
    default:
      return;
  }
}

void GWindowsBrowserView::runCommand(int32_t tag) {
  if (!informer_) return;
  const int32_t mode = getMode();
  // The cascade setting is shared by all windows, so the mode's choice holds only while the
  // command runs and the previous value returns at the end.
  const bool savedCascade = UWindow::setCascade(mode == kCascaded);
  std::vector<UWindow*> windows;
  if (tag == kCloseTag) {
    // In the All mode closing asks the desktop for its windows, while minimizing and restoring
    // take those shown in the tree.
    if (mode == kAll) UDesktop::get().collectWindows(nullptr, windows);
    else informer_->selectedWindows(windows);
    WindowListHold hold(windows);
    // The browser may itself be running as a modal dialog, so closing is allowed for this loop and
    // the former setting is put back after it.
    const bool savedForce = UWindow::setCloseDuringModal(true);
    for (UWindow* window : windows) window->requestClose();
    UWindow::setCloseDuringModal(savedForce);
  } else {
    if (tag == kActivateTag) {
      informer_->selectedWindows(windows);
      // Activation goes to the first selected window alone, and the mode plays no part in choosing
      // it.
      if (!windows.empty()) windows.front()->activate();
    } else if (mode == kAll) {
      informer_->treeWindows(windows);
    } else {
      informer_->selectedWindows(windows);
    }
    WindowListHold hold(windows);
    if (tag == kMinimizeTag) {
      const bool several = windows.size() > 1;
      for (UWindow* window : windows) {
        // With two or more windows each one leaves the maximized state before it is minimized; a
        // single window is minimized directly.
        if (several) window->maximize(false);
        window->minimize(true);
      }
    } else {
      // Restore and Activate both end here: with three windows selected, Activate brings the first
      // to the front and takes all three out of the minimized state.
      for (UWindow* window : windows) window->minimize(false);
    }
  }
  UWindow::setCascade(savedCascade);
}

// ---- GWindowsBrowserWindow

bool GWindowsBrowserWindow::createDefaults() {
  // The numbers match the fallbacks in the constructor, where an XPos of -1 asks for a centered
  // window. A missing group is not treated as a failure.
  if (FDefaults* group = FDefaultPool::global().getGroup(kGroup, 0, true)) {
    group->initInt("Width", 350);
    group->initInt("Height", 350);
    group->initInt("XPos", -1);
    group->initInt("YPos", -1);
  }
  return true;
}

GWindowsBrowserWindow::GWindowsBrowserWindow()
    : UDocWindow(URect(0, 0, 350, 350), kStyle, translateText("Windows")) {
  const UPoint size = getSize();
  view_ = new GWindowsBrowserView(URect(0, 0, size.x, size.y));
  // Building the view may have fitted it to its controls, so it is stretched back over the whole
  // window before the attachment ties it to the edges.
  view_->setFrameRect(URect(0, 0, size.x, size.y), false);
  view_->setAttachment(0xF00);
  addSubView(view_);

  int32_t width = 350, height = 350, x = -1, y = -1;
  if (FDefaults* group = FDefaultPool::global().getGroup(kGroup, 0, false)) {
    group->getInt("Width", width);
    group->getInt("Height", height);
    group->getInt("XPos", x);
    group->getInt("YPos", y);
  }
  // With x at -1 the stored width, height and y are not applied, and the window is centered at its
  // initial 350 by 350.
  if (x == -1) {
    centerOnDesktop();
  } else {
    moveTo(UPoint(x, y));
    setSize(UPoint(width, height));
  }
  const BrowserMetrics metrics(view_->getScheme());
  // The minimum follows from the layout metrics: m 10, bh 20 and c 112 give 224 by 190.
  setSizeLimits(URect(2 * metrics.c, 7 * metrics.m + 6 * metrics.bh, 1000, 1000));
  // Opening comes last, when size, position and limits are settled. Copying such a window
  // therefore opens a second one.
  open();
}

GWindowsBrowserWindow::GWindowsBrowserWindow(const GWindowsBrowserWindow&) : GWindowsBrowserWindow() {}

GWindowsBrowserWindow::~GWindowsBrowserWindow() {
  // The desktop's notice of this window leaving must not reach the informer any more.
  if (view_ && view_->getInformer()) view_->getInformer()->stopFollowing();
  // Without a native window the size and position are not written, and the values stored earlier
  // stay as they are.
  if (!getNativeWindow()) return;
  if (FDefaults* group = FDefaultPool::global().getGroup(kGroup, 0, true)) {
    const UPoint size = getSize(), position = getPosition();
    group->setInt("Width", size.x);
    group->setInt("Height", size.y);
    group->setInt("XPos", position.x);
    group->setInt("YPos", position.y);
  }
}

void GWindowsBrowserWindow::update(CmObject* sender, int32_t hint) {
  int32_t tag = 0, value = 0;
  // OK and Cancel do the same here, they close the browser; the selection is acted on only by the
  // dialog.
  if (valueNotice(sender, hint, tag, value) &&
      (tag == GWindowsBrowserView::kOkTag || tag == GWindowsBrowserView::kCancelTag)) {
    requestClose();
    return;
  }
  CmObject::update(sender, hint);
}

// ---- GWindowsBrowserDialog

GWindowsBrowserDialog::GWindowsBrowserDialog()
    : UModalDialog(URect(0, 0, 450, 350), 0x2000, translateText("Windows")) {
  const UPoint size = getSize();
  view_ = new GWindowsBrowserView(URect(0, 0, size.x, size.y));
  addSubView(view_);
  // The reverse of the document window: here the view keeps the size its controls need and the
  // dialog is fitted around it.
  fitClientAround(this, view_, 0, 0);
}

GWindowsBrowserDialog::GWindowsBrowserDialog(const GWindowsBrowserDialog&) : GWindowsBrowserDialog() {}

GWindowsBrowserDialog::~GWindowsBrowserDialog() {
  // The view still exists at this point, so its informer can be unhooked before the base class
  // takes the dialog apart.
  if (view_ && view_->getInformer()) view_->getInformer()->stopFollowing();
}

void GWindowsBrowserDialog::update(CmObject* sender, int32_t hint) {
  int32_t tag = 0, value = 0;
  // Notices other than OK and Cancel stay with the modal dialog's own handling.
  if (!valueNotice(sender, hint, tag, value) ||
      (tag != GWindowsBrowserView::kOkTag && tag != GWindowsBrowserView::kCancelTag)) {
    UModalDialog::update(sender, hint);
    return;
  }
  if (tag == GWindowsBrowserView::kOkTag && view_ && view_->getInformer()) {
    std::vector<UWindow*> selected;
    // Only OK looks at the selection, and only its first window is used; an empty selection just
    // closes the dialog.
    view_->getInformer()->selectedWindows(selected);
    FMessenger* messenger = FMessenger::instance();
    if (!selected.empty() && messenger)
      messenger->postMessage(selected.front(), CmRef<FMessage>::adopt(new FMessage("Activate")));
  }
  // Reached for OK and Cancel alike. The activation was posted as a message and not called
  // directly, so it does not run inside this handler.
  requestClose();
}

// ---- registration

void installWindowBrowser() {
  // The initializer below is a function-local static: a repeated call registers the classes again
  // but constructs no second hook.
  CmClassRegistry::registerClasses({
      &GWindowsInformer::kMetaClass,
      &GWindowsBrowserView::kMetaClass,
      &GWindowsBrowserWindow::kMetaClass,
      &GWindowsBrowserDialog::kMetaClass,
  });
  // The hook is made once; it leaves the list when the list runs.
  static FInitializer defaults(&GWindowsBrowserWindow::createDefaults, "GWindowsBrowser");
}
