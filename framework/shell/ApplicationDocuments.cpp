// GApplication: documents, the File and Edit commands, the recent documents, the start-up
// action and auto save.
#include <cctype>
#include <cstring>

#include "framework/app/Action.h"
#include "framework/app/ActionProcessor.h"
#include "framework/app/Command.h"
#include "framework/app/CommandManager.h"
#include "framework/app/Menu.h"
#include "framework/app/MenuBar.h"
#include "framework/base/Hooks.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Persistence.h"
#include "framework/editing/EditController.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileType.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/io/Path.h"
#include "framework/io/Stream.h"
#include "framework/lists/Preferences.h"
#include "framework/shell/Application.h"
#include "framework/shell/Document.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"

namespace application_documents {

// Carries out the document side of an application: menu commands, keys and posted messages end in
// opening, saving or closing GDocument objects, and settings travel between the defaults pool and
// the application. Messages enter through notify, which hands File and Edit actions to
// interpretCommand; that asks or performs depending on one flag. Opening adds a document to the
// owning list and its path to the recent paths, from which the recent menus are refilled. Undo
// state follows the current action processor, whose changes retitle the Undo and Redo items.
// Attaching must come before use, and detaching must undo it, because shared singletons keep a
// pointer to the application.
constexpr const char* kGroup = "GApplication";
constexpr const char* kAutoSaveState = "Auto Save State";
constexpr const char* kAutoSaveInterval = "Auto Save Interval";
constexpr const char* kAutoSaveFiles = "Auto Save Files";
constexpr const char* kStartupAction = "Startup Action";
constexpr const char* kUsageProfile = "Usage Profile";
constexpr const char* kProjectPathKey = "Project";
constexpr int32_t kCtrl = 4;  // the controller's modifier bit

// With create false the result can be null, so callers test the group before reading or writing.
FDefaults* settingsGroup(bool create) { return FDefaultPool::global().getGroup(kGroup, 0, create); }

// The defaults of the settings and the recent list as an auto-saver.
bool registerSettings() {
  FDefaultPool& pool = FDefaultPool::global();
  pool.addAutoSaver(&GRecentDocumentPaths::instance());
  if (FDefaults* group = settingsGroup(true)) {
    GApplication* application = GApplication::get();
    group->initInt(kAutoSaveState, 0);
    group->initInt(kAutoSaveInterval, 600000);
    // Window mode 1 starts from 5: startup adds one, and runStartupAction takes the resulting 6 to
    // its default case, which presents the open options. In other modes the value 0 means no
    // action.
    group->initInt(kStartupAction, application && application->getWindowMode() == 1 ? 5 : 0);
    group->initInt(kUsageProfile, 0);
  }
  return true;
}

// Runs as a save callback of the defaults pool. It looks the application up at call time instead
// of keeping a pointer, so it does nothing when there is no GApplication, and it serves a later
// application without being added again.
void saveSettings() {
  GApplication* application = GApplication::get();
  FDefaults* group = settingsGroup(true);
  if (!application || !group) return;
  group->setInt(kAutoSaveState, application->getAutoSave() ? 1 : 0);
  group->setInt(kAutoSaveInterval, application->getAutoSaveInterval());
  group->setInt(kAutoSaveFiles, application->getAutoSaveFiles());
  group->setInt(kStartupAction, application->getStartupAction());
  group->setInt(kUsageProfile, application->isUsageProfiling() ? 1 : 0);
  application->saveUsageProfile();
}

// The action's category and name, when the message carries one.
GAction* actionOf(FMessage& message) {
  CmObject* object = message.getObject("Action");
  // The kind is checked before the cast because the message may carry an object of another class
  // under this key; such an object counts as no action.
  return object && object->isKindOf("GAction") ? static_cast<GAction*>(object) : nullptr;
}

void setWaitCursor(bool on) {
  if (UController* controller = UController::get()) controller->setWaitCursor(on);
}

// A character key shown in upper case.
UKeyCode shownKey(UKeyCode key) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 can have.
  key.character = char(std::toupper(static_cast<unsigned char>(key.character)));
  return key;
}

// Sets the Undo and Redo items of a menu bar from the processor; at most two items change.
void updateUndoItems(UMenuBar& bar, GActionProcessorBase* processor) {
  const char* undoText = translateText("Undo");
  const char* redoText = translateText("Redo");
  // While a compound action is open, both items are shown disabled and without an action name,
  // whatever the processor offers.
  const bool recording = GUndoSettings::get().openCompoundAction != nullptr;
  int changed = 0;
  for (UMenu* menu : bar.menus()) {
    for (int i = 0; menu && i < menu->countOwnItems() && changed < 2; ++i) {
      UMenuItem* item = menu->getItem(i);
      if (!item || item->isSeparator()) continue;
      const char* title = item->getTitle();
      const char* word = nullptr;
      GAction* action = nullptr;
      // Only the beginning is compared, because an earlier update may have appended an action
      // name: "Undo Move" must still be found as the Undo item. The title is rebuilt from the bare
      // word below, so names do not pile up.
      if (std::strncmp(title, undoText, std::strlen(undoText)) == 0) {
        word = undoText;
        action = processor ? processor->getUndoAction() : nullptr;
      } else if (std::strncmp(title, redoText, std::strlen(redoText)) == 0) {
        word = redoText;
        action = processor ? processor->getRedoAction() : nullptr;
      } else {
        continue;
      }
      CmText text(word);
      const bool available = action && !recording;
      if (available) {
        // The description is preferred and the name stands in when it is empty. An action named
        // "Move" without a description gives "Undo Move".
        const CmText& name = action->getDescription().isEmpty() ? action->getName() : action->getDescription();
        text.append(" ");
        text.append(name);
      }
      item->setTitle(text.text());
      item->setEnabled(available);
      ++changed;
    }
  }
}

}  // namespace application_documents

using namespace application_documents;

// ---- Notify ----

int GApplication::notify(FMessage& message) {
  if (message.isName("UpdateEditMenus")) {
    updateEditMenus();
    return 1;
  }
  if (message.isName("StartupAction")) {
    // Type 0 makes a new document, type 1 opens the given path or asks when there is none, and
    // other values present the open options if nothing is open in window mode 1.
    const int64_t type = message.getInt64("Type");
    if (type == 0) {
      // The document's returned reference belongs to the caller and is not needed here, so it is
      // given back at once.
      if (GDocument* document = newDocument(0)) document->release();
    } else if (type == 1) {
      CmObject* path = message.getObject("Path");
      openDocument(path && path->isKindOf("FNPath") ? static_cast<FNPath*>(path) : nullptr, false);
      // The follow-up is posted rather than handled here: when it arrives as type 2, the document
      // count shows whether the opening worked, and the open options appear only if the list is
      // still empty in window mode 1.
      if (FMessenger* messenger = FMessenger::instance()) {
        auto* next = new FMessage("StartupAction");
        next->setInt64("Type", 2);
        messenger->postMessage(this, CmRef<FMessage>::adopt(next));
      }
    } else if (getWindowMode() == 1 && documents_.getCount() == 0) {
      GOpenDocumentOptions::present();
    }
    return 1;
  }
  if (message.isName("ServiceAction")) {
    const char* command = message.getString("Command");
    // Other service commands are left unanswered with 0. An OpenFile command is answered with 1
    // even when its path is absent or of another class, or when the file does not open.
    if (!command || std::strcmp(command, "OpenFile") != 0) return 0;
    CmObject* path = message.getObject("Path");
    CmObject* project = message.getObject("ProjectDir");
    if (path && path->isKindOf("FNPath"))
      openFileWithProject(*static_cast<FNPath*>(path),
                          project && project->isKindOf("FNPath") ? static_cast<FNPath*>(project) : nullptr);
    return 1;
  }
  const bool interpreting = message.isName("Interpret");
  if (interpreting || message.isName("CanInterpret")) {
    GAction* action = actionOf(message);
    if (action) {
      const int answer = interpretCommand(action->getCategory().text(), action->getName().text(), interpreting);
      // Zero means the command is not known here, so the message goes on to the base class. Both 1
      // and -1 end the search.
      if (answer != 0) return answer;
    }
  }
  return UApplication::notify(message);
}

// Serves both questions and commands: with perform false it must change nothing and just tell
// whether the command is available. Each branch therefore tests its conditions first and acts only
// after looking at perform.
int GApplication::interpretCommand(const char* category, const char* name, bool perform) {
  const bool edit = std::strcmp(category, "Edit") == 0;
  const bool file = std::strcmp(category, "File") == 0;
  auto is = [name](const char* text) { return std::strcmp(name, text) == 0; };
  // Undo and Redo are answered with 1 even without a processor; whether there is something to undo
  // is shown by updateUndoItems, not by this answer.
  if (edit && (is("Undo") || is("Redo"))) {
    if (perform && currentActionProcessor_) {
      if (is("Undo"))
        currentActionProcessor_->undo();
      else
        currentActionProcessor_->redo();
    }
    return 1;
  }
  if (!file) return 0;
  if (is("New")) {
    if (perform)
      if (GDocument* document = newDocument(0)) document->release();
    return 1;
  }
  if (is("Open")) {
    if (!perform) return 1;
    setWaitCursor(true);
    openDocument(nullptr, false);
    setWaitCursor(false);
    return -1;
  }
  if (is("Close")) {
    // Close works on the front window of the document plane, not on the active document. The
    // window is asked to close, and the answer is 1 whatever comes of that request.
    UWindow* window = UDesktop::get().getFront(UWindow::kDocumentPlane);
    if (!window) return -1;
    if (perform) window->requestClose();
    return 1;
  }
  if (is("Save") || is("Save New Version")) {
    GDocument* document = getActiveDocument();
    // An unmodified document makes both save commands unavailable. One without a path is sent to
    // the save dialog for either of them, since there is no earlier file to overwrite or to derive
    // a version from.
    if (!document || !document->isModified()) return -1;
    if (!perform) return 1;
    if (!document->getPath()) return saveDocumentAs(document) ? 1 : -1;
    if (!is("Save New Version")) return saveDocument(document, nullptr) ? 1 : -1;
    // The new name is made on a copy, so the document's own path stays as it was until
    // saveDocumentUnder switches it.
    FNPath* next = new FNPath(*document->getPath());
    next->makeUnique();
    const bool saved = saveDocumentUnder(document, next);
    next->release();
    return saved ? 1 : -1;
  }
  if (is("Save As")) {
    GDocument* document = getActiveDocument();
    if (!document) return -1;
    if (!perform) return 1;
    return saveDocumentAs(document) ? 1 : -1;
  }
  if (is("Revert")) {
    GDocument* document = getActiveDocument();
    if (!document || !document->getPath()) return -1;
    if (!perform) return 1;
    if (askAlert(translateText("Revert to the previously saved version?"), translateText("Revert"),
                 translateText("Cancel")) == 1) {
      setWaitCursor(true);
      FNPath* path = document->getPath();
      // The extra references keep the path and the old document alive through the reopening and
      // the close.
      path->addRef();
      document->addRef();
      // The file is read into a second document first and the old one is closed only when that
      // succeeds, so a failed read leaves the user's open document in place.
      if (openDocument(path, true)) document->close();
      document->release();
      path->release();
      setWaitCursor(false);
    }
    return -1;
  }
  if (is("Preferences")) {
    if (perform)
      if (GPreferenceManager* manager = GPreferenceManager::get()) manager->runEditor(nullptr);
    return 1;
  }
  if (is("Key Commands")) {
    if (perform) GCommandManager::get().openKeyCommandEditor(false);
    return 1;
  }
  if (is("Quit")) {
    if (perform && canQuit())
      if (UController* controller = getController()) controller->requestQuit();
    return 1;
  }
  return 0;
}

// The dialog starts from the document's present path, or from its default name if it has never
// been saved. When no path comes back, nothing is written and the document keeps its path.
bool GApplication::saveDocumentAs(GDocument* document) {
  FNPath initial(FPath::kFile);
  if (document->getPath())
    initial = *document->getPath();
  else
    document->getDefaultName(initial);
  CmLinkedList types;
  getDocumentFileTypes(types);
  FNPath* chosen = FNFileSystem::instance().saveDialog(translateText("Save As"), &types, 0, &initial);
  // The file types are lent to the list, so it is emptied as soon as the dialog is done with them.
  types.removeAll();
  if (!chosen) return false;
  const bool saved = saveDocumentUnder(document, chosen);
  chosen->release();
  return saved;
}

bool GApplication::saveDocumentUnder(GDocument* document, FNPath* path) {
  FNPath* previous = document->getPath();
  // This reference keeps the old path alive while the document holds the new one, so that it can
  // be put back after a failure. A document without a path gets null back.
  if (previous) previous->addRef();
  document->setPath(path);
  // A null path makes saveDocument write to the path just set, and also lets it enter that path
  // among the recent documents.
  const bool saved = saveDocument(document, nullptr);
  if (!saved) document->setPath(previous);
  if (previous) previous->release();
  return saved;
}

// ---- Start-up ----

void GApplication::startup() {
  // The group is not created for reading. A missing group or key leaves the member at its present
  // value, because value is used only after getInt succeeds.
  if (FDefaults* group = settingsGroup(false)) {
    int32_t value = 0;
    if (group->getInt(kAutoSaveState, value)) setAutoSave(value != 0);
    if (group->getInt(kAutoSaveInterval, value)) autoSaveInterval_ = value;
    if (group->getInt(kAutoSaveFiles, value)) autoSaveFiles_ = value;
    if (group->getInt(kStartupAction, value)) startupAction_ = value;
    if (group->getInt(kUsageProfile, value)) setUsageProfiling(value != 0);
  }
  loadUsageProfile();
  UApplication::startup();
  updateRecentMenu(nullptr);
  // If documents are already open by now, the start-up action is skipped, so it cannot add another
  // beside them.
  if (documents_.getCount() > 0) return;
  UController* controller = getController();
  // Holding the modifier during start-up replaces the stored action with the open options.
  if (controller && (controller->getModifiers() & kCtrl)) {
    GOpenDocumentOptions::present();
    return;
  }
  // The stored value is shifted in window mode 1: a setting of 0 becomes action 1, the latest
  // recent document, and 3 becomes 4, a new document. In other modes 0 stays 0 and does nothing.
  runStartupAction(startupAction_ + (getWindowMode() == 1 ? 1 : 0));
}

void GApplication::runStartupAction(int32_t action) {
  switch (action) {
    case 0:
      break;
    case 1:
      if (FNPath* recent = GRecentDocumentPaths::instance().getPath(0)) {
        // Opening adds the path to the recent list and so changes the list this pointer came from;
        // the reference keeps it valid until openDocument returns.
        recent->addRef();
        openDocument(recent, false);
        recent->release();
      }
      break;
    case 2:
      openDocument(nullptr, true);
      break;
    case 3:
      openDocument(nullptr, false);
      break;
    case 4:
      if (GDocument* document = newDocument(0)) document->release();
      break;
    default:
      GOpenDocumentOptions::present();
      break;
  }
}

void GApplication::setAutoSave(bool on) {
  // Returning when nothing changes keeps the application from being added as an idle receiver
  // twice.
  if (on == autoSave_) return;
  autoSave_ = on;
  if (UController* controller = getController()) {
    if (on)
      controller->addIdleReceiver(this);
    else
      controller->removeIdleReceiver(this);
  }
}

void GApplication::attachDocuments() {
  // The list holds the one reference that openDocument gets from reading the file; emptying it in
  // detachDocuments gives those references back.
  documents_.setOwnership(CmContainer::kOwning);
  GRecentDocumentPaths::instance().setApplication(this);
  GUndoSettings::get().menuTarget = this;
  // No document processor is set at this point, so null makes the global one current. It must
  // exist before this call, or the current processor would be null.
  setCurrentActionProcessor(nullptr);
  new FInitializer(&registerSettings, kGroup);  // the hook list owns it
  // The flag is static because the callback is not removed on detaching: a second application in
  // the same program must not add it again.
  static bool saveCallbackAdded = false;
  if (!saveCallbackAdded) {
    saveCallbackAdded = true;
    FDefaultPool::addSaveCallback(&saveSettings);
  }
}

void GApplication::detachDocuments() {
  if (autoSave_)
    if (UController* controller = getController()) controller->removeIdleReceiver(this);
  GRecentDocumentPaths& recent = GRecentDocumentPaths::instance();
  // The singletons are cleared only when they still point here, so that another application which
  // has taken them over keeps its place.
  if (recent.getApplication() == this) recent.setApplication(nullptr);
  GUndoSettings& undo = GUndoSettings::get();
  if (undo.menuTarget == this) undo.menuTarget = nullptr;
  FDefaultPool::global().removeAutoSaver(&recent);
  // "StartupAction" and the like posted to this application are not delivered any more.
  if (FMessenger* messenger = FMessenger::instance()) messenger->removeMessages(this);
  // Comes last, so that the documents are released after the shared objects and pending messages
  // have let go of the application.
  documents_.removeAll();
}

// ---- Menus ----

UMenuBar* GApplication::buildMenuBar() {
  UMenuBar* bar = UApplication::buildMenuBar();
  static const char* const kFileNames[] = {"New", "Open", "Close", "Save", "Save As", "Revert", "Quit"};
  static const char* const kEditNames[] = {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete",
                                           "Select All", "Select None"};
  // The names must follow the order of the Tag enum, since the tag is computed from the index:
  // "New" is 0 + 1, kNew, and "Quit" is 6 + 1, kQuit. The Edit names go on from 8, so "Undo" is
  // kUndo and "Select None" is 7 + 8 = 15, kSelectNone.
  for (int32_t i = 0; i < 7; ++i) bindMenuItem(fileMenu_, i + 1, "File", kFileNames[i]);
  for (int32_t i = 0; i < 8; ++i) bindMenuItem(editMenu_, i + 8, "Edit", kEditNames[i]);
  if (fileMenu_) {
    UMenuItem* revert = fileMenu_->findItemByTag(kRevert);
    // The additions go right after Revert, or to the end without it. With Revert at index 5 the
    // separator lands at 6, Preferences at 7 and Key Commands at 8.
    int index = revert ? fileMenu_->indexOfItem(revert) + 1 : fileMenu_->countOwnItems();
    fileMenu_->insertCommandItem(index++, UMenuItem::kSeparatorTitle, 0, nullptr, nullptr, 0);
    if (UMenuItem* item = insertMenuItem(fileMenu_, "File", "Preferences", translateText("Preferences..."), index++))
      item->setItemName("preferences item");
    insertMenuItem(fileMenu_, "File", "Key Commands", translateText("Key Commands..."), index);
  }
  return bar;
}

UMenuItem* GApplication::insertMenuItem(UMenu* menu, const char* category, const char* name,
                                        const char* text, int index) {
  if (!menu) return nullptr;
  UCommandMenuItem* item = menu->insertCommandItem(index, text, 0, nullptr, nullptr, 0);
  if (item) bindMenuItemToCommand(item, category, name);
  return item;
}

UMenuItem* GApplication::bindMenuItem(UMenu* menu, int32_t tag, const char* category, const char* name) {
  // A missing menu or tag gives null and binds nothing, so buildMenuBar can run through its tables
  // without checking each item.
  UMenuItem* item = menu ? menu->findItemByTag(tag) : nullptr;
  if (item) bindMenuItemToCommand(item, category, name);
  return item;
}

void GApplication::bindMenuItemToCommand(UMenuItem* item, const char* category, const char* name) {
  if (!item) return;
  GCommandManager& manager = GCommandManager::get();
  GCommand* command = manager.findOrCreateCommand(category, name, nullptr);
  if (!command) return;
  // From here on choosing the item goes to the command instead of to the earlier receiver.
  item->setReceiver(command, false);
  item->setFlag(UMenuItem::kFixedVisibility, !command->canHide());
  if (!command->isVisible()) item->setHidden(true);
  UKeyCode key;
  // The item keeps the key it has when none is bound to the command. The upper-case form is for
  // display on the item; the binding itself is not changed.
  if (manager.firstKeyOf(category, name, key)) item->setKey(shownKey(key));
}

UMenu* GApplication::addRecentMenu(const char* name) {
  auto* menu = new UMenu(name);
  // The menu is listed so that later changes to the recent paths reach it; menuDestroyed takes it
  // out again, or updateRecentMenu would follow a dead pointer.
  recentMenus_.add(menu);
  if (getWindowMode() == 0 && fileMenu_) {
    UMenuItem* quit = fileMenu_->findItemByTag(kQuit);
    int index = quit ? fileMenu_->indexOfItem(quit) : -1;
    // The menu goes before the separator that precedes Quit: with Quit at index 9 and a separator
    // at 8, it is inserted at 8 and both move down. Without such a separator, one is appended and
    // the menu follows it at the end.
    if (index > 0 && fileMenu_->getItem(index - 1)->isSeparator()) {
      // The file menu takes over the reference from new, so the returned pointer is lent in this
      // case. In the other branch the menu is put nowhere, and that reference is left to the
      // caller.
      fileMenu_->insertItem(CmRef<UMenuItem>::adopt(menu), index - 1);
    } else {
      fileMenu_->appendSeparator();
      fileMenu_->insertItem(CmRef<UMenuItem>::adopt(menu), -1);
    }
  } else {
    updateRecentMenu(menu);
  }
  return menu;
}

void GApplication::addRecentDocument(const FNPath& path) {
  GRecentDocumentPaths::instance().add(&path);
  updateRecentMenu(nullptr);
}

void GApplication::updateRecentMenu(UMenu* menu) {
  GRecentDocumentPaths& recent = GRecentDocumentPaths::instance();
  auto refill = [&recent](UMenu* target) {
    // Refilling starts from nothing, because each item carries its position in the recent list as
    // its tag and those positions shift when a path is added.
    target->removeAllItems();
    for (int32_t i = 0; i < recent.getCount(); ++i) {
      CmText text;
      formatRecentItemText(i, *recent.getPath(i), text);
      if (UCommandMenuItem* item = target->appendItem(text.text(), i, &recent))
        item->setMnemonic(uint16_t('1' + i));
    }
    // An empty recent list leaves the menu in place but disabled.
    target->setEnabled(target->countOwnItems() > 0);
  };
  if (menu) {
    refill(menu);
    return;
  }
  for (int32_t i = 0; i < recentMenus_.getCount(); ++i) refill(static_cast<UMenu*>(recentMenus_.at(i)));
}

void GApplication::menuDestroyed(UMenu* menu) {
  // A recent menu is dealt with by leaving the list; the base class is told only about other
  // menus, such as the File and Edit menus it keeps pointers to.
  if (recentMenus_.remove(menu)) return;
  UApplication::menuDestroyed(menu);
}

void GApplication::updateEditMenus() {
  // Outside window mode 1 there is one menu bar, the controller's, and it shows the current
  // processor. In window mode 1 the bars belong to windows, so each is updated from the processor
  // of its own edit controller.
  if (getWindowMode() != 1) {
    UController* controller = getController();
    auto* bar = controller ? dynamic_cast<UMenuBar*>(controller->getMenuBar()) : nullptr;
    if (bar) updateUndoItems(*bar, currentActionProcessor_);
    return;
  }
  UDesktop& desktop = UDesktop::get();
  for (int plane = 0; plane < UWindow::kPlaneCount; ++plane) {
    for (UWindow* window : desktop.plane(plane)) {
      CmObject* controller = window->getController();
      // The kind is checked first because the static cast below relies on it; windows with other
      // controllers are passed over.
      if (!controller || !controller->isKindOf("GEditController")) continue;
      auto* bar = dynamic_cast<UMenuBar*>(window->getMenuBar());
      if (bar) updateUndoItems(*bar, static_cast<GEditController*>(controller)->getActionProcessor());
    }
  }
}

void GApplication::setDocumentActionProcessor(GActionProcessor* processor) {
  GActionProcessor* previous = documentActionProcessor_;
  documentActionProcessor_ = processor;
  // A new document processor becomes current only in place of the global one, so a processor
  // chosen explicitly is not pushed aside. Clearing it falls back to the global one only if the
  // cleared processor was current.
  if (processor && currentActionProcessor_ == globalActionProcessor_)
    setCurrentActionProcessor(processor);
  else if (!processor && previous && currentActionProcessor_ == previous)
    setCurrentActionProcessor(globalActionProcessor_);
}

void GApplication::setCurrentActionProcessor(GActionProcessor* processor) {
  GActionProcessor* previous = currentActionProcessor_;
  // Null asks for a fallback: the document processor if there is one, else the global one.
  currentActionProcessor_ = processor ? processor
                            : documentActionProcessor_ ? documentActionProcessor_
                                                       : globalActionProcessor_;
  // The command layer acts on the current processor, and only its changes update the menus.
  GUndoSettings::get().defaultActionProcessor = currentActionProcessor_;
  // The old processor is silenced before the new one is switched on, so two do not update the
  // menus at once. When the same processor is chosen again it is not switched off in between.
  if (previous && previous != currentActionProcessor_) previous->setUpdatesMenus(false, false);
  if (currentActionProcessor_) currentActionProcessor_->setUpdatesMenus(true, true);
}

// ---- Documents ----

bool GApplication::canOpenDocument(const FNPath& path) {
  FNPath probe(path);
  const FFileType& type = probe.getFileType();
  CmLinkedList types;
  getDocumentFileTypes(types);
  bool similar = false;
  for (int32_t i = 0; i < types.getCount() && !similar; ++i)
    similar = static_cast<FFileType*>(types.at(i))->isSimilar(type);
  types.removeAll();
  return similar;
}

bool GApplication::openFileWithProject(const FNPath& path, const FNPath* /*projectFolder*/) {
  // The file type is checked before opening, so a file of a foreign type is refused without being
  // read. The project folder plays no part here.
  return canOpenDocument(path) && openDocument(&path, false) != nullptr;
}

int32_t GApplication::documentHook(int32_t /*a*/, int32_t /*b*/) { return 0; }

// Without an override there is no new document, so callers must accept null; File New then does
// nothing.
GDocument* GApplication::newDocument(int32_t /*flags*/) { return nullptr; }

// With null here, Save, Save As and Revert answer that they are unavailable, until a derived class
// names its active document.
GDocument* GApplication::getActiveDocument() { return nullptr; }

FFileType* GApplication::getDocumentFileType() {
  // One type object is shared by all calls and lives as long as the program, so callers may keep
  // the pointer but must not release it.
  static FFileType* type = new FFileType;
  return type;
}

void GApplication::getDocumentFileTypes(CmLinkedList& list) { list.add(getDocumentFileType()); }

// Returns a pointer lent from the open documents, or null if the dialog gives no path, the file
// cannot be read or the document refuses to open. With reload true, a file chosen in the dialog is
// read again even if it is already open.
GDocument* GApplication::openDocument(const FNPath* path, bool reload) {
  FNFileSystem& files = FNFileSystem::instance();
  FNPath* chosen = nullptr;
  if (!path) {
    FNPath folder(FPath::kFolder);
    // The path stored by the last dialog is where this one begins; without one the dialog gets no
    // starting folder.
    const bool remembered = folder.restoreDefault(kProjectPathKey);
    CmLinkedList types;
    getDocumentFileTypes(types);
    chosen = files.openDialog(translateText("Open"), &types, 0, remembered ? &folder : nullptr);
    types.removeAll();
    if (!chosen) return nullptr;
    chosen->storeDefault(kProjectPathKey);
    if (!reload) {
      for (int32_t i = 0; i < documents_.getCount(); ++i) {
        auto* open = static_cast<GDocument*>(documents_.at(i));
        // A chosen file that is already open yields its existing document, so two copies are not
        // edited side by side. A path passed in by the caller does not go through this comparison.
        if (open->getPath() && open->getPath()->isEqual(chosen)) {
          chosen->release();
          return open;
        }
      }
    }
    path = chosen;
  }
  GDocument* document = nullptr;
  // A private copy is taken because the chosen path is released on the next line, and a caller's
  // path may belong to a document that changes meanwhile.
  FNPath* kept = new FNPath(*path);
  if (chosen) chosen->release();
  if (FStream* stream = files.openFile(kept, FFileStream::kRead, nullptr)) {
    CmObject* object = nullptr;
    {
      // The inner scope ends the archive before its stream is closed.
      FObjectTableArchive archive(stream, false);
      object = archive.readObject("GDocument", false);
    }
    files.closeStream(stream);
    if (object) {
      document = static_cast<GDocument*>(object);
      // The path is set before opened() is called, so the document already knows its file when it
      // decides whether to accept.
      document->setPath(kept);
    }
  }
  // A document that refuses to open has not reached the list yet, so its read reference must be
  // released here.
  if (!document || !document->opened()) {
    if (document) document->release();
    kept->release();
    return nullptr;
  }
  documents_.add(document);  // the list takes over the read reference
  document->show(0);
  if (document->getPath()) addRecentDocument(*document->getPath());
  kept->release();
  return document;
}

// Writes to the given path, else to the document's own, else to its default name. The document is
// marked as saved only after the file is in place, so after a failure it still counts as modified.
bool GApplication::saveDocument(GDocument* document, const FNPath* path) {
  if (!document) return false;
  FNPath target(FPath::kFile);
  if (path)
    target = *path;
  else if (document->getPath())
    target = *document->getPath();
  else
    document->getDefaultName(target);
  // The archive does not pass on a refused writeBinary: a run into memory finds it before
  // any file is touched.
  {
    FMemoryStream probe;
    FObjectTableArchive archive(&probe, true);
    if (!document->writeBinary(archive) || archive.getStatus() != 0) return false;
  }
  FNFileSystem& files = FNFileSystem::instance();
  // Written beside the target and put in its place only when complete: a failed write or
  // close leaves the old file whole.
  FReplacingWrite write(files, target);
  FStream* stream = write.create(FFileStream::kWrite, nullptr);
  if (!stream) return false;
  bool written;
  {
    FObjectTableArchive archive(stream, true);
    // The archive status is checked as well as the result, since an error may be recorded there
    // while writing.
    written = archive.writeObject(document, false) && archive.getStatus() == 0;
  }
  if (!written) {
    write.abandon();
    return false;
  }
  if (!write.commit()) return false;
  // An explicit path is treated as a copy elsewhere and stays out of the recent list; only a save
  // to the document's own path is entered.
  if (!path && document->getPath()) addRecentDocument(*document->getPath());
  document->setSaved();
  return true;
}

bool GApplication::handleKey(const UKeyCode& key) {
  // The base class has the first say, so a key it handles does not reach the key commands.
  if (UApplication::handleKey(key)) return true;
  GCommandManager& manager = GCommandManager::get();
  GKeyCommand* bound = manager.findKeyCommand(key);
  if (!bound) return false;
  GCommand* command = manager.findCommand(bound->getCategory().text(), bound->getCommandName().text());
  // A bound key counts as handled only if its command exists and answers above zero. A refusal of
  // -1 or an unknown 0 returns false, which leaves the key to the caller.
  return command && command->fire(key.pack()) > 0;
}
