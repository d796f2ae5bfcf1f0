/*
 * Turns a command into an action and gives it to the command manager, at once or, during the
 * controller's idle tick, through a posted message. Menu messages and bound values lead to the
 * same fire call. A macro fires its commands in order while a compound action is open, then passes
 * the compound on as one undoable step. Categories own references to their commands but macros
 * hold bare pointers, so a command must leave the macros that name it before its last reference
 * goes.
 */
#include "framework/app/Command.h"

#include <algorithm>
#include <string>

#include "framework/app/ActionProcessor.h"
#include "framework/app/CommandManager.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(GCommand, CmObject, 0);
CM_REGISTER_CLASS(GMacroCommand, GCommand, 0);
CM_REGISTER_CLASS(GCommandCategory, CmObject, 0);

// ---- KeyCodeList

const UKeyCode& KeyCodeList::at(int index) const {
  // The reference points into the list, so adding or removing keys can invalidate it; copy the key
  // if it must last.
  return index >= 0 && index < count() ? keys_[size_t(index)] : zero_;
}

bool KeyCodeList::removeAt(int index) {
  if (index < 0 || index >= count()) return false;
  keys_.erase(keys_.begin() + index);
  return true;
}

int KeyCodeList::find(const UKeyCode& key) const {
  for (size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i].equals(key)) return int(i);
  return -1;
}

int KeyCodeList::countEqual(const UKeyCode& key) const {
  return int(std::count_if(keys_.begin(), keys_.end(),
                           [&](const UKeyCode& k) { return k.equals(key); }));
}

// ---- GCommand

namespace {

// Null means that fires are not counted.
GCommand::UsageCounter gUsageCounter = nullptr;

// Only the character and the key code decide, so a key that has neither is empty whatever else it
// holds.
bool isEmptyKey(const UKeyCode& key) { return key.character == 0 && key.keyCode == 0; }

// Either test is enough: a command of the "File" category, or one named "Key Commands" in whatever
// category.
bool firesUnrecorded(const GCommand& command) {
  return command.getCategory().equalsText("File") || command.getName().equalsText("Key Commands");
}

// Without a controller there is no tick, and commands are performed directly.
bool insideIdleTick() {
  UController* controller = UController::get();
  return controller && controller->isInIdleTick();
}

bool modalWindowUp() { return UDesktop::get().getFront(UWindow::kModalPlane) != nullptr; }

// The action of a command: category and name, the title (else the name) as description.
GAction* newCommandAction(const GCommand& command) {
  // The caller gets the new action's reference and must release it or hand it on.
  GAction* action = new GAction(command.getCategory(), command.getName());
  action->setDescription(command.getTitle().isEmpty() ? command.getName().text()
                                                      : command.getTitle().text());
  return action;
}

}  // namespace

GCommand::GCommand(const char* category, const char* name, const char* title)
    : category_(category ? category : ""), name_(name ? name : "") {
  // Only a null title is translated from the name. An empty one stays empty, and newCommandAction
  // then describes the action by its name.
  title_.assign(title ? title : translateText(name_.text()));
}

GCommand::GCommand(const char* category, const char* name, const UKeyCode& key)
    : GCommand(category, name, static_cast<const char*>(nullptr)) {
  addDefaultKey(key);
}

GCommand::GCommand(const GCommand& other) : CmObject() { assign(other); }

void GCommand::assign(const GCommand& other) {
  category_.assign(other.category_);
  name_.assign(other.name_);
  title_.assign(other.title_);
  defaultKeys_ = other.defaultKeys_;
  flags_ = other.flags_;
}

bool GCommand::is(const char* category, const char* name) const {
  return category_.equalsText(category) && name_.equalsText(name);
}

void GCommand::addDefaultKey(const UKeyCode& key) {
  // Empty keys are dropped, so a command built with the zero key has no default key at all.
  if (!isEmptyKey(key)) defaultKeys_.append(key);
}

GCommand& GCommand::getLastCommand() {
  // Allocated once and not deleted, so it stays usable while other static objects are being
  // destroyed.
  static GCommand* last = new GCommand();
  return *last;
}

bool GCommand::canBeInMacro(const char* category, const char* name) {
  CmText c(category), n(name);
  return !(c.equalsText("Edit") && (n.equalsText("Undo") || n.equalsText("Redo")));
}

bool GCommand::beginFire() {
  // The copy is made before the visibility test, so a hidden command becomes the last one even
  // though it is then refused.
  if (!firesUnrecorded(*this)) getLastCommand().assign(*this);
  return isVisible();
}

void GCommand::setUsageCounter(UsageCounter counter) { gUsageCounter = counter; }

int GCommand::fire(uint32_t keyCode) {
  if (!beginFire()) return -1;
  if (gUsageCounter) {
    // "Edit"/"Copy" is counted with label "GCommandFire-Edit" and group "Copy". The label's text
    // lives only until the counter returns, and the count is made before it is known whether
    // anyone takes the action.
    const std::string label = std::string("GCommandFire-") + category_.text();
    gUsageCounter(label.c_str(), name_.text(), 1);
  }
  GAction* action = newCommandAction(*this);
  if (keyCode != 0) action->setInt64("KeyCommand", int64_t(keyCode));
  if (!insideIdleTick()) {
    const int answer = GCommandManager::get().interpret(action);
    action->release();
    return answer;
  }
  // Inside the idle tick the action waits for the next dispatch of posted messages.
  FMessage* message = new FMessage("PerformAction");
  // No release follows here, unlike in the direct branch: the true passes our reference on to the
  // message.
  message->setObject("Action", action, true);
  FMessenger* messenger = FMessenger::instance();
  messenger->postMessage(static_cast<CmObject*>(&GCommandManager::get()), message, false);
  messenger->skipNextDispatch();
  // The 1 says that the action was posted; whether a receiver takes it is not known yet.
  return 1;
}

bool GCommand::canFire(FMessage* message) {
  // A temporary action that serves the question only; nothing is performed. The menu item is lent
  // to it, hence the false.
  GAction action(category_, name_);
  if (message) {
    if (CmObject* item = message->getObject("MenuItem")) action.setObject("CommandMenuItem", item, false);
  }
  return GCommandManager::get().canInterpret(&action);
}

bool GCommand::canHide() {
  // Both conditions must hold: "File"/"Save" cannot be hidden even with the flag set, and a
  // command outside the table cannot be hidden without it.
  if ((flags_ & kHideable) == 0) return false;
  static const char* const kFixed[][2] = {
      {"File", "PageSetup"}, {"File", "Print"},  {"File", "Close"},       {"File", "New"},
      {"File", "Open"},      {"File", "Save"},   {"File", "Save As"},     {"File", "Revert"},
      {"File", "Preferences"}, {"File", "Key Commands"}, {"File", "Quit"}, {"Edit", "Undo"},
      {"Edit", "Redo"},      {"Edit", "Cut"},    {"Edit", "Copy"},        {"Edit", "Paste"}};
  for (const auto& entry : kFixed)
    if (is(entry[0], entry[1])) return false;
  return true;
}

int GCommand::notify(FMessage& message) {
  // The message counts as handled whatever fire answered, so a refused command also returns 1.
  if (message.isName("MenuSelect")) {
    fire(0);
    return 1;
  }
  if (message.isName("MenuCanSelect")) return canFire(&message) ? 1 : -1;
  return 0;
}

void GCommand::update(CmObject* sender, int32_t /*hint*/) {
  // The change back to 0 is ignored, so a button that goes on and off again fires once.
  if (sender && sender->isKindOf("UValue") && static_cast<UValue*>(sender)->getValue() != 0)
    fire(0);
}

// ---- GMacroCommand

void GMacroCommand::insertCommand(int index, GCommand* command) {
  // An index outside the list appends: with three commands, both -1 and 7 become 3.
  if (index < 0 || index > countCommands()) index = countCommands();
  commands_.insert(commands_.begin() + index, command);
}

bool GMacroCommand::removeCommandAt(int index) {
  if (index < 0 || index >= countCommands()) return false;
  commands_.erase(commands_.begin() + index);
  return true;
}

bool GMacroCommand::removeCommand(GCommand* command) {
  // A command may stand in the macro several times; this takes out the first occurrence. Nothing
  // is released, since the macro holds no reference.
  auto it = std::find(commands_.begin(), commands_.end(), command);
  if (it == commands_.end()) return false;
  commands_.erase(it);
  return true;
}

GCommand* GMacroCommand::addCommand(const char* category, const char* name, const char* title) {
  GCommand* command = GCommandManager::get().findOrCreateCommand(category, name, title);
  if (command) appendCommand(command);
  return command;
}

bool GMacroCommand::removeCommand(const char* category, const char* name) {
  for (size_t i = 0; i < commands_.size(); ++i) {
    if (commands_[i]->is(category, name)) {
      commands_.erase(commands_.begin() + long(i));
      return true;
    }
  }
  return false;
}

GCommand* GMacroCommand::getCommand(int index) const {
  return index >= 0 && index < countCommands() ? commands_[size_t(index)] : nullptr;
}

bool GMacroCommand::refersTo(const GCommand* command) const {
  // The walk is bounded: a macro already being searched is not searched again.
  std::vector<const GMacroCommand*> seen;
  // An explicit stack replaces recursion. If A holds B and B holds A, asking A about itself first
  // looks through A, pushes B, then finds A in B's list and answers true.
  std::vector<const GMacroCommand*> open{this};
  while (!open.empty()) {
    const GMacroCommand* macro = open.back();
    open.pop_back();
    if (std::find(seen.begin(), seen.end(), macro) != seen.end()) continue;
    seen.push_back(macro);
    for (GCommand* c : macro->commands_) {
      if (c == command) return true;
      if (c->isKindOf("GMacroCommand")) open.push_back(static_cast<GMacroCommand*>(c));
    }
  }
  return false;
}

int GMacroCommand::fire(uint32_t keyCode) {
  // A macro that names itself (directly or through another) would fire without end.
  if (firing_) return -1;
  // With a modal window up or no commands nothing happens, and the 0 lets a surrounding macro
  // carry on with its next step.
  if (modalWindowUp() || commands_.empty()) return 0;
  // Inside an open compound (a macro fired by a macro) the outer compound records the steps:
  // no action of its own is made.
  const bool opened = !GUndoSettings::get().openCompoundAction &&
                      GUndoSettings::openCompound(newCommandAction(*this));
  UController* controller = UController::get();
  // The previous state is kept and put back after the loop, so a macro fired by another leaves the
  // outer one's setting as it was.
  const bool wasInHandler = controller ? controller->setInMouseHandler(true) : false;
  firing_ = true;
  int answer = 0;
  // A copy: a fired command may change the macro.
  const std::vector<GCommand*> commands(commands_);
  for (GCommand* command : commands) {
    answer = command->fire(keyCode);
    // Only a refusal stops the sequence; a 0, where nobody took the action, does not. Steps
    // already performed are not undone.
    if (answer == -1) break;
    if (controller) controller->idleTick();
  }
  firing_ = false;
  if (controller) controller->setInMouseHandler(wasInHandler);
  // A macro inside another one ends here: the compound belongs to the outer macro, which closes
  // it.
  if (!opened) return answer;
  GActionProcessorBase* receiver = nullptr;
  GAction* compound = GUndoSettings::closeCompound(&receiver);
  int result = answer;
  // An empty compound is dropped, so a macro whose steps recorded nothing leaves no undo step.
  if (compound && compound->countActions(false) > 0) {
    compound->setUndoable(true);
    // The processor takes its own reference; ours goes below.
    if (receiver) receiver->add(compound);
    // Recorded work outweighs a later refusal: if the first step records an action and the second
    // answers -1, the result is still 1.
    result = 1;
  }
  if (compound) compound->release();
  return result;
}

bool GMacroCommand::canFire(FMessage* /*message*/) {
  // Only the first command is asked. Whether the later ones can run may depend on what the earlier
  // ones do, so a refusal there shows up in fire.
  return !commands_.empty() && commands_.front()->canFire(nullptr);
}

// ---- GCommandCategory

GCommandCategory::GCommandCategory(const char* name) : name_(name ? name : "") {
  title_.assign(translateText(name_.text()));
}

GCommandCategory::~GCommandCategory() {
  // Gives back the references that append took over.
  for (GCommand* command : commands_) command->release();
}

GCommand* GCommandCategory::getCommand(int index) const {
  return index >= 0 && index < countCommands() ? commands_[size_t(index)] : nullptr;
}

GCommand* GCommandCategory::findCommand(const char* name) const {
  const int index = indexOf(name);
  return index >= 0 ? commands_[size_t(index)] : nullptr;
}

int GCommandCategory::indexOf(const char* name) const {
  // A null name matches nothing, which makes findCommand return null for it as well.
  if (!name) return -1;
  for (size_t i = 0; i < commands_.size(); ++i)
    if (commands_[i]->getName().equalsText(name)) return int(i);
  return -1;
}

bool GCommandCategory::take(GCommand* command) {
  auto it = std::find(commands_.begin(), commands_.end(), command);
  if (it == commands_.end()) return false;
  // Erasing does not release: the reference held by the category passes to the caller.
  commands_.erase(it);
  return true;
}
