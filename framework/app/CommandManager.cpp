/*
 * Keeps commands by category, the keys bound to them and the handlers that carry them out. A typed
 * key goes from GCommandKeyHooks to handleKey, which finds the binding by its packed key and fires
 * the command. An action goes through interpret to dispatch, which asks windows, handlers and the
 * application until one answers other than 0. Key entries name their command by category and name,
 * not by pointer, so the command is looked up at each press. The first manager made becomes the
 * global one, and executeCommand fires directly only on the thread that made it.
 */
#include "framework/app/CommandManager.h"

#include <windows.h>

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "framework/app/Action.h"
#include "framework/app/Menu.h"
#include "framework/app/MenuBar.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"
#include "framework/views/values/CommandValue.h"
#include "framework/views/values/Handler.h"

CM_REGISTER_CLASS(GKeyCommand, CmObject, 0);
// One manager for the whole run: never made by name.
CM_REGISTER_ABSTRACT(GCommandManager, CmObject, 0);

namespace {

GCommandManager* globalManager = nullptr;
// Set to the thread that constructs the global manager; executeCommand compares with it to choose
// between firing at once and posting.
DWORD mainThreadId = 0;

// Modifiers alone do not count: Ctrl with neither a character nor a keyCode is an empty key, which
// findKeyCommand does not match.
bool hasKey(const UKeyCode& key) { return key.character != 0 || key.keyCode != 0; }

// The values layer reaches commands through this seam.
class CommandLookup : public UCommandManager {
 public:
  // Asks for the manager at each call and does not create one, so a lookup outside the manager's
  // lifetime gives null.
  CmObject* findCommand(const char* category, const char* name) override {
    GCommandManager* manager = GCommandManager::instance();
    return manager ? manager->findCommand(category, name) : nullptr;
  }
};

CommandLookup commandLookup;

}  // namespace

// 0 stands for no key. Other keys are normalized on a copy first, so that one key given in
// different forms can be compared as a single number while the caller's key stays as it was.
uint32_t packKeyCode(const UKeyCode& key) {
  if (!hasKey(key)) return 0;
  UKeyCode normal(key);
  normal.normalize();
  return normal.pack();
}

// ---- GKeyCommand

GKeyCommand::GKeyCommand(const char* category, const char* name, const UKeyCode& key)
    : category_(category ? category : ""), commandName_(name ? name : "") {
  setKey(key);
}

// key_ gets the lower-case character, while packedKey_ is made from the key as given. Lookups
// still agree, because findKeyCommand packs the searched key with the same packKeyCode.
void GKeyCommand::setKey(const UKeyCode& key) {
  key_ = key;
  key_.character = CmTextBase::toLowerChar(key.character);
  packedKey_ = packKeyCode(key);
}

bool GKeyCommand::isFor(const char* category, const char* name) const {
  return category_.equalsText(category) && commandName_.equalsText(name);
}

// Compares category and name only: two entries that bind different keys to one command are equal.
bool GKeyCommand::isEqual(const CmObject* other) const {
  if (!other || !other->isKindOf("GKeyCommand")) return false;
  const auto* k = static_cast<const GKeyCommand*>(other);
  return isFor(k->category_, k->commandName_);
}

// Orders by category, then name, and leaves the key out. Entries of one command therefore compare
// as 0 and lie together in keyCommands_.
int GKeyCommand::compare(const CmObject* other) const {
  if (!other || !other->isKindOf("GKeyCommand")) return CmObject::compare(other);
  const auto* k = static_cast<const GKeyCommand*>(other);
  const int c = category_.compare(k->category_);
  return c != 0 ? c : commandName_.compare(k->commandName_);
}

// ---- GCommandManager: registry

GCommandManager::GCommandManager() {
  // Only the first manager takes the global slot. It puts itself at the front of handlers_, so its
  // own notify is asked before handlers added later.
  if (!globalManager) {
    globalManager = this;
    mainThreadId = GetCurrentThreadId();
    handlers_.push_back(this);
    UCommandManager::install(&commandLookup);
  }
}

GCommandManager::~GCommandManager() {
  // Done while globalManager still points here, so code reached from the released commands can
  // still find the manager.
  removeAllCommands();
  if (globalManager == this) {
    globalManager = nullptr;
    UCommandManager::install(nullptr);
  }
  // The GPlugCommandHandler wrappers made by addCommandHandler are owned by the list; objects
  // given to addHandler are borrowed, and the manager is an entry too.
  for (CmObject* handler : handlers_)
    if (handler != this && handler->isKindOf("GPlugCommandHandler")) handler->release();
}

GCommandManager* GCommandManager::instance() { return globalManager; }

GCommandManager& GCommandManager::get() {
  if (!globalManager) {
    // The constructor stores the object in globalManager, which is what gets returned; the static
    // only limits the creation to one run.
    static GCommandManager* made = new GCommandManager();
    (void)made;
  }
  return *globalManager;
}

FResult FW_COMCALL GCommandManager::queryInterface(const FUID& id, void** object) {
  // The cast picks the ICommandHost base before the pointer becomes void*; without it the caller
  // could get the address of another base.
  if (object && id == ICommandHost::kIid) {
    *object = static_cast<ICommandHost*>(this);
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

GCommandCategory* GCommandManager::findCategory(const char* name) const {
  const int index = indexOfCategory(name);
  return index >= 0 ? categories_[size_t(index)] : nullptr;
}

int GCommandManager::indexOfCategory(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < categories_.size(); ++i)
    if (categories_[i]->getName().equalsText(name)) return int(i);
  return -1;
}

GCommandCategory* GCommandManager::getCategory(int index) const {
  return index >= 0 && index < countCategories() ? categories_[size_t(index)] : nullptr;
}

GCommand* GCommandManager::findCommand(const char* category, const char* name) const {
  GCommandCategory* c = findCategory(category);
  return c ? c->findCommand(name) : nullptr;
}

// Does not look for a category of the same name, so callers check first, as addCommand does. A
// second one would stay hidden behind the first in indexOfCategory.
bool GCommandManager::addCategory(const char* name) {
  if (noCreate()) return false;
  categories_.push_back(new GCommandCategory(name));
  return true;
}

bool GCommandManager::removeCategory(const char* name) {
  const int index = indexOfCategory(name);
  if (index < 0) return false;
  GCommandCategory* category = categories_[size_t(index)];
  categories_.erase(categories_.begin() + index);
  category->release();
  return true;
}

// Takes over the reference in held. On failure it returns null and held gives its reference up, so
// a caller must go by the result, not by a pointer kept from before.
GCommand* GCommandManager::addCommand(CmRef<GCommand> held) {
  if (!held || noCreate()) return nullptr;
  GCommand* command = held.get();
  GCommandCategory* category = findCategory(command->getCategory());
  if (!category) {
    if (!addCategory(command->getCategory())) return nullptr;
    category = categories_.back();
  }
  category->append(std::move(held));
  // Keys stored for the command before it existed; they stay pending.
  for (GKeyCommand* pending : pending_)
    if (pending->isFor(command->getCategory(), command->getName()))
      addKeyCommand(command->getCategory(), command->getName(), pending->getKey());
  deferChanged(1);
  return command;
}

GCommand* GCommandManager::findOrCreateCommand(const char* category, const char* name,
                                               const char* title) {
  if (GCommand* command = findCommand(category, name)) return command;
  if (noCreate()) return nullptr;
  return addCommand(CmRef<GCommand>::adopt(new GCommand(category, name, title)));
}

// Adds without looking for an existing command, unlike findOrCreateCommand. title is used only
// when the key is absent or empty.
GCommand* GCommandManager::newCommand(const char* category, const char* name,
                                      const UKeyCode* key, const char* title) {
  if (noCreate()) return nullptr;
  return addCommand(CmRef<GCommand>::adopt(key && hasKey(*key) ? new GCommand(category, name, *key)
                                                               : new GCommand(category, name, title)));
}

// Gives the key to the command and also tries to bind it. If F5 already fires command A, defining
// F5 for B still returns B, but addKeyCommand leaves the binding with A.
GCommand* GCommandManager::defineCommandKey(const char* category, const char* name,
                                            const UKeyCode& key) {
  GCommand* command = findCommand(category, name);
  if (command)
    command->addDefaultKey(key);
  else
    command = newCommand(category, name, &key, nullptr);
  addKeyCommand(category, name, key);
  return command;
}

void GCommandManager::defineCommands(const GKeyCommandDefinition* table, int count) {
  if (noCreate() || !table) return;
  for (int i = 0; i < count; ++i) {
    const GKeyCommandDefinition& d = table[i];
    defineCommandKey(d.category, d.name, UKeyCode(d.character, d.keyNumber, d.modifiers));
  }
}

// Removes what refers to the command before releasing it: first its key entries, then its uses in
// macros, whose plain pointers would otherwise outlive it. A macro can hold the same command
// several times, hence the repeat until its removeCommand returns false.
void GCommandManager::removeCommand(const char* category, const char* name) {
  GCommandCategory* c = findCategory(category);
  GCommand* command = c ? c->findCommand(name) : nullptr;
  if (!command) return;
  removeKeyCommandsOf(category, name);
  // Macros only borrow their commands.
  if (GCommandCategory* macros = findCategory(GMacroCommand::kCategory))
    for (GCommand* m : macros->commands())
      if (m != command && m->isKindOf("GMacroCommand"))
        while (static_cast<GMacroCommand*>(m)->removeCommand(command)) {}
  c->take(command);
  command->release();
  deferChanged(1);
  if (CmText(category).equalsText(GMacroCommand::kCategory)) rebuildMacroMenus();
}

void GCommandManager::removeAllCommands() {
  for (GKeyCommand* k : keyCommands_) k->release();
  keyCommands_.clear();
  for (GKeyCommand* k : pending_) k->release();
  pending_.clear();
  // Each category leaves the list before its release, so a lookup made during the release does not
  // meet it.
  while (!categories_.empty()) {
    GCommandCategory* category = categories_.back();
    categories_.pop_back();
    category->release();
  }
}

void GCommandManager::renameCommand(const char* category, const char* oldName,
                                    const char* newName) {
  GCommand* command = findCommand(category, oldName);
  if (!command || !newName) return;
  command->setName(newName);
  command->setTitle(newName);
  // Key entries store the name as text, so they must follow the rename or their keys would no
  // longer find the command.
  for (GKeyCommand* k : keyCommands_)
    if (k->isFor(category, oldName)) k->setCommandName(newName);
  // The name is part of the sort order that insertKeyCommand's binary search relies on. The stable
  // sort keeps entries that compare equal in their former order.
  std::stable_sort(keyCommands_.begin(), keyCommands_.end(),
                   [](GKeyCommand* a, GKeyCommand* b) { return a->compare(b) < 0; });
  UKeyCode key;
  firstKeyOf(category, newName, key);
  updateMenuKeys(command, key);
}

// ---- Dispatch

int GCommandManager::dispatch(FMessage& message) {
  UDesktop& desktop = UDesktop::get();
  // A modal window answers alone, even with 0: nothing behind it is asked.
  if (UWindow* modal = desktop.getFront(UWindow::kModalPlane)) return modal->notify(message);
  if (UWindow* panel = desktop.getFront(UWindow::kPanelPlane)) {
    // Only 0 passes the message on. A refusal, -1, ends the search just as 1 does.
    if (int answer = panel->notify(message)) return answer;
  }
  if (UWindow* document = desktop.getFront(UWindow::kDocumentPlane)) {
    if (int answer = document->notify(message)) return answer;
  }
  // A copy: a handler may add or remove handlers while it is asked.
  const std::vector<CmObject*> handlers(handlers_);
  for (CmObject* handler : handlers) {
    // Skips a handler that an earlier one removed in this round, since its object may be gone.
    // Handlers added meanwhile are first asked in the next dispatch.
    if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end()) continue;
    if (int answer = handler->notify(message)) return answer;
  }
  return application_ ? application_->notify(message) : 0;
}

int GCommandManager::interpret(GAction* action) {
  // The document windows suspend the messenger while the active one changes.
  if (FMessenger* messenger = FMessenger::instance())
    if (messenger->isSuspended()) return -1;
  FMessage message("Interpret");
  // With false the message only borrows the action, which stays the caller's.
  message.setObject("Action", action, false);
  return dispatch(message);
}

// Both 0 and a refusal of -1 count as no. Unlike interpret, it does not check for a suspended
// messenger.
bool GCommandManager::canInterpret(GAction* action) {
  FMessage message("CanInterpret");
  message.setObject("Action", action, false);
  return dispatch(message) > 0;
}

// Works in two steps: handlers are asked with a separate message, and the first that says yes gets
// the caller's own message and decides the result. Later handlers are not tried, even if it then
// answers 0.
bool GCommandManager::editorCanInterpret(FMessage& message) {
  CmObject* action = message.getObject("Action");
  if (!action) return false;
  FMessage ask("EditorCanInterpret");
  ask.setObject("Action", action, false);
  const std::vector<CmObject*> handlers(handlers_);
  for (CmObject* handler : handlers) {
    if (handler->notify(ask) > 0) return handler->notify(message) > 0;
  }
  return false;
}

// Takes no reference, so the owner has to call removeHandler before the object goes. Null and a
// handler already in the list are ignored.
void GCommandManager::addHandler(CmObject* handler) {
  if (handler && std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end())
    handlers_.push_back(handler);
}

void GCommandManager::removeHandler(CmObject* handler) {
  handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), handler), handlers_.end());
}

namespace {
// The loader is kept outside the manager object, so it can be set before a manager exists.
GCommandManager::AlternateSetLoader& commandManagerAlternateSetLoader() {
  static GCommandManager::AlternateSetLoader loader = nullptr;
  return loader;
}
}  // namespace

void GCommandManager::setAlternateSetLoader(AlternateSetLoader loader) {
  commandManagerAlternateSetLoader() = loader;
}

// The manager is a handler in its own list. For Interpret and CanInterpret it answers to one
// action, matched by name alone, and leaves others to the next handler with 0.
int GCommandManager::notify(FMessage& message) {
  const bool interpreting = message.isName("Interpret");
  if (interpreting || message.isName("CanInterpret")) {
    CmObject* object = message.getObject("Action");
    if (!object || !object->isKindOf("GAction")) return 0;
    if (!static_cast<GAction*>(object)->getName().equalsText("Toggle Alternate Key Commands"))
      return 0;
    if (!interpreting) return 1;
    // A missing loader, or one that returns false, gives -1, so the action counts as refused and
    // no further handler is asked.
    return commandManagerAlternateSetLoader() && commandManagerAlternateSetLoader()(*this) ? 1 : -1;
  }
  if (message.isName("PerformAction")) {
    CmObject* object = message.getObject("Action");
    if (object && object->isKindOf("GAction")) interpret(static_cast<GAction*>(object));
    // Answers 1 whatever interpret returned, and even when there was no GAction: the message is
    // taken in any case.
    return 1;
  }
  return 0;
}

// ---- Macros

GCommand* GCommandManager::addMacro(const char* name, const UKeyCode& key) {
  if (noCreate() || !macrosEnabled()) return nullptr;
  if (GCommand* existing = findCommand(GMacroCommand::kCategory, name)) {
    existing->addDefaultKey(key);
    addKeyCommand(GMacroCommand::kCategory, name, key);
    return existing;
  }
  GCommand* macro = addCommand(CmRef<GCommand>::adopt(new GMacroCommand(name, key)));
  if (!macro) return nullptr;
  addKeyCommand(GMacroCommand::kCategory, name, key);
  // Comes after addKeyCommand, because buildMacroMenu finds the key it shows through firstKeyOf.
  rebuildMacroMenus();
  return macro;
}

GMacroCommand* GCommandManager::findOrCreateMacro(const char* name, const char* title) {
  if (noCreate() || !macrosEnabled()) return nullptr;
  // A command in the macro category need not be a GMacroCommand. Such a one gives null rather than
  // a wrong cast, and no second command of that name is made.
  if (GCommand* existing = findCommand(GMacroCommand::kCategory, name))
    return existing->isKindOf("GMacroCommand") ? static_cast<GMacroCommand*>(existing) : nullptr;
  GCommand* macro = addCommand(CmRef<GCommand>::adopt(new GMacroCommand(name, title)));
  if (!macro) return nullptr;
  rebuildMacroMenus();
  return static_cast<GMacroCommand*>(macro);
}

void GCommandManager::setEditorSelection(const char* category, const char* name) {
  editorCategory_.assign(category ? category : "");
  editorCommand_.assign(name ? name : "");
}

void GCommandManager::openKeyCommandEditor(bool checkOnly) {
  if (checkOnly) return;
  // A skin with the template "KeyCommands" brings its own editor.
  UIDescription* skin = UIDescription::getLoaded();
  if (skin && skin->findTemplate("KeyCommands")) {
    // The class is made by name, so it may be unknown or not a UHandlerBase. In both cases control
    // falls through to the GCommandEditor dialog below.
    CmObject* made = CmClassRegistry::createObject("GCommandEditController");
    if (auto* handler = made ? dynamic_cast<UHandlerBase*>(made) : nullptr) {
      // The loaded skin is the global wizard's.
      UIWizard::instance()->runTemplateDialog("KeyCommands", handler, 0x3001, translateText("Key Commands"));
      made->release();
      return;
    }
    if (made) made->release();
  }
  CmObject* editor = CmClassRegistry::createObject("GCommandEditor");
  if (!editor) return;
  FModalSeam::instance().runModal(editor);
  editor->release();
}

// ---- Key commands

void GCommandManager::insertKeyCommand(GKeyCommand* keyCommand) {
  // upper_bound puts the new entry behind those that compare equal, so a command's keys stay in
  // the order they were added. If Ctrl+S is bound first and F2 second, firstKeyOf gives Ctrl+S.
  auto at = std::upper_bound(keyCommands_.begin(), keyCommands_.end(), keyCommand,
                             [](GKeyCommand* a, GKeyCommand* b) { return a->compare(b) < 0; });
  keyCommands_.insert(at, keyCommand);
}

// The index must lie within keyCommands_; it is not checked. Pointers to the entry must not be
// used afterwards.
void GCommandManager::removeKeyCommandAt(int index) {
  GKeyCommand* k = keyCommands_[size_t(index)];
  keyCommands_.erase(keyCommands_.begin() + index);
  k->release();
}

GKeyCommand* GCommandManager::getKeyCommand(int index) const {
  return index >= 0 && index < countKeyCommands() ? keyCommands_[size_t(index)] : nullptr;
}

bool GCommandManager::addKeyCommand(const char* category, const char* name, const UKeyCode& key) {
  if (noCreate()) return false;
  // An empty key leaves nothing to bind and counts as success. False means that creation is off or
  // the key is taken, even if by the same command.
  if (!hasKey(key)) return true;
  if (findKeyCommand(key)) return false;
  insertKeyCommand(new GKeyCommand(category, name, key));
  return true;
}

GKeyCommand* GCommandManager::findKeyCommand(const UKeyCode& key) const {
  const uint32_t packed = packKeyCode(key);
  if (packed == 0) return nullptr;
  for (GKeyCommand* k : keyCommands_)
    if (k->getPackedKey() == packed) return k;
  return nullptr;
}

bool GCommandManager::removeKeyCommand(const UKeyCode& key) {
  GKeyCommand* k = findKeyCommand(key);
  if (!k) return false;
  removeKeyCommandAt(int(std::find(keyCommands_.begin(), keyCommands_.end(), k) -
                         keyCommands_.begin()));
  return true;
}

// Appends to out without clearing it. The entries stay the manager's, so the pointers hold only
// until those bindings are removed.
bool GCommandManager::keyCommandsFor(const char* category, const char* name,
                                     std::vector<GKeyCommand*>& out) const {
  bool any = false;
  for (GKeyCommand* k : keyCommands_) {
    if (k->isFor(category, name)) {
      out.push_back(k);
      any = true;
    }
  }
  return any;
}

bool GCommandManager::firstKeyOf(const char* category, const char* name, UKeyCode& key) const {
  for (GKeyCommand* k : keyCommands_) {
    if (k->isFor(category, name)) {
      key = k->getKey();
      return true;
    }
  }
  // Clears whatever the caller passed in, so key can be used without testing the result.
  key = UKeyCode();
  return false;
}

void GCommandManager::removeKeyCommandsOf(const char* category, const char* name) {
  // Runs backwards because a removal shifts later entries down: taking out index 2 moves entry 3
  // to 2, and that one has already been checked.
  for (int i = countKeyCommands() - 1; i >= 0; --i)
    if (keyCommands_[size_t(i)]->isFor(category, name)) removeKeyCommandAt(i);
}

void GCommandManager::clearKeyCommands() {
  for (GKeyCommand* k : keyCommands_) k->release();
  keyCommands_.clear();
  for (GKeyCommand* k : pending_) k->release();
  pending_.clear();
}

// Also drops the pending keys, through clearKeyCommands. Since addKeyCommand refuses a taken key,
// list order decides conflicts: if two commands have F5 as a default, the earlier one gets it.
void GCommandManager::resetToDefaultKeys() {
  clearKeyCommands();
  for (GCommandCategory* category : categories_)
    for (GCommand* command : category->commands())
      for (int i = 0; i < command->countDefaultKeys(); ++i)
        addKeyCommand(command->getCategory(), command->getName(), command->getDefaultKey(i));
}

// Appends to text and leaves it untouched when the command has no key. Several keys share one pair
// of parentheses, separated by commas.
bool GCommandManager::describeKeys(const char* category, const char* name,
                                   CmTextBase& text) const {
  std::vector<GKeyCommand*> keys;
  if (!keyCommandsFor(category, name, keys)) return false;
  text.append("(");
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i) text.append(", ");
    CmText one;
    keys[i]->getKey().toString(one, true, false);
    text.append(one);
  }
  text.append(")");
  return true;
}

// True means the key is used up and should go no further.
bool GCommandManager::handleKey(const UKeyCode& key) {
  // A modifier key alone.
  if (key.keyCode == 0x36 || key.keyCode == 0x37 || key.keyCode == 0x38) return false;
  GKeyCommand* entry = findKeyCommand(key);
  if (!entry) return false;
  GCommand* command = findCommand(entry->getCategory(), entry->getCommandName());
  // The key is bound, but its command is not registered now: the key is used up without effect.
  if (!command) return true;
  const int answer = command->fire(key.pack());
  // A refusal of -1 uses up the key as well; only 0, which nobody handled, goes on to the test
  // below.
  if (answer != 0) return true;
  // An unhandled key is passed on unless Alt is held; with Alt it is used up all the same.
  return (key.modifiers & UKeyCode::kAlt) != 0;
}

// ---- Keys from the controller

bool GCommandKeyHooks::keyCommand(const UKeyCode& key) {
  UController* controller = UController::get();
  UMenuBarLink* bar = controller ? controller->getMenuBar() : nullptr;
  // The menu bar comes first, and a key it runs does not reach handleKey, so one press does not
  // run both.
  if (bar && bar->runShortcut(key)) return true;
  return GCommandManager::get().handleKey(key);
}

void GCommandKeyHooks::installDefault() {
  static GCommandKeyHooks* hooks = new GCommandKeyHooks();
  // Compares exact types, so only the plain UControllerHooks is replaced. Hooks of a derived class
  // stay in place, and a repeated call changes nothing because the first left a GCommandKeyHooks
  // there.
  if (typeid(UController::hooks()) == typeid(UControllerHooks)) UController::setHooks(hooks);
}

// ---- Command-host interface

GCommand* GCommandManager::commandForCall(const char* category, const char* name,
                                          GCommand*& temporary) {
  // A command that is not registered gets a short-lived GCommand that joins no category. The
  // caller releases temporary when it is set; a registered command is only borrowed and must not
  // be released.
  temporary = nullptr;
  if (GCommand* command = findCommand(category, name)) return command;
  temporary = new GCommand(category, name, static_cast<const char*>(nullptr));
  return temporary;
}

FResult FW_COMCALL GCommandManager::registerCommand(const char* category, const char* name) {
  GCommand* command = findOrCreateCommand(category, name, nullptr);
  if (!command) return kResultFalse;
  command->setHideable(false);
  return kResultOk;
}

FResult FW_COMCALL GCommandManager::unregisterCommand(const char* category, const char* name) {
  removeCommand(category, name);
  return kResultOk;
}

FResult FW_COMCALL GCommandManager::addCommandHandler(ICommandHandler* handler) {
  if (!handler) return kResultInvalidArg;
  // The list owns the wrapper, and the wrapper holds the handler. Duplicates are not checked: a
  // handler added twice gets two wrappers and needs two removals.
  handlers_.push_back(new GPlugCommandHandler(handler));
  return kResultOk;
}

FResult FW_COMCALL GCommandManager::removeCommandHandler(ICommandHandler* handler) {
  for (size_t i = 0; i < handlers_.size(); ++i) {
    CmObject* h = handlers_[i];
    if (h != this && h->isKindOf("GPlugCommandHandler") &&
        static_cast<GPlugCommandHandler*>(h)->getHandler() == handler) {
      // Erased before the release, so that a dispatch under way no longer finds the wrapper in
      // handlers_ and skips it.
      handlers_.erase(handlers_.begin() + long(i));
      h->release();
      return kResultOk;
    }
  }
  return kResultFalse;
}

FResult FW_COMCALL GCommandManager::executeCommand(const char* category, const char* name) {
  if (GetCurrentThreadId() != mainThreadId) {
    // The command fires on the main thread; a temporary one belongs to the message.
    FMessage* message = new FMessage("MenuSelect");
    GCommand* command = findCommand(category, name);
    if (command) {
      message->setObject("Command", command, false);
    } else {
      command = new GCommand(category, name, static_cast<const char*>(nullptr));
      message->setObject("Command", command, true);
    }
    FMessenger::instance()->postMessage(command, CmRef<FMessage>::adopt(message), false);
    return kResultOk;
  }
  GCommand* temporary = nullptr;
  GCommand* command = commandForCall(category, name, temporary);
  const int answer = command->fire(0);
  if (temporary) temporary->release();
  // 1 is handled and -1 refused; 0, where nobody took the command, becomes kResultFalse.
  return answer == 1 ? kResultOk : answer == -1 ? kResultFail : kResultFalse;
}

FResult FW_COMCALL GCommandManager::canExecuteCommand(const char* category, const char* name) {
  GCommand* temporary = nullptr;
  GCommand* command = commandForCall(category, name, temporary);
  const bool can = command->canFire(nullptr);
  if (temporary) temporary->release();
  return can ? kResultOk : kResultFalse;
}

FResult FW_COMCALL GCommandManager::getCategoryName(int32_t index, const char** name) {
  GCommandCategory* c = getCategory(index);
  if (!c || !name) return kResultInvalidArg;
  *name = c->getName().text();
  return kResultOk;
}

int32_t FW_COMCALL GCommandManager::getCategoryIndex(const char* name) {
  return indexOfCategory(name);
}

FResult FW_COMCALL GCommandManager::getCategoryTitle(int32_t index, const char** title) {
  GCommandCategory* c = getCategory(index);
  if (!c || !title) return kResultInvalidArg;
  *title = c->getTitle().text();
  return kResultOk;
}

int32_t FW_COMCALL GCommandManager::countCommands(int32_t categoryIndex) {
  GCommandCategory* c = getCategory(categoryIndex);
  // -1 marks an invalid category index, so it can be told from a count of 0.
  return c ? c->countCommands() : -1;
}

FResult FW_COMCALL GCommandManager::getCommandName(int32_t categoryIndex, int32_t commandIndex,
                                                   const char** name) {
  GCommandCategory* c = getCategory(categoryIndex);
  GCommand* command = c ? c->getCommand(commandIndex) : nullptr;
  if (!command || !name) return kResultInvalidArg;
  *name = command->getName().text();
  return kResultOk;
}

FResult FW_COMCALL GCommandManager::getCommandTitle(int32_t categoryIndex, int32_t commandIndex,
                                                    const char** title) {
  GCommandCategory* c = getCategory(categoryIndex);
  GCommand* command = c ? c->getCommand(commandIndex) : nullptr;
  if (!command || !title) return kResultInvalidArg;
  *title = command->getTitle().text();
  return kResultOk;
}

int32_t FW_COMCALL GCommandManager::getCommandIndex(int32_t categoryIndex, const char* name) {
  GCommandCategory* c = getCategory(categoryIndex);
  // The error code goes out as a plain number. As int32_t, 0x80070057 is -2147024809, so it cannot
  // be mistaken for an index.
  if (!c || !name) return kResultInvalidArg;
  return c->indexOf(name);
}

FResult FW_COMCALL GCommandManager::getEditorSelection(const char** category, const char** name) {
  if (!category || !name) return kResultInvalidArg;
  *category = editorCategory_.text();
  *name = editorCommand_.text();
  // Both pointers are written even when the answer is kResultFalse. They come from members that
  // setEditorSelection overwrites, so callers should not keep them.
  return editorCategory_.isEmpty() || editorCommand_.isEmpty() ? kResultFalse : kResultOk;
}

// ---- Menus

namespace {

// Every menu bar: the controller's and those of the desktop's windows.
void collectMenuBars(std::vector<UMenuBar*>& out) {
  auto add = [&out](UMenuBarLink* link) {
    // Windows may share a bar with each other or with the controller. Listing it once keeps
    // walkAllMenus from visiting its items twice.
    auto* bar = dynamic_cast<UMenuBar*>(link);
    if (bar && std::find(out.begin(), out.end(), bar) == out.end()) out.push_back(bar);
  };
  if (UController* controller = UController::get()) add(controller->getMenuBar());
  std::vector<UWindow*> windows;
  UDesktop::get().collectWindows(nullptr, windows);
  for (UWindow* window : windows) add(window->getMenuBar());
}

template <typename Visit>
void walkItems(const std::vector<UMenuItem*>& items, Visit& visit) {
  // An item with a submenu is not visited itself, only the items below it, at whatever depth.
  for (UMenuItem* item : items) {
    if (UMenu* sub = item->getSubMenu())
      walkItems(sub->items(), visit);
    else
      visit(item);
  }
}

template <typename Visit>
void walkAllMenus(Visit visit) {
  std::vector<UMenuBar*> bars;
  collectMenuBars(bars);
  for (UMenuBar* bar : bars)
    for (UMenu* menu : bar->menus()) walkItems(menu->items(), visit);
}

}  // namespace

UMenu* GCommandManager::createMacroMenu() {
  if (!macrosEnabled()) return nullptr;
  auto* menu = new UMenu(translateText("Macros"), 1024, nullptr);
  // Kept as a plain pointer for rebuildMacroMenus, so removeMacroMenu has to be called before the
  // menu goes.
  macroMenus_.push_back(menu);
  buildMacroMenu(menu);
  return menu;
}

void GCommandManager::removeMacroMenu(UMenu* menu) {
  macroMenus_.erase(std::remove(macroMenus_.begin(), macroMenus_.end(), menu), macroMenus_.end());
}

void GCommandManager::buildMacroMenu(UMenu* menu) {
  if (!menu) return;
  // Emptied first, so a rebuild replaces the items instead of adding them again. The menu stays
  // empty when macros are off or their category does not exist.
  menu->removeAllItems();
  if (!macrosEnabled()) return;
  GCommandCategory* macros = findCategory(GMacroCommand::kCategory);
  if (!macros) return;
  for (GCommand* command : macros->commands()) {
    UCommandMenuItem* item = menu->appendItem(command->getTitle(), 0, command);
    UKeyCode key;
    if (item && firstKeyOf(command->getCategory(), command->getName(), key))
      item->setKey(shownMenuKey(key));
  }
}

void GCommandManager::rebuildMacroMenus() {
  if (!macrosEnabled()) return;
  for (UMenu* menu : macroMenus_) buildMacroMenu(menu);
}

void GCommandManager::updateMenuKeys(GCommand* command, const UKeyCode& key) {
  walkAllMenus([&](UMenuItem* item) {
    // The walk goes on after a match, because one command can have items in several menus.
    if (item->getReceiver() == command) item->setKey(shownMenuKey(key));
  });
}

void GCommandManager::updateAllMenuKeys() {
  walkAllMenus([&](UMenuItem* item) {
    CmObject* receiver = item->getReceiver();
    if (!receiver || !receiver->isKindOf("GCommand")) return;
    auto* command = static_cast<GCommand*>(receiver);
    UKeyCode key;
    // The result can be ignored: a command without a binding yields an empty key, which replaces
    // the shortcut its item had before.
    firstKeyOf(command->getCategory(), command->getName(), key);
    item->setKey(shownMenuKey(key));
  });
}

void GCommandManager::activateMenuBarFor(UWindow* window) {
  if (UController* controller = UController::get()) controller->activateMenuBarFor(window);
}
