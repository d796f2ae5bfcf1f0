/*
 * Keeps window layouts in three lists (global layouts, workspaces and project layouts) and moves
 * the screen between them. Menu selections and key commands arrive in notify, which turns tags or
 * command names into list positions and calls the matching activate, new or lock method. Those
 * methods capture the windows into a layout or restore them from one, then call update to rebuild
 * the menus made here. The global list and the options are saved with the settings, while
 * workspaces and project layouts travel with a project. One shared instance does the work, and the
 * menus, settings and messages respond only after install has run.
 */
#include "framework/shell/WindowManager.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/CommandManager.h"
#include "framework/app/Menu.h"
#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Persistence.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/SettingsFile.h"
#include "framework/shell/Application.h"
#include "framework/shell/WindowLayout.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(UWindowManager, CmObject, 0);

namespace {

// Set by getInstance and cleared only by the destructor of that same object, so a copied manager
// never becomes or clears the shared one.
UWindowManager* gInstance = nullptr;
bool gInstalled = false;
UWindowManager::Dialogs gDialogs;

constexpr const char* kSettingsName = "Window Layouts";
constexpr const char* kSettingsRoot = "Layouts";
// Member name shared by the settings, the stored workspaces and the stored project layouts.
// Changing it makes data that is already saved come back as empty lists.
constexpr const char* kLayoutsMember = "Layouts";
constexpr const char* kWorkspacesCategory = "Workspaces";
constexpr const char* kLayoutCategory = "Window Layout";
// Upper limit on the layout count that readLayoutList accepts from a binary stream before it
// allocates anything.
constexpr int32_t kMaxBinaryLayouts = 10000;

// The names are matched as text by interpret and passed by buildWorkspacesMenu when it binds
// items, so a name changed here must change there too. The numbered ones need exactly one space
// before the digit, because the number is read from a fixed offset.
const GKeyCommandDefinition kDefaultKeys[] = {
    {"Workspaces", "New", 0, 24, 4},
    {"Workspaces", "Lock/Unlock Active Workspace", 0, 24, 2},
    {"Workspaces", "Organize", 'W', 0, 0},
    {"Workspaces", "Workspace 1", 0, 25, 2},
    {"Workspaces", "Workspace 2", 0, 26, 2},
    {"Workspaces", "Workspace 3", 0, 27, 2},
    {"Workspaces", "Workspace 4", 0, 28, 2},
    {"Workspaces", "Workspace 5", 0, 29, 2},
    {"Workspaces", "Workspace 6", 0, 30, 2},
    {"Workspaces", "Workspace 7", 0, 31, 2},
    {"Workspaces", "Workspace 8", 0, 32, 2},
    {"Workspaces", "Workspace 9", 0, 33, 2},
};

// Returns null for a position outside the list, so the -1 that positionIn gives for "not found"
// can be passed straight in. The cast is unchecked: these lists must hold nothing but
// UWindowLayout objects.
UWindowLayout* layoutAt(const CmLinkedList& list, int n) {
  if (n < 0 || n >= list.getCount()) return nullptr;
  return static_cast<UWindowLayout*>(list.at(n));
}

// Compares by identity, not by content: two layouts with the same name and ID are still different
// elements. A null element gives -1.
int positionIn(const CmLinkedList& list, const CmObject* element) {
  if (!element) return -1;
  int position = 0;
  for (auto* node = list.getHead(); node; node = node->next, ++position)
    if (node->element == element) return position;
  return -1;
}

// A copy of the layout with the workspace flag set or cleared; the caller releases it.
UWindowLayout* copyLayout(const UWindowLayout& layout, bool workspace) {
  auto* copy = static_cast<UWindowLayout*>(layout.clone());
  copy->setFlag(UWindowLayout::kWorkspace, workspace);
  return copy;
}

// The workspace copies of every global layout from first on appended to workspaces.
void appendWorkspaceCopies(const CmLinkedList& from, int first, CmLinkedList& workspaces) {
  for (int i = first; i < from.getCount(); ++i)
    workspaces.append(copyLayout(*layoutAt(from, i), true));
}

// The number after the first skip characters of name; 0 when there is none.
int numberAfter(const CmText& name, size_t skip) {
  // For "Workspace 12" and a skip of 10 the scan starts at "12" and gives 12. A name shorter than
  // skip, such as a bare "Layout" with a skip of 7, gives 0 rather than reading past its end.
  const char* text = name.text();
  if (!text || std::strlen(text) < skip) return 0;
  int number = 0;
  if (std::sscanf(text + skip, "%d", &number) != 1) return 0;
  return number;
}

bool startsWith(const CmText& name, const char* prefix) {
  const char* text = name.text();
  return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool startupHook() {
  int32_t keepOpen = 0;
  // Writes the default only when no value could be read, so a setting the user already has is
  // kept.
  if (!FDefaultPool::global().getInt("Window Manager", "Keep Open", keepOpen))
    FDefaultPool::global().setInt64("Window Manager", "Keep Open", 1);
  return true;
}

void loadCallback() { UWindowManager::loadSettings(); }
void saveCallback() { UWindowManager::saveSettings(); }

// Binds a workspaces menu item to its key command through the application, when it is a
// GApplication.
void bindThroughApplication(UMenuItem* item, const char* category, const char* name) {
  if (GApplication* application = GApplication::get())
    application->bindMenuItemToCommand(item, category, name);
}

// Replaceable through setMenuBinder, so menus can be bound without a GApplication. Passing null
// there puts this default back.
void (*gMenuBinder)(UMenuItem* item, const char* category, const char* name) =
    &bindThroughApplication;

}  // namespace

// The lists own their layouts, while activeWorkspace_ and currentLayout_ merely point at one. Any
// code that takes a layout out of a list must first clear or move the pointer that may refer to
// it.
UWindowManager::UWindowManager() {
  globalLayouts_.setOwnership(CmContainer::kOwning);
  workspaces_.setOwnership(CmContainer::kOwning);
  projectLayouts_.setOwnership(CmContainer::kOwning);
  menus_.setOwnership(CmContainer::kOwning);
}

UWindowManager::UWindowManager(const UWindowManager& other)
    : CmObject(other), flags_(other.flags_), binaryTrailer_(other.binaryTrailer_),
      context_(other.context_) {
  // Ownership is set before the elements are added, so that they come in under the owning mode.
  globalLayouts_.setOwnership(CmContainer::kOwning);
  workspaces_.setOwnership(CmContainer::kOwning);
  projectLayouts_.setOwnership(CmContainer::kOwning);
  menus_.setOwnership(CmContainer::kOwning);
  globalLayouts_.addAll(other.globalLayouts_);
  workspaces_.addAll(other.workspaces_);
  projectLayouts_.addAll(other.projectLayouts_);
  factories_.addAll(other.factories_);
  // The other manager's pointers can't be taken over as they are, so the layout at the same
  // position in this manager's list is looked up. If the other's active workspace is at position
  // 2, this one's is too; with none active the position is -1 and the result null.
  activeWorkspace_ = layoutAt(workspaces_, positionIn(other.workspaces_, other.activeWorkspace_));
  const CmLinkedList& otherCurrent =
      other.usesProjectLayouts() ? other.projectLayouts_ : other.globalLayouts_;
  currentLayout_ = layoutAt(getCurrentLayoutList(), positionIn(otherCurrent, other.currentLayout_));
  // The menus stay with the manager that made them: one manager keeps a menu up to date.
}

UWindowManager::~UWindowManager() {
  // The menus go first, while removeMenu (called back by a destroyed menu) finds nothing.
  std::vector<CmObject*> menus;
  for (auto* node = menus_.getHead(); node; node = node->next) menus.push_back(node->element);
  // With ownership switched off, removeAll only empties the list. The references it held are then
  // given up one by one in the loop below, when menus_ is already empty.
  menus_.setOwnership(CmContainer::kNone);
  menus_.removeAll();
  for (CmObject* menu : menus) menu->release();
  // Only the shared instance was registered as a command handler, so a copy being destroyed leaves
  // the registration and gInstance alone.
  if (gInstance == this) {
    if (GCommandManager* manager = GCommandManager::instance()) manager->removeHandler(this);
    gInstance = nullptr;
  }
}

// ---- Statics

UWindowManager* UWindowManager::getInstance() {
  if (!gInstance) gInstance = new UWindowManager;
  return gInstance;
}

UWindowManager* UWindowManager::peekInstance() { return gInstance; }

// Gives up one reference. gInstance becomes null in the destructor, so it stays set for as long as
// somebody else still holds the manager.
void UWindowManager::deleteInstance() {
  if (gInstance) gInstance->release();
}

void UWindowManager::install() {
  if (gInstalled) return;
  // Set before the rest of the work, because update, notify and the settings functions do nothing
  // while it is false.
  gInstalled = true;
  UWindowManager* manager = getInstance();
  GCommandManager& commands = GCommandManager::get();
  commands.addHandler(manager);
  commands.defineCommands(kDefaultKeys, int(sizeof kDefaultKeys / sizeof kDefaultKeys[0]));
}

bool UWindowManager::isInstalled() { return gInstalled; }

// Takes the manager out of command handling but keeps the instance and its layouts, so a later
// install carries on with the same object.
void UWindowManager::uninstall() {
  if (!gInstalled) return;
  gInstalled = false;
  if (GCommandManager* commands = GCommandManager::instance())
    if (gInstance) commands->removeHandler(gInstance);
}

void UWindowManager::setDialogs(const Dialogs& dialogs) { gDialogs = dialogs; }
const UWindowManager::Dialogs& UWindowManager::getDialogs() { return gDialogs; }

void UWindowManager::setMenuBinder(void (*binder)(UMenuItem*, const char*, const char*)) {
  gMenuBinder = binder ? binder : &bindThroughApplication;
}

void UWindowManager::registerHooks() {
  static bool registered = false;
  // Guards against a second call adding the load and save callbacks again, which would run each of
  // them twice.
  if (registered) return;
  registered = true;
  static FInitializer startup(&startupHook, "UWindowManager");
  FDefaultPool::addStartupCallback(&loadCallback);
  FDefaultPool::addSaveCallback(&saveCallback);
}

bool UWindowManager::loadSettings() {
  // Does not create a manager on demand: without an installed one there is nothing to fill, and
  // false is returned.
  if (!gInstalled || !gInstance) return false;
  return loadSettingsFile(kSettingsName, kSettingsRoot, gInstance);
}

bool UWindowManager::saveSettings() {
  if (!gInstalled || !gInstance) return false;
  return saveSettingsFile(kSettingsName, kSettingsRoot, gInstance, false);
}

// ---- Flags

void UWindowManager::setRestoring(bool on) {
  // The state is kept twice, here and in UWindow, so it must be changed through this method for
  // the two to agree.
  setFlag(kRestoring, on);
  UWindow::setLayoutRestoring(on);
}

// ---- Queries

int UWindowManager::countWorkspaces() const { return workspaces_.getCount(); }

UWindowLayout* UWindowManager::getWorkspace(int n) const { return layoutAt(workspaces_, n); }

CmLinkedList& UWindowManager::getCurrentLayoutList() {
  // Every layout position taken or returned by the public methods refers to the list chosen here,
  // so a position obtained before setUseProjectLayouts may mean another layout afterwards.
  return usesProjectLayouts() ? projectLayouts_ : globalLayouts_;
}

int UWindowManager::countLayouts() { return getCurrentLayoutList().getCount(); }

UWindowLayout* UWindowManager::getLayout(int n) { return layoutAt(getCurrentLayoutList(), n); }

int UWindowManager::getActiveWorkspacePosition() const {
  return positionIn(workspaces_, activeWorkspace_);
}

int32_t UWindowManager::getWorkspaceID(int n) const {
  UWindowLayout* layout = getWorkspace(n);
  return layout ? layout->getID() : -1;
}

int32_t UWindowManager::getLayoutID(int n) {
  UWindowLayout* layout = getLayout(n);
  return layout ? layout->getID() : -1;
}

const char* UWindowManager::getWorkspaceName(int n) const {
  UWindowLayout* layout = getWorkspace(n);
  return layout ? layout->getName().text() : translateText("Not found");
}

const char* UWindowManager::getLayoutName(int n) {
  UWindowLayout* layout = getLayout(n);
  return layout ? layout->getName().text() : translateText("Not found");
}

int UWindowManager::getCurrentLayoutPosition() {
  return positionIn(getCurrentLayoutList(), currentLayout_);
}

int UWindowManager::findByID(int32_t id, bool inWorkspaces) {
  // The first match wins when several layouts share an ID. The result is a position counted from
  // 0, or -1.
  const CmLinkedList& list = inWorkspaces ? workspaces_ : getCurrentLayoutList();
  int position = 0;
  for (auto* node = list.getHead(); node; node = node->next, ++position)
    if (static_cast<UWindowLayout*>(node->element)->getID() == id) return position;
  return -1;
}

UWindowFactory* UWindowManager::findFactory(const char* factoryID) const {
  if (!factoryID) return nullptr;
  for (auto* node = factories_.getHead(); node; node = node->next) {
    auto* factory = static_cast<UWindowFactory*>(node->element);
    const char* id = factory->getFactoryID();
    // A factory without an ID is skipped here, though findFactoryForWindow can still pick it. In
    // both searches the factory added first wins.
    if (id && std::strcmp(id, factoryID) == 0) return factory;
  }
  return nullptr;
}

UWindowFactory* UWindowManager::findFactoryForWindow(UWindow* window) const {
  if (!window) return nullptr;
  for (auto* node = factories_.getHead(); node; node = node->next) {
    auto* factory = static_cast<UWindowFactory*>(node->element);
    if (factory->isFactoryOf(window)) return factory;
  }
  return nullptr;
}

// ---- Factories

void UWindowManager::addFactory(UWindowFactory* factory) {
  if (factory) factories_.append(factory);
}

void UWindowManager::removeFactory(UWindowFactory* factory) {
  if (factory) factories_.remove(factory);
}

// ---- Workspaces

UWindowLayout* UWindowManager::captureWorkspace(const UWindowLayout& from, bool locked) {
  // Builds a new layout from the windows as they are now, taking only the name and ID from the old
  // one. The caller owns the result; null means the capture failed and the old layout is still the
  // valid one.
  auto* layout = new UWindowLayout;
  layout->setFlag(UWindowLayout::kWorkspace, true);
  layout->setFlag(UWindowLayout::kLocked, locked);
  layout->setName(from.getName().text());
  layout->setID(from.getID());
  if (!layout->capture(context_)) {
    layout->release();
    return nullptr;
  }
  return layout;
}

// Takes over the replacement in every case: it goes into the list, or is released when old is not
// in it.
bool UWindowManager::replaceWorkspace(UWindowLayout* old, UWindowLayout* replacement) {
  const int position = positionIn(workspaces_, old);
  if (position < 0) {
    replacement->release();
    return false;
  }
  // The active pointer moves first, since replaceAt may free old. The parameter is a copy of the
  // pointer, so callers can pass activeWorkspace_ itself and old keeps its value here.
  if (activeWorkspace_ == old) activeWorkspace_ = replacement;
  workspaces_.replaceAt(position, replacement);
  return true;
}

bool UWindowManager::askName(UWindowLayout& layout, const char* title) {
  // Without a naming dialog the suggested name is accepted. False means the user cancelled.
  return !gDialogs.askLayoutName || gDialogs.askLayoutName(layout, title);
}

int UWindowManager::newWorkspace(bool askForName) {
  CmText name;
  // Suggests a name from the count: with two workspaces the third is offered as "Workspace 3".
  name.format(translateFormatText("Workspace %d"), countWorkspaces() + 1);
  auto* layout = new UWindowLayout;
  layout->setName(name.text());
  layout->setFlag(UWindowLayout::kWorkspace, true);
  if (askForName && !askName(*layout, translateText("New Workspace"))) {
    layout->release();
    return -1;
  }
  if (!workspaces_.append(layout)) return -1;
  setModified();
  const int position = workspaces_.getCount() - 1;
  // The new layout has captured nothing yet. Activating it first saves the current windows into
  // the outgoing workspace, if that is unlocked, and then restores the new one.
  activateWorkspace(position);
  return position;
}

bool UWindowManager::activateWorkspace(int n) {
  UWindowLayout* workspace = getWorkspace(n);
  if (!workspace) return false;
  // An unlocked active workspace already stands for what is on screen, so there is nothing to do.
  // A locked one is restored again, which brings back its fixed arrangement after windows were
  // moved.
  if (workspace == activeWorkspace_ && !workspace->isLocked()) return false;
  setScreenSizeCapture();
  // The outgoing workspace has to be captured before the restore below rearranges the windows. A
  // locked one keeps its stored arrangement, and if the capture fails the earlier stored one stays
  // in the list.
  if (activeWorkspace_ && activeWorkspace_ != workspace && !activeWorkspace_->isLocked()) {
    if (UWindowLayout* fresh = captureWorkspace(*activeWorkspace_, false))
      replaceWorkspace(activeWorkspace_, fresh);
  }
  activeWorkspace_ = workspace;
  workspace->restore(context_);
  update();
  clearScreenSizeCapture();
  return true;
}

bool UWindowManager::toggleWorkspaceLock(int n) {
  UWindowLayout* workspace = getWorkspace(n);
  if (!workspace) return false;
  // Unlocking, or locking a workspace that is not on screen, only flips the flag, because its
  // stored arrangement is the right one. Locking the active workspace needs a fresh capture, since
  // its stored layout may be older than the windows on screen.
  if (workspace->isLocked() || workspace != activeWorkspace_) {
    workspace->setFlag(UWindowLayout::kLocked, !workspace->isLocked());
    update();
    return true;
  }
  setScreenSizeCapture();
  UWindowLayout* locked = captureWorkspace(*workspace, true);
  if (!locked) {
    // Each path that called setScreenSizeCapture has to clear it again, this early return
    // included. The workspace stays unlocked.
    clearScreenSizeCapture();
    return false;
  }
  replaceWorkspace(workspace, locked);
  update();
  clearScreenSizeCapture();
  return true;
}

bool UWindowManager::removeWorkspace(int n) {
  UWindowLayout* workspace = getWorkspace(n);
  // The active workspace can't be removed, so activeWorkspace_ never has to be cleared here.
  // Another one must be activated first.
  if (!workspace || workspace == activeWorkspace_) return false;
  workspaces_.removeAt(n);
  setModified();
  update();
  return true;
}

// A null name or id means "leave as it is". The ID comes by pointer so that any number, 0 and -1
// included, can be set.
bool UWindowManager::changeLayout(UWindowLayout* layout, const char* name, const int32_t* id) {
  if (!layout) return false;
  if (name) layout->setName(name);
  if (id) layout->setID(*id);
  setModified();
  update();
  return true;
}

bool UWindowManager::renameWorkspace(int n, const char* name) {
  return changeLayout(getWorkspace(n), name, nullptr);
}

bool UWindowManager::setWorkspaceID(int n, int32_t id) {
  return changeLayout(getWorkspace(n), nullptr, &id);
}

bool UWindowManager::workspaceToLayout(int n) {
  UWindowLayout* workspace = getWorkspace(n);
  if (!workspace) return false;
  UWindowLayout* layout = nullptr;
  // The stored layout of the active, unlocked workspace is only refreshed when it is left or
  // locked, so for that one the windows are captured now. For all others a copy of what is stored
  // is enough.
  if (workspace != activeWorkspace_ || workspace->isLocked()) {
    layout = copyLayout(*workspace, false);
  } else {
    layout = new UWindowLayout;
    layout->setName(workspace->getName().text());
    layout->setID(workspace->getID());
    if (!layout->capture(context_)) {
      layout->release();
      return false;
    }
  }
  getCurrentLayoutList().append(layout);
  setModified();
  update();
  return true;
}

bool UWindowManager::layoutToWorkspace(int n) {
  UWindowLayout* layout = getLayout(n);
  if (!layout) return false;
  workspaces_.append(copyLayout(*layout, true));
  setModified();
  update();
  return true;
}

void UWindowManager::enableWorkspaces() {
  flags_ |= kWorkspacesEnabled;
  update();
}

void UWindowManager::disableWorkspaces() {
  flags_ &= uint16_t(~kWorkspacesEnabled);
  update();
}

// ---- Layouts

int UWindowManager::newLayout(bool askForName) {
  CmText name;
  // With two layouts in the list in use, the suggestion is "Layout 3".
  name.format(translateFormatText("Layout %d"), countLayouts() + 1);
  auto* layout = new UWindowLayout;
  layout->setName(name.text());
  // The windows are captured before the dialog is shown, so the dialog gets a filled layout. A
  // failed capture skips the question, and cancelling discards the capture; both return -1.
  if (!layout->capture(context_) ||
      (askForName && !askName(*layout, translateText("New Window Layout")))) {
    layout->release();
    return -1;
  }
  CmLinkedList& list = getCurrentLayoutList();
  if (!list.append(layout)) return -1;
  currentLayout_ = layout;
  setModified();
  update();
  return askForName ? 1 : list.getCount() - 1;
}

bool UWindowManager::recaptureCurrentLayout() {
  if (!currentLayout_) return false;
  // The question comes before the capture, so cancelling leaves the stored arrangement untouched.
  if (!askName(*currentLayout_, translateText("Recapture Layout"))) return false;
  if (!currentLayout_->capture(context_)) return false;
  setModified();
  update();
  return true;
}

bool UWindowManager::activateLayout(int n) {
  UWindowLayout* layout = getLayout(n);
  if (!layout) return false;
  if (layout != currentLayout_) {
    currentLayout_ = layout;
    update();
    setModified();
  }
  layout->restore(0);
  // The screen now shows the layout, so an unlocked active workspace takes over a copy of it under
  // the workspace's own name. A locked one keeps its stored arrangement.
  if (activeWorkspace_ && !activeWorkspace_->isLocked()) {
    UWindowLayout* copy = copyLayout(*layout, true);
    copy->setName(activeWorkspace_->getName().text());
    replaceWorkspace(activeWorkspace_, copy);
  }
  changed(0);
  // True says that the position was valid; the result of the restore is not passed on.
  return true;
}

bool UWindowManager::removeLayout(int n) {
  UWindowLayout* layout = getLayout(n);
  if (!layout) return false;
  // Cleared before the removal, which may free the layout and leave the pointer dangling.
  if (layout == currentLayout_) currentLayout_ = nullptr;
  if (!getCurrentLayoutList().removeAt(n)) return false;
  setModified();
  update();
  return true;
}

bool UWindowManager::renameLayout(int n, const char* name) {
  return changeLayout(getLayout(n), name, nullptr);
}

bool UWindowManager::setLayoutID(int n, int32_t id) {
  return changeLayout(getLayout(n), nullptr, &id);
}

bool UWindowManager::toggleLayoutLock(int n) {
  UWindowLayout* layout = getLayout(n);
  if (!layout) return false;
  layout->setFlag(UWindowLayout::kLocked, !layout->isLocked());
  setModified();
  changed(0);
  return true;
}

void UWindowManager::setCurrentLayout(UWindowLayout* layout) {
  // Only changes which layout counts as current; no window is moved. Null is accepted and means
  // none. Setting the same layout again doesn't mark the manager as modified.
  if (layout == currentLayout_) return;
  currentLayout_ = layout;
  update();
  setModified();
}

// The result is in none of the lists and belongs to the caller, who can hand it to restoreLayout
// later. Null means the capture failed.
UWindowLayout* UWindowManager::captureLayout() {
  setScreenSizeCapture();
  auto* layout = new UWindowLayout;
  if (!layout->capture(context_)) {
    layout->release();
    layout = nullptr;
  }
  clearScreenSizeCapture();
  return layout;
}

bool UWindowManager::restoreLayout(CmObject* object) {
  // The class is checked by name because the cast below is unchecked; null and objects of other
  // classes give false.
  if (!object || !object->isKindOf("UWindowLayout")) return false;
  setScreenSizeCapture();
  const bool restored = static_cast<UWindowLayout*>(object)->restore(context_);
  clearScreenSizeCapture();
  return restored;
}

bool UWindowManager::restoreWindowFromLayout(UWindow* window, CmObject* object) {
  if (!window) return false;
  // True only when the layout placed the window. Otherwise the window is still opened and
  // activated, so it appears in both cases and false merely tells that no stored position was
  // used.
  if (object && object->isKindOf("UWindowLayout") &&
      static_cast<UWindowLayout*>(object)->restoreWindow(window, context_))
    return true;
  window->open();
  window->activate();
  return false;
}

// ---- Options

void UWindowManager::setUseLayoutIDs(bool on) {
  setFlag(kUseLayoutIDs, on);
  update();
  setModified();
}

void UWindowManager::setUseProjectLayouts(bool on) {
  setFlag(kUseProjectLayouts, on);
  // The current layout belongs to the list used until now, and would not be found in the other
  // one.
  currentLayout_ = nullptr;
  update();
  setModified();
}

void UWindowManager::setAutoInstantiate(bool on) {
  // Has no effect on existing workspaces; the flag is read the next time setProjectWorkspaces or
  // restoreProjectState fills the list.
  setFlag(kAutoInstantiate, on);
}

// ---- Projects

bool UWindowManager::storeProjectState(FAttributeStore& attributes) {
  auto* workspaces = new FAttributes;
  // Stored as a position, since pointers mean nothing in a saved project; -1 stands for no active
  // workspace.
  workspaces->setInt("Active Workspace Index", getActiveWorkspacePosition());
  storeLayoutList(*workspaces, kLayoutsMember, workspaces_);
  // The store takes over the attributes when it accepts them; if it refuses, they must be released
  // here.
  if (!attributes.setObject("Workspaces", workspaces, true)) workspaces->release();
  auto* layouts = new FAttributes;
  // Writes the list in use, so with project layouts switched off these are the global ones.
  storeLayoutList(*layouts, kLayoutsMember, getCurrentLayoutList());
  if (!attributes.setObject("Project Layouts", layouts, true)) layouts->release();
  return true;
}

bool UWindowManager::restoreProjectState(FAttributeStore& attributes) {
  // A store without workspaces is left before anything changes, so the manager keeps its present
  // lists.
  CmObject* object = attributes.getObject("Workspaces", "FAttributes");
  if (!object) return false;
  auto* workspaces = static_cast<FAttributes*>(object);
  // The members are read one after another through a cursor, which has to be at the start for the
  // whole list to be found.
  workspaces->resetCursors();
  // Cleared first, because restoreLayoutList empties the list this points into.
  activeWorkspace_ = nullptr;
  restoreLayoutList(*workspaces, kLayoutsMember, workspaces_);
  for (auto* node = workspaces_.getHead(); node; node = node->next)
    static_cast<UWindowLayout*>(node->element)->setFlag(UWindowLayout::kWorkspace, true);
  int32_t active = -1;
  // A missing index leaves -1 and one beyond the list finds nothing; either way no workspace is
  // active.
  if (workspaces->getInt32("Active Workspace Index", active))
    activeWorkspace_ = getWorkspace(active);
  workspaces->release();
  if (CmObject* layouts = attributes.getObject("Project Layouts", "FAttributes")) {
    static_cast<FAttributes*>(layouts)->resetCursors();
    currentLayout_ = nullptr;
    restoreLayoutList(*static_cast<FAttributes*>(layouts), kLayoutsMember, projectLayouts_);
    layouts->release();
  }
  // A lone workspace is taken to stand for the first global layout, so copying starts at position
  // 1: with one workspace and three global layouts the result is three workspaces.
  if (autoInstantiates() && workspaces_.getCount() == 1 && globalLayouts_.getCount() > 1)
    appendWorkspaceCopies(globalLayouts_, 1, workspaces_);
  update();
  return true;
}

void UWindowManager::setProjectWorkspaces(const CmContainer& list) {
  activeWorkspace_ = nullptr;
  workspaces_.removeAll();
  // The workspaces come from the list given, else from copies of all global layouts, else from a
  // single one named "Main". Elements of other classes are skipped, so a list without any layouts
  // leaves no workspace at all and none active.
  if (!list.isEmpty()) {
    list.forEach([this](CmObject* element) {
      if (element && element->isKindOf("UWindowLayout")) {
        element->addRef();
        workspaces_.append(element);
      }
      return true;
    });
  } else if (autoInstantiates() && !globalLayouts_.isEmpty()) {
    appendWorkspaceCopies(globalLayouts_, 0, workspaces_);
  } else {
    auto* main = new UWindowLayout;
    main->setName("Main");
    main->setFlag(UWindowLayout::kWorkspace, true);
    workspaces_.append(main);
  }
  activeWorkspace_ = getWorkspace(0);
  if (usesProjectLayouts() && currentLayout_) currentLayout_ = nullptr;
  projectLayouts_.removeAll();
  for (auto* node = globalLayouts_.getHead(); node; node = node->next) {
    // The project list gets the same objects as the global list, not copies, so a layout renamed
    // or locked through one list changes in the other as well.
    node->element->addRef();
    projectLayouts_.append(node->element);
  }
  update();
}

// ---- Menus

UMenu* UWindowManager::createWorkspacesMenu() {
  auto* menu = new UMenu(translateText("Workspaces"), UMenuItem::kNoTidy);
  buildWorkspacesMenu(menu);
  // One reference is for menus_, which owns its elements, and the other for the caller. The
  // manager keeps the menu so that update can refill it.
  menu->addRef();
  menus_.append(menu);
  return menu;
}

namespace {

UCommandMenuItem* appendWorkspaceItem(UMenu* menu, UWindowManager* manager, const char* title,
                                      int32_t tag, bool enabled) {
  const uint32_t flags =
      uint32_t(UMenuItem::kFixedEnabling) | (enabled ? uint32_t(UMenuItem::kEnabled) : 0u);
  return menu->appendItem(title, tag, manager, nullptr, flags);
}

void bindItem(UMenuItem* item, const char* name) {
  if (item && gMenuBinder) gMenuBinder(item, kWorkspacesCategory, name);
}

}  // namespace

void UWindowManager::buildWorkspacesMenu(UMenu* menu) {
  if (!menu) return;
  const bool lockedActive = activeWorkspace_ && activeWorkspace_->isLocked();
  bindItem(appendWorkspaceItem(menu, this,
                               lockedActive ? translateText("Unlock Active Workspace")
                                            : translateText("Lock Active Workspace"),
                               kTagLockWorkspace, activeWorkspace_ != nullptr),
           "Lock/Unlock Active Workspace");
  bindItem(appendWorkspaceItem(menu, this, translateText("New Workspace"), kTagNewWorkspace, true),
           "New");
  bindItem(appendWorkspaceItem(menu, this, translateText("Organize..."), kTagOrganize, true),
           "Organize");
  menu->appendSeparator();
  int k = 1;
  for (auto* node = workspaces_.getHead(); node; node = node->next, ++k) {
    if (k > kMaxMenuWorkspaces) {
      appendWorkspaceItem(menu, this, translateText("More..."), kTagOrganize, true);
      break;
    }
    auto* workspace = static_cast<UWindowLayout*>(node->element);
    char number[20];
    // The dot marks a locked workspace: the third one named "Edit" reads "(3.) - Edit" when locked
    // and "(3) - Edit" otherwise.
    std::snprintf(number, sizeof number, workspace->isLocked() ? "(%d.) - " : "(%d) - ", k);
    CmText title;
    title.format("%s%s", number, workspace->getName().text() ? workspace->getName().text() : "");
    UCommandMenuItem* item =
        appendWorkspaceItem(menu, this, title.text(), kTagNewWorkspace + k, true);
    if (!item) continue;
    if (workspace == activeWorkspace_) item->setChecked(true);
    // The command shown must be the one that would reach this workspace through interpret. With
    // IDs in use, the second workspace with ID 5 is bound to "Workspace 5"; without them, to
    // "Workspace 2". Numbers outside the range get no binding.
    const int m = usesLayoutIDs() ? workspace->getID() : k;
    if (m >= 1 && m <= kMaxMenuWorkspaces) {
      CmText command;
      command.format("Workspace %d", m);
      bindItem(item, command.text());
    }
  }
}

void UWindowManager::removeMenu(UMenu* menu) {
  if (menu) menus_.remove(menu);
}

void UWindowManager::getWindowMenuTitle(CmTextBase& title) const {
  title.assign(translateText("Window"));
  const int active = getActiveWorkspacePosition();
  // The number is added only while workspaces are enabled and one is active, which also makes
  // activeWorkspace_ valid below. With the second one active the title ends in " (2)", or " (2.)"
  // when locked.
  if (!workspacesEnabled() || active < 0) return;
  CmText suffix;
  suffix.format(activeWorkspace_->isLocked() ? " (%d.)" : " (%d)", active + 1);
  CmText full;
  full.format("%s%s", title.text(), suffix.text());
  title.assign(full.text());
}

void UWindowManager::update() {
  // Before install this returns without touching the menus and without reporting a change.
  if (!gInstalled) return;
  for (auto* node = menus_.getHead(); node; node = node->next) {
    auto* menu = static_cast<UMenu*>(node->element);
    // The menus are emptied and refilled in place, because others hold the same objects. While
    // workspaces are disabled they stay empty and disabled.
    menu->removeAllItems();
    if (workspacesEnabled()) {
      menu->setEnabled(true);
      buildWorkspacesMenu(menu);
    } else {
      menu->setEnabled(false);
    }
  }
  // The menu bars have no window menu yet: the title (getWindowMenuTitle) is not shown.
  changed(0);
}

void UWindowManager::openOrganizer() {
  // An organizer that is already open is brought forward, so no second one is created.
  if (UWindow* panel = UDesktop::get().findWindowByModel("UWindowManagerPanel", nullptr)) {
    panel->activate();
    return;
  }
  if (gDialogs.createOrganizer) gDialogs.createOrganizer();
}

// ---- Persistence

bool UWindowManager::storeLayoutList(FAttributeStore& attributes, const char* name,
                                     const CmLinkedList& list) {
  FAttributes* set = dynamic_cast<FAttributes*>(&attributes);
  if (!set) return false;
  bool all = true;
  // The call stands before "&& all" so that the remaining layouts are still stored after one has
  // failed.
  for (auto* node = list.getHead(); node; node = node->next)
    all = set->appendStoredObject(name, node->element, false) && all;
  return all;
}

bool UWindowManager::restoreLayoutList(FAttributeStore& attributes, const char* name,
                                       CmLinkedList& list) {
  // Emptied before the store is checked, so a failure leaves the list empty. Callers must already
  // have cleared any pointer into it.
  list.removeAll();
  FAttributes* set = dynamic_cast<FAttributes*>(&attributes);
  if (!set) return false;
  bool all = true;
  while (FAttributes* member = set->nextAttributes(name)) {
    auto* layout = new UWindowLayout;
    // A layout that can't be restored is dropped and the rest are still read; the false result
    // tells that the list is incomplete.
    if (layout->restoreState(*member)) {
      list.append(layout);
    } else {
      layout->release();
      all = false;
    }
    member->release();
  }
  return all;
}

bool UWindowManager::storeState(FAttributeStore& attributes) {
  // Only the global layouts and the options belong to the settings. Workspaces and project layouts
  // go through storeProjectState.
  storeLayoutList(attributes, kLayoutsMember, globalLayouts_);
  attributes.setInt("UseLayoutIDs", usesLayoutIDs() ? 1 : 0);
  attributes.setInt("UseProjectLayouts", usesProjectLayouts() ? 1 : 0);
  attributes.setInt("AutoInstantiate", autoInstantiates() ? 1 : 0);
  return true;
}

bool UWindowManager::restoreState(FAttributeStore& attributes) {
  // The current layout is dropped only when it is in the global list, which is about to be
  // emptied; one from the project list survives.
  if (positionIn(globalLayouts_, currentLayout_) >= 0) currentLayout_ = nullptr;
  if (FAttributes* set = dynamic_cast<FAttributes*>(&attributes)) set->resetList(kLayoutsMember);
  restoreLayoutList(attributes, kLayoutsMember, globalLayouts_);
  int64_t value = 0;
  // An option missing from the store keeps its present value.
  if (attributes.getInt64("UseLayoutIDs", value)) setFlag(kUseLayoutIDs, value != 0);
  if (attributes.getInt64("UseProjectLayouts", value)) setFlag(kUseProjectLayouts, value != 0);
  if (attributes.getInt64("AutoInstantiate", value)) setFlag(kAutoInstantiate, value != 0);
  update();
  return true;
}

bool UWindowManager::readLayoutList(FObjectArchive& archive, CmLinkedList& list) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  int32_t lead = 0;
  if (!stream->readInt32(lead)) return false;
  // A lead of -1 means that no list follows. That is a success and leaves the given list as it
  // was.
  if (lead == -1) return true;
  int32_t count = 0;
  if (!stream->readInt32(count)) return false;
  // Every layout takes at least its version word.
  if (count < 0 || count > kMaxBinaryLayouts || int64_t(count) * 4 > stream->bytesAvailable())
    return false;
  // The layouts are gathered in a temporary owning list, so a failure halfway cleans up the ones
  // already read and leaves the caller's list unchanged.
  CmLinkedList read;
  read.setOwnership(CmContainer::kOwning);
  for (int32_t i = 0; i < count; ++i) {
    auto* layout = new UWindowLayout;
    if (!layout->readBinary(archive)) {
      layout->release();
      return false;
    }
    read.append(layout);
  }
  list.removeAll();
  while (CmObject* layout = read.removeFirst()) list.append(layout);
  return true;
}

bool UWindowManager::writeLayoutList(FObjectArchive& archive, const CmLinkedList& list) {
  FBinaryIO* stream = archive.getStream();
  // Lead word, count, then the layouts, in the order readLayoutList expects. The lead must not be
  // -1, which would announce that no list follows.
  if (!stream || !stream->writeInt32(0) || !stream->writeInt32(list.getCount())) return false;
  for (auto* node = list.getHead(); node; node = node->next)
    if (!node->element->writeBinary(archive)) return false;
  return true;
}

bool UWindowManager::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  int32_t version = 0;
  if (!stream->readInt32(version)) return false;
  // Any other version counts as success, but nothing after the version word is read and the
  // manager is unchanged.
  if (version != 1) return true;
  int16_t options = 0;
  if (!stream->readInt16(options)) return false;
  CmLinkedList read;
  read.setOwnership(CmContainer::kOwning);
  const int64_t start = stream->tell();
  int32_t lead = 0;
  if (!stream->readInt32(lead)) return false;
  // The lead word is only peeked at, to tell "no list" from "an empty list", and readLayoutList
  // has to read it again itself. No list keeps the global layouts; an empty one clears them.
  stream->seek(start, FBinaryIO::seekFromStart);
  const bool hasList = lead != -1;
  if (!readLayoutList(archive, read)) return false;
  int16_t trailer = 0;
  if (!stream->readInt16(trailer)) return false;
  // Nothing is changed until the whole record has been read. Only the bits under 0x0070 come from
  // the stream: flags of 0x0081 and options of 0x0030 give 0x00B1.
  flags_ = uint16_t((flags_ & ~0x0070) | (uint16_t(options) & 0x0070));
  if (hasList) {
    if (positionIn(globalLayouts_, currentLayout_) >= 0) currentLayout_ = nullptr;
    globalLayouts_.removeAll();
    while (CmObject* layout = read.removeFirst()) globalLayouts_.append(layout);
  }
  binaryTrailer_ = trailer;
  update();
  return true;
}

bool UWindowManager::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream || !stream->writeInt32(1) || !stream->writeInt16(int16_t(flags_ & 0x0070)))
    return false;
  if (!writeLayoutList(archive, globalLayouts_)) return false;
  // Written back as it was read, so a value from an existing record survives loading and saving.
  return stream->writeInt16(binaryTrailer_);
}

UWindowLayout* UWindowManager::readLayoutSelection(FObjectArchive& archive) {
  CmLinkedList list;
  list.setOwnership(CmContainer::kOwning);
  if (!readLayoutList(archive, list)) return nullptr;
  int32_t position = -1;
  if (!archive.getStream()->readInt32(position)) return nullptr;
  UWindowLayout* layout = layoutAt(list, position);
  // The local list releases its layouts on return, so the chosen one needs a reference of its own,
  // which the caller must release. A position outside the list gives null.
  if (layout) layout->addRef();
  return layout;
}

// ---- Messages

int UWindowManager::resolvePosition(int number, bool inWorkspaces) {
  // Commands count from 1: number 3 means position 2, or with IDs in use the layout whose ID is 3.
  // Zero and negative numbers give -1, even if a layout has such an ID.
  if (number <= 0) return -1;
  return usesLayoutIDs() ? findByID(number, inWorkspaces) : number - 1;
}

int UWindowManager::menuSelect(int32_t tag) {
  if (tag == kTagNewLayout) {
    newLayout(true);
  } else if (tag == kTagNewWorkspace) {
    newWorkspace(true);
  } else if (tag == kTagRecapture) {
    recaptureCurrentLayout();
  } else if (tag == kTagOrganizeLayouts || tag == kTagOrganize) {
    openOrganizer();
  } else if (tag == kTagLockWorkspace) {
    toggleWorkspaceLock(getActiveWorkspacePosition());
  } else if (tag >= kTagFirstLayout && tag <= kTagLastLayout) {
    // Menu tags carry positions directly, so unlike key commands they don't go through
    // resolvePosition.
    activateLayout(tag - kTagFirstLayout);
  } else if (tag >= kTagFirstWorkspace && tag <= kTagLastWorkspace) {
    activateWorkspace(tag - kTagFirstWorkspace);
  }
  return 1;
}

int UWindowManager::interpret(FMessage& message) {
  CmObject* object = message.getObject("Action");
  // The results are -1 for a message without an action, 0 for an action that is not handled here,
  // and 1 for a recognised command, even if its layout does not exist or the user cancelled.
  if (!object || !object->isKindOf("GAction")) return -1;
  auto* action = static_cast<GAction*>(object);
  const CmText& name = action->getName();
  if (action->getCategory().equalsText(kLayoutCategory)) {
    if (name.equalsText("New")) {
      newLayout(true);
    } else if (name.equalsText("Recapture")) {
      recaptureCurrentLayout();
    } else if (name.equalsText("Organize")) {
      openOrganizer();
    } else if (startsWith(name, "Layout")) {
      // The offset 7 is the length of "Layout " with its space: "Layout 4" gives 4. Without a
      // number the position is -1 and nothing is activated.
      const int position = resolvePosition(numberAfter(name, 7), false);
      if (position >= 0) activateLayout(position);
    } else {
      return 0;
    }
    return 1;
  }
  if (action->getCategory().equalsText(kWorkspacesCategory)) {
    if (name.equalsText("New")) {
      newWorkspace(true);
    } else if (name.equalsText("Lock/Unlock Active Workspace")) {
      toggleWorkspaceLock(getActiveWorkspacePosition());
    } else if (name.equalsText("Organize")) {
      openOrganizer();
    } else if (startsWith(name, "Workspace")) {
      const int number = numberAfter(name, 10);
      // Unlike the layout command, a workspace command without a positive number goes to the first
      // workspace. An unknown number gives -1, which activateWorkspace turns down.
      activateWorkspace(number > 0 ? resolvePosition(number, true) : 0);
    } else {
      return 0;
    }
    return 1;
  }
  return 0;
}

int UWindowManager::notify(FMessage& message) {
  if (!gInstalled) return -1;
  if (message.isName("MenuSelect")) {
    // Switching workspaces off also stops the layout commands, since both kinds arrive through
    // these two messages.
    if (!workspacesEnabled()) return -1;
    return menuSelect(int32_t(message.getInt64("Tag")));
  }
  if (message.isName("Interpret")) {
    if (!workspacesEnabled()) return 0;
    return interpret(message);
  }
  return 0;
}
