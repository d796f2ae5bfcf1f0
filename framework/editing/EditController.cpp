/*
 * Runs an editor made of edit units: it keeps the units and the tool choice, and carries messages,
 * commands and window building between the window and the units. Messages from the views enter
 * through the nested Handler, go to notify, and end in tool handling, in undo and redo, or by
 * broadcast in the units. The chosen tool is an index, toolIndex_, into the list collectTools
 * builds, so code that uses the index must build that list the same way, with the tools not
 * offered included. A changed index or tool option goes through update, which passes it on to the
 * units or to the tools of their views. Units have to be added before createWindow, because the
 * default title, toolbar, main view and minimum size come from the current unit.
 */
#include "framework/editing/EditController.h"

#include <cstdio>
#include <cstring>

#include "framework/app/Action.h"
#include "framework/app/ActionProcessor.h"
#include "framework/app/Command.h"
#include "framework/app/CommandManager.h"
#include "framework/app/ContextMenu.h"
#include "framework/app/Menu.h"
#include "framework/app/MenuBar.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/RadioGroup.h"
#include "framework/editing/DocWindow.h"
#include "framework/editing/EditModifiers.h"
#include "framework/editing/EditUnitController.h"
#include "framework/editing/Tool.h"
#include "framework/editing/Viewer.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/Element.h"
#include "framework/views/BaseView.h"
#include "framework/views/Controller.h"
#include "framework/views/Cursor.h"
#include "framework/views/Desktop.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_ABSTRACT(GEditController, CmObject, 0);

namespace {

// Set while the right-click menu of the tool box is up: the controller's own context-menu
// handling stands aside.
bool gToolMenuShowing = false;

// The cast is unchecked; it holds because addUnit and the copy constructor put nothing but unit
// controllers into the list.
GEditUnitController* unitAt(const CmLinkedList& units, int index) {
  return static_cast<GEditUnitController*>(units.at(index));
}

GTool* toolAt(const CmLinkedList& tools, int index) { return static_cast<GTool*>(tools.at(index)); }

// Tools are matched by class and not by pointer, since units and views can hold different
// instances of the same tool. Gives the first match, or -1.
int indexOfClass(const CmLinkedList& tools, const char* className) {
  for (int i = 0; i < tools.getCount(); ++i)
    if (toolAt(tools, i)->isEqualClass(className)) return i;
  return -1;
}

// Null both when the message carries no "Action" and when the object under that name is of another
// class, so callers need a single test.
GAction* actionOf(FMessage& message) {
  CmObject* object = message.getObject("Action");
  return object && object->isKindOf("GAction") ? static_cast<GAction*>(object) : nullptr;
}

// A null name matches the whole category, which is how interpretAction catches the remaining
// "Tool" commands.
bool actionIs(GAction* action, const char* category, const char* name) {
  return strcmp(action->getCategory().text(), category) == 0 &&
         (!name || strcmp(action->getName().text(), name) == 0);
}

// "Tool 1" ... "Tool 10": 0 ... 9; else -1.
int numberedTool(const char* name) {
  int number = 0;
  char rest = 0;
  // The extra %c detects trailing text: "Tool 3" converts one field and passes, "Tool 3x" converts
  // two and is refused.
  if (std::sscanf(name, "Tool %d%c", &number, &rest) != 1) return -1;
  char canonical[16];
  // Writing the number back and comparing refuses other spellings that sscanf accepts, such as
  // "Tool 03" or "Tool +3". "Tool 3" survives and gives 2; "Tool 11" fails the range.
  std::snprintf(canonical, sizeof canonical, "Tool %d", number);
  if (strcmp(canonical, name) != 0 || number < 1 || number > 10) return -1;
  return number - 1;
}

bool popupToolboxPreference() { return popupToolboxSetting(); }

}  // namespace

// GEditController --------------------------------------------------------------------------

GEditController::GEditController() : handler_(this), stateKeeper_(this) {
  // The range stays 0 to 0 until resetToolIndex widens it, when the first unit is added.
  toolIndex_ = new UIntValue(0, 0);
  toolIndex_->setTarget(this, kToolIndexTag, false);
  units_.setOwnership(CmContainer::kOwning);
  windowController_.setControlledObject(this);
}

// Units are cloned, while the action processor is shared and gets a reference of its own. The
// handler and state keeper are bound to the new object, as a copied one would go on serving the
// old controller.
GEditController::GEditController(const GEditController& other)
    : CmObject(), handler_(this), stateKeeper_(this), processor_(other.processor_), flags_(other.flags_) {
  if (processor_) processor_->addRef();
  toolIndex_ = new UIntValue(0, other.toolIndex_->getMax());
  // The value is set before the target is attached, so no notice of it can reach this object while
  // its units are still missing.
  toolIndex_->setValue(other.toolIndex_->getValue());
  toolIndex_->setTarget(this, kToolIndexTag, false);
  windowController_.setControlledObject(this);
  units_.setOwnership(CmContainer::kOwning);
  for (int i = 0; i < other.units_.getCount(); ++i) {
    auto* unit = static_cast<GEditUnitController*>(unitAt(other.units_, i)->clone());
    // A clone must point to the new controller before use. The current unit is carried over by
    // position: if the source's second unit was current, the second clone is.
    unit->setEditController(this);
    units_.add(unit);
    if (unitAt(other.units_, i) == other.currentUnit_) currentUnit_ = unit;
  }
}

// Queued messages go first, as they would otherwise be delivered to a dead object. The units then
// lose their back pointer before the list lets go of them, because others may still hold
// references to a unit.
GEditController::~GEditController() {
  if (FMessenger* messenger = FMessenger::instance()) messenger->removeMessages(static_cast<CmObject*>(this));
  for (int i = 0; i < units_.getCount(); ++i) unitAt(units_, i)->setEditController(nullptr);
  units_.removeAll();
  currentUnit_ = nullptr;
  if (processor_) processor_->release();
  toolIndex_->setTarget(nullptr, 0, false);  // a tool group may keep the value a while
  toolIndex_->release();
}

// An index out of range gives null, so getUnit(0) also serves as "the first unit, if there is one"
// in removeUnit and findWindow.
GEditUnitController* GEditController::getUnit(int index) const {
  return index >= 0 && index < units_.getCount() ? unitAt(units_, index) : nullptr;
}

// Appends tools in unit order, then in each unit's own order, one per class, the first instance
// winning. Units with tools A, B and A, C give A, B, C, so C has tool index 2. Leaving out the
// tools not offered would shift the positions, and the result would no longer fit toolIndex_.
bool GEditController::collectTools(CmLinkedList& list, bool includeNotOffered) const {
  for (int u = 0; u < units_.getCount(); ++u) {
    const CmLinkedList& tools = unitAt(units_, u)->getTools();
    for (int t = 0; t < tools.getCount(); ++t) {
      GTool* tool = toolAt(tools, t);
      if ((tool->getFlags() & GTool::kNotOffered) && !includeNotOffered) continue;
      if (indexOfClass(list, tool->getClassName()) >= 0) continue;
      list.add(tool);
    }
  }
  return !list.isEmpty();
}

// Counts within a single unit: two units with one tool each give false, although collectTools may
// list two. Tools not offered count too.
bool GEditController::hasToolChoice() const {
  for (int u = 0; u < units_.getCount(); ++u)
    if (unitAt(units_, u)->getTools().getCount() > 1) return true;
  return false;
}

// The value is read again after setting, since the value object decides what it accepts; the units
// are told just when it really changed.
void GEditController::setToolIndex(int index) {
  const int32_t before = toolIndex_->getValue();
  toolIndex_->setValue(index);
  if (toolIndex_->getValue() != before) update(toolIndex_, 1);
}

void GEditController::selectToolIndex(int index) {
  if (index != toolIndex_->getValue()) setToolIndex(index);
}

// The highest index is the count less one, so three tools give 0 to 2; without tools the range is
// 0 to 0, not 0 to -1.
void GEditController::resetToolIndex() {
  CmLinkedList tools;
  collectTools(tools, true);
  toolIndex_->setMax(tools.getCount() > 0 ? tools.getCount() - 1 : 0);
  toolIndex_->setValue(0);
}

// A class that none of the units has leaves the selection as it was.
void GEditController::selectToolByClass(const char* className) {
  CmLinkedList tools;
  collectTools(tools, true);
  const int index = indexOfClass(tools, className);
  if (index >= 0) setToolIndex(index);
}

int GEditController::getSelectedToolOption() const {
  CmLinkedList tools;
  collectTools(tools, true);
  const int index = toolIndex_->getValue();
  // Without tools the index is 0 and the list empty, so the test fails and the option reads as 0.
  return index < tools.getCount() ? toolAt(tools, index)->getOptionIndex() : 0;
}

void GEditController::setSelectedToolOption(int index) {
  CmLinkedList tools;
  collectTools(tools, true);
  const int selected = toolIndex_->getValue();
  if (selected >= tools.getCount()) return;
  GTool* tool = toolAt(tools, selected);
  if (tool->getOptionIndex() == index) return;
  tool->setOptionByIndex(index);
  // The option was set on the unit's instance; update copies it to the instances the views work
  // with.
  update(tool, 1);
}

// Serves two senders. The index value with hint 1 selects the tool at that index; a tool, with
// whatever hint, has its option copied to the tools of the same class in the views. Other senders
// are ignored.
void GEditController::update(CmObject* sender, int32_t hint) {
  if (sender == toolIndex_ && hint == 1) {
    CmLinkedList tools;
    collectTools(tools, true);
    const int index = toolIndex_->getValue();
    if (index >= 0 && index < tools.getCount()) selectTool(toolAt(tools, index));
    return;
  }
  if (!sender || !sender->isKindOf("GTool")) return;
  auto* source = static_cast<GTool*>(sender);
  for (int u = 0; u < units_.getCount(); ++u) {
    const CmLinkedList& views = unitAt(units_, u)->getViews();
    for (int v = 0; v < views.getCount(); ++v) {
      GTool* tool = static_cast<GViewer*>(views.at(v))->getTool();
      // Skips the sender itself and tools whose option tag already agrees, so setOption runs just
      // where something changes.
      if (tool && tool != source && tool->isEqualClass(source->getClassName()) &&
          tool->getOptionTag() != source->getOptionTag())
        tool->setOption(source->getOptionTag());
    }
  }
  updateCursor();
}

// The same instance is offered to every unit, also to units that do not list its class; what
// becomes of it is up to the unit's setTool.
void GEditController::selectTool(GTool* tool) {
  for (int u = 0; u < units_.getCount(); ++u) unitAt(units_, u)->setTool(tool);
  updateCursor();
}

// Shows the new tool's cursor at once instead of at the next mouse movement. The first unit with a
// view under the mouse ends the search; false means that none has one.
bool GEditController::updateCursor() {
  for (int u = 0; u < units_.getCount(); ++u) {
    GEditFrame* frame = unitAt(units_, u)->getFrame();
    GViewer* view = frame ? frame->findViewUnderMouse() : nullptr;
    if (!view) continue;
    UPoint mouse;
    view->getMousePosition(mouse);
    if (GTool* tool = view->getTool()) {
      if (UController* controller = UController::get())
        controller->setCursor(tool->getCursor(mouse), view);  // takes the reference
      if (tool->isKindOf("GSelectTool")) tool->setCursorKind(0);
    }
    // Repeats a mouse move at the present position, so that the view and its tool react to the
    // change although the mouse stands still.
    return view->onMouseMove(mouse);
  }
  return false;
}

// With checkOnly set it answers whether the command is understood and changes nothing. It needs a
// tool in use: the first unit that has one sets the current position, and a class missing from the
// collected list ends the search with false.
bool GEditController::handleToolCommand(GAction* action, bool checkOnly) {
  CmLinkedList tools;
  if (!action || !collectTools(tools, true)) return false;
  int current = -1;
  for (int u = 0; u < units_.getCount() && current < 0; ++u)
    if (GTool* tool = unitAt(units_, u)->getTool()) {
      current = indexOfClass(tools, tool->getClassName());
      if (current < 0) return false;
    }
  if (current < 0) return false;
  const char* name = action->getName().text();
  const int count = tools.getCount();
  int next = -1;
  if (strcmp(name, "Next Tool") == 0) {
    if (checkOnly) return true;
    // Wraps at the end: with four tools, index 3 goes to (3 + 1) % 4 = 0.
    next = (current + 1) % count;
  } else if (strcmp(name, "Previous Tool") == 0) {
    if (checkOnly) return true;
    // Adding count keeps the left side of % from going negative: from 0 with four tools, (0 + 4 -
    // 1) % 4 = 3.
    next = (current + count - 1) % count;
  } else if ((next = numberedTool(name)) < 0) {
    // Not a numbered name, so the tools' own names are tried; these are the names addToolMenuItems
    // puts into its commands.
    for (int i = 0; i < count && next < 0; ++i) {
      const char* toolName = toolAt(tools, i)->getName();
      if (toolName && strcmp(toolName, name) == 0) next = i;
    }
    if (next < 0) return false;
  }
  if (checkOnly) return true;
  // Choosing the tool already in use steps through its options instead: with three options, index
  // 2 goes on to 0. "Next Tool" ends here too when there is a single tool. The test for zero
  // options also guards the % below.
  if (next == current) {
    GTool* tool = toolAt(tools, current);
    const int options = tool->getOptions().getCount();
    if (options > 0) tool->setOptionByIndex((tool->getOptionIndex() + 1) % options);
    update(tool, 1);
  } else {
    setToolIndex(next);
  }
  return true;
}

bool GEditController::storeToolSettings(FAttributes& attributes) const {
  CmLinkedList tools;
  if (!collectTools(tools, true)) return false;
  // The tool's name is the key for its option, so an unnamed tool is left out, and a renamed one
  // does not find its old option.
  for (int i = 0; i < tools.getCount(); ++i)
    if (const char* name = toolAt(tools, i)->getName()) attributes.setInt(name, toolAt(tools, i)->getOptionIndex());
  attributes.setInt("SelectedToolIndex", toolIndex_->getValue());
  return true;
}

// A missing "SelectedToolIndex" means that nothing was stored: the answer is false and nothing is
// changed.
bool GEditController::restoreToolSettings(FAttributes& attributes) {
  CmLinkedList tools;
  if (!collectTools(tools, true)) return false;
  int64_t stored = 0;
  if (!attributes.getInt64("SelectedToolIndex", stored)) return false;
  // The range is tested on the 64-bit value, before it is narrowed to int. A position outside the
  // present list, or one of a tool no longer offered, falls back to the first tool.
  if (stored < 0 || stored >= tools.getCount() ||
      (toolAt(tools, int(stored))->getFlags() & GTool::kNotOffered))
    stored = 0;
  // The tool is selected before the options are restored, because update compares with the tools
  // the views hold at that moment.
  setToolIndex(int(stored));
  for (int i = 0; i < tools.getCount(); ++i) {
    GTool* tool = toolAt(tools, i);
    int64_t option = 0;
    const char* name = tool->getName();
    // Tools without a name, without a stored option, or already at the stored one are passed over,
    // which spares the views a needless update.
    if (!name || !attributes.getInt64(name, option) || option == tool->getOptionIndex()) continue;
    tool->setOptionByIndex(int(option));
    update(tool, 1);
  }
  return true;
}

void GEditController::addToolMenuItems(UContextMenu& menu) const {
  CmLinkedList tools;
  collectTools(tools, true);
  // A single tool offers no choice, so no items are added. The count includes tools not offered,
  // which the loop then leaves out.
  if (tools.getCount() <= 1) return;
  for (int i = 0; i < tools.getCount(); ++i) {
    GTool* tool = toolAt(tools, i);
    if ((tool->getFlags() & GTool::kNotOffered) || !tool->getName()) continue;
    menu.addCommandItem("Tool", tool->getName(), tool->getTitle());
  }
}

// Makes a radio group that works directly on toolIndex_, so the position of a button in the group
// has to equal the tool index. Null when there are no tools.
UView* GEditController::createToolGroupView(const URect& rect) {
  CmLinkedList tools;
  if (!collectTools(tools, true)) return nullptr;
  auto* group = new URadioGroup(rect, nullptr, toolIndex_, 0);
  UIDescription* skin = UIDescription::getLoaded();
  int column = 0;
  for (int i = 0; i < tools.getCount(); ++i) {
    GTool* tool = toolAt(tools, i);
    const char* bitmapName = tool->getOptions().isEmpty() ? "bmToolButton" : "bmOptionToolButton";
    UBitmap* bitmap = skin ? skin->getBitmap(bitmapName, true) : nullptr;
    URect frame;
    toolButtonFrame(bitmap, frame);
    // The column counts offered tools, while the loop counts all of them. With buttons 24 wide and
    // the second of three tools not offered, the third stands at 24 and not at 48.
    frame.offset(column * frame.getWidth(), 0);
    const bool offered = !(tool->getFlags() & GTool::kNotOffered);
    auto* value = new UIntValue(0, 1);
    auto* button = new GToolButton(frame, bitmap, tool, 0, value);
    // Drops the creating reference once the button has been given the value.
    value->release();
    if (offered)
      ++column;
    else  // a button without room: the group's indices still count the tool
      button->setFrameRect(URect(frame.left, frame.top, frame.left, frame.top), false);
    group->addSubView(button);  // takes over the reference
  }
  // The group can be made with an empty rectangle, as Handler::createView does, so its size comes
  // from the buttons.
  group->fitToSubViews(0, 0);
  return group;
}

// Copies the usable commands of one menu into the context menu, then does the same for its
// sub-menus. With a null parent, one usable command becomes a single "Menu - Item" line and
// several become a sub-menu. The null parent is passed on as well, so nested menus appear beside
// their owner and not inside it.
void GEditController::addMenuToContextMenu(UContextMenu& menu, UMenu* source, bool& separatorPending,
                                           UMenu* parent) {
  if (!source) return;
  std::vector<UMenuItem*> items;
  std::vector<UMenu*> subMenus;
  for (UMenuItem* item : source->items()) {
    if (UMenu* sub = item->getSubMenu()) {
      subMenus.push_back(sub);
      continue;
    }
    CmObject* receiver = item->getReceiver();
    // The check also covers the unchecked cast in addTo below, which sees just the items collected
    // here.
    if (!receiver || !receiver->isKindOf("GCommand")) continue;
    auto* command = static_cast<GCommand*>(receiver);
    if (strcmp(command->getCategory().text(), "File") == 0 || (command->getFlags() & 8)) continue;
    GAction action(command->getCategory().text(), command->getName().text());
    if (canInterpret(&action)) items.push_back(item);
  }
  // The separator waits until there really is an item to set off, so a menu with nothing usable
  // leaves no stray line. The flag is shared by reference across the calls, which keeps it to one
  // separator.
  if (!items.empty() && separatorPending) {
    menu.addItem(UMenuItem::kSeparatorTitle, 0, nullptr, UKeyCode(), 0);
    separatorPending = false;
  }
  UMenu* under = parent;
  const bool nested = parent != nullptr;
  auto addTo = [&](UMenu* target, const char* title, UMenuItem* item) {
    auto* command = static_cast<GCommand*>(item->getReceiver());
    UCommandMenuItem* made =
        target ? target->appendCommand(command->getCategory().text(), command->getName().text(), title)
               : static_cast<UCommandMenuItem*>(menu.addCommandItem(
                     command->getCategory().text(), command->getName().text(), title));
    if (made) {
      // The key and check mark are copied from the menu bar's item, since the new item is built
      // from names and title alone.
      UKeyCode key;
      if (item->getKey(key)) made->setKey(key);
      made->setChecked(item->isChecked());
    }
  };
  if (items.size() == 1 && !nested) {
    CmText title(source->getTitle());
    title.append(" - ");
    title.append(items[0]->getTitle());
    addTo(parent, title.text(), items[0]);
  } else if (!items.empty() || nested) {
    auto* sub = new UMenu(source->getTitle(), 1024);
    for (UMenuItem* item : items) addTo(sub, item->getTitle(), item);
    UMenuItem* added = parent ? parent->appendSubItem(CmRef<UMenuItem>::adopt(sub))
                              : menu.appendItem(CmRef<UMenuItem>::adopt(sub));
    // The append takes over the new menu and may yield null; in that case deeper menus go to the
    // parent instead.
    if (nested) under = added ? sub : parent;
  }
  for (UMenu* sub : subMenus) addMenuToContextMenu(menu, sub, separatorPending, nested ? under : parent);
}

// Asks this editor first and the command manager second. An answer of 0 or -1 from notify is not
// final here; the manager may still say yes.
bool GEditController::canInterpret(GAction* action) {
  FMessage message("CanInterpret");
  message.setObject("Action", action, false);
  if (notify(message) > 0) return true;
  return GCommandManager::get().editorCanInterpret(message);
}

// Prefers the menu bar as the source, so the context menu follows its order and titles. In
// single-frame mode the bar belongs to the window named in the message, otherwise to the
// application's controller. Without a bar the registered commands are used.
void GEditController::buildContextMenu(FMessage& message, UContextMenu& menu) {
  UMenuBar* bar = nullptr;
  UController* controller = UController::get();
  if (controller && controller->getMode() == UController::kSingleFrame) {
    CmObject* window = message.getObject("Window");
    if (window && window->isKindOf("UWindow"))
      bar = dynamic_cast<UMenuBar*>(static_cast<UWindow*>(window)->getMenuBar());
  } else if (controller) {
    bar = dynamic_cast<UMenuBar*>(controller->getMenuBar());
  }
  // A separator is needed just when the menu already holds items from elsewhere.
  bool separatorPending = menu.getItemCount() > 0;
  if (bar) {
    for (UMenu* source : bar->menus()) addMenuToContextMenu(menu, source, separatorPending, nullptr);
    return;
  }
  GCommandManager& commands = GCommandManager::get();
  for (int c = 0; c < commands.countCategories(); ++c) {
    GCommandCategory* category = commands.getCategory(c);
    if (strcmp(category->getName().text(), "File") == 0) continue;
    std::vector<GCommand*> usable;
    for (int i = 0; i < category->countCommands(); ++i) {
      GCommand* command = category->getCommand(i);
      GAction action(category->getName().text(), command->getName().text());
      FMessage ask("CanInterpret");
      ask.setObject("Action", &action, false);
      // Unlike canInterpret, this asks the editor alone and does not turn to the command manager.
      if (notify(ask) > 0) usable.push_back(command);
    }
    if (usable.empty()) continue;
    if (separatorPending) {
      menu.addItem(UMenuItem::kSeparatorTitle, 0, nullptr, UKeyCode(), 0);
      separatorPending = false;
    }
    // Follows the same rule as addMenuToContextMenu: one command becomes a titled line, several a
    // sub-menu.
    if (usable.size() == 1) {
      CmText title(category->getTitle());
      title.append(" - ");
      title.append(usable[0]->getTitle());
      menu.addCommandItem(category->getName().text(), usable[0]->getName().text(), title.text());
    } else {
      auto* sub = new UMenu(translateText(category->getName().text()), 1024);
      for (GCommand* command : usable)
        sub->appendCommand(category->getName().text(), command->getName().text(), command->getTitle().text());
      menu.appendItem(CmRef<UMenuItem>::adopt(sub));
    }
  }
}

// The flag outranks a processor set on this object; without either, the application-wide default
// serves, so null means the flag is set or there is no default.
GActionProcessorBase* GEditController::getActionProcessor() {
  if (flags_ & kNoActionProcessor) return nullptr;
  return processor_ ? processor_ : GUndoSettings::get().defaultActionProcessor;
}

// Takes over the caller's reference, as no addRef follows, and the destructor releases it. Null
// returns the editor to the default processor.
void GEditController::setActionProcessor(GActionProcessorBase* processor) {
  if (processor_) processor_->release();
  processor_ = processor;
}

// Does nothing here; notify calls it with true when a manipulation begins and with false when it
// ends.
void GEditController::setTracking(bool) {}

// Passes the message around the units. An answer of 2 for a message with an action means that the
// processor is to perform it, and then becomes 1; without an action or a processor the 2 is
// returned unchanged.
int GEditController::broadcast(FMessage& message) {
  const int answer = passMessageAround(currentUnit_, units_, message);
  if (answer == 2) {
    GAction* action = actionOf(message);
    GActionProcessorBase* processor = action ? getActionProcessor() : nullptr;
    if (processor) {
      processor->perform(action);
      return 1;
    }
  }
  return answer;
}

// Sorts out the commands the editor handles itself before the units see them. The interpreting
// flag separates doing a command from asking whether it can be done.
int GEditController::interpretAction(FMessage& message, GAction* action, bool interpreting) {
  if (actionIs(action, "Edit", "Undo") || actionIs(action, "Edit", "Redo")) {
    GActionProcessorBase* processor = getActionProcessor();
    // A mere question about Undo or Redo gets -1 as well, so canInterpret goes on to the command
    // manager for these two.
    if (!processor || processor->isLocked() || !interpreting) return -1;
    if (actionIs(action, "Edit", "Undo"))
      processor->undo();
    else
      processor->redo();
    return 1;
  }
  if (actionIs(action, "Edit", "History")) {
    GActionProcessorBase* base = getActionProcessor();
    // The history needs a real GActionProcessor, not just the base class, hence the class test
    // before the cast.
    if (!base || !base->isKindOf("GActionProcessor")) return 0;
    auto* processor = static_cast<GActionProcessor*>(base);
    if (processor->isLocked()) return -1;
    if (interpreting) {
      processor->showHistory();
      return 1;
    }
    // When asked only, History is available as soon as there is something to undo or to redo.
    return processor->getUndoAction() || processor->getRedoAction() ? 1 : 0;
  }
  if (actionIs(action, "Tool", "Popup Tools")) {
    if (interpreting) new GToolPopup(this, false);  // the window holds itself until it closes
    return 1;
  }
  // "Tool" commands end here: an unknown one answers 0 and is not passed to the units.
  if (actionIs(action, "Tool", nullptr)) return handleToolCommand(action, !interpreting) ? 1 : 0;
  return broadcast(message);
}

// The order of the tests matters: the window controller comes before the editor's own messages,
// and what is left at the end goes to the units. A result of 1 means handled and -1 refused.
int GEditController::notify(FMessage& message) {
  // Taken before the general call below so that windowResized gets the old and new size first. The
  // window controller still receives the message, but its answer is not used. Without both objects
  // the message takes the ordinary way.
  if (message.isName("MsgWindowSized")) {
    CmObject* window = message.getObject("Window");
    CmObject* oldSize = message.getObject("OldSize");
    if (window && oldSize && window->isKindOf("UWindow") && oldSize->isKindOf("URect")) {
      URect now;
      static_cast<UWindow*>(window)->getSizeRect(now);
      windowResized(*static_cast<URect*>(oldSize), now);
      windowController_.handleMessage(message);
      return 1;
    }
  }
  // Any answer but 0 from the window controller, a negative one too, is reported as handled.
  if (windowController_.handleMessage(message) != 0 || message.isName("MsgWindowSizeStart") ||
      message.isName("MsgWindowSizeEnd"))
    return 1;
  if (message.isName("ContextMenu")) {
    // A right click that opens the tool menu leads to a context-menu message of its own; refusing
    // it here keeps the ordinary commands out of that menu.
    if (gToolMenuShowing) return -1;
    CmObject* menu = message.getObject("ContextMenu");
    if (!(flags_ & kNoContextItems) && menu && menu->isKindOf("UContextMenu"))
      buildContextMenu(message, *static_cast<UContextMenu*>(menu));
    // Just the current unit may add to the menu or veto it, and its veto is the single answer that
    // counts.
    if (currentUnit_ && currentUnit_->notify(message) == -1) return -1;
    return 1;
  }
  const bool interpreting = message.isName("Interpret");
  if (interpreting || message.isName("CanInterpret")) {
    if (GAction* action = actionOf(message)) return interpretAction(message, action, interpreting);
    return broadcast(message);
  }
  if (message.isName("Select Tool")) {
    selectToolIndex(int(message.getInt64("Index")));
    return 1;
  }
  // The units are told as well, but their answers do not change the result.
  if (message.isName("Begin Manipulation") || message.isName("End Manipulation")) {
    setTracking(message.isName("Begin Manipulation"));
    passMessageAround(currentUnit_, units_, message);
    return 1;
  }
  if (message.isName("RightMouseClick") && hasToolChoice()) {
    UController* controller = UController::get();
    const bool noModifier = !controller || controller->getModifiers() == 0;
    // With the preference on, a plain right click opens the tools and one with a modifier does
    // not; with it off, the two change places. A click that does not fit goes on to the units at
    // the end.
    if (noModifier == popupToolboxPreference()) {
      // Has to stay set while popup runs, because the menu is filled during that call, and must be
      // cleared on leaving or later context menus would be refused.
      gToolMenuShowing = true;
      bool shown = false;
      CmObject* window = message.getObject("Window");
      CmObject* mouseView = message.getObject("MouseView");
      if (window && window->isKindOf("UWindow")) {
        auto* menu = new UContextMenu("Popup Menu", static_cast<UView*>(static_cast<UWindow*>(window)));
        UView* view = mouseView && mouseView->isKindOf("UView") ? static_cast<UView*>(mouseView)
                                                                : static_cast<UWindow*>(window);
        shown = menu->popup(view, true);
        menu->release();
      }
      // The tool window stands in when the menu did not appear, or when the message named no
      // window.
      if (!shown) new GToolPopup(this, true);
      gToolMenuShowing = false;
      return 1;
    }
  }
  if (message.isName("MsgWindowOnActivate")) {
    activate(message.getInt64("State") != 0);
    return 1;
  }
  if (message.isName("MsgCloseRequest")) {
    // The first unit that cannot close refuses for the whole editor, and the units after it are
    // not asked.
    for (int u = 0; u < units_.getCount(); ++u)
      if (!unitAt(units_, u)->canClose()) return -1;
    return 1;
  }
  if (message.isName("Before Open")) {
    for (int u = 0; u < units_.getCount(); ++u) unitAt(units_, u)->notify(message);
    return 1;
  }
  return broadcast(message);
}

// Units are stored under one shared name, so nothing but their order tells them apart;
// restoreState needs the same units in the same order.
bool GEditController::storeState(FAttributeStore& store) {
  if (!store.isKindOf("FAttributes")) return false;
  auto& attributes = static_cast<FAttributes&>(store);
  for (int u = 0; u < units_.getCount(); ++u) attributes.appendStoredObject("Controller", unitAt(units_, u), false);
  return true;
}

bool GEditController::restoreState(FAttributeStore& store) {
  if (!store.isKindOf("FAttributes")) return false;
  auto& attributes = static_cast<FAttributes&>(store);
  for (int u = 0; u < units_.getCount(); ++u) attributes.restoreNextObject("Controller", unitAt(units_, u));
  // Reading steps through the "Controller" entries one by one, so the list is reset after the last
  // unit.
  attributes.resetList("Controller");
  return true;
}

// Builds the content first and sizes the window from it, so a content view that chooses its own
// size is respected. The rectangle passed in covers the outer window, frame and caption included.
UWindow* GEditController::createWindow(const URect& rect, uint32_t style) {
  if (UScheme* scheme = UScheme::getApplicationScheme()) UScheme::setCurrent(scheme);
  URect metrics;
  UDocWindow::getDocFrameMetrics(metrics);
  const int32_t frameWidth = metrics.left;
  const int32_t frameHeight = metrics.bottom;
  const int32_t caption = metrics.top - metrics.bottom;
  // With metrics left 4, bottom 4 and top 23, the caption is 19. An outer rectangle of 400 by 300
  // at the origin then puts the content at (4, 23) with a size of 388 by 269.
  const UPoint position(rect.left + frameWidth, rect.top + frameHeight + caption);
  const int32_t width = rect.getWidth() - 3 * frameWidth;
  const int32_t height = rect.getHeight() - caption - 3 * frameHeight;
  UView* content = createContentView(URect(0, 0, width, height));
  URect frame(content->getFrameRect());
  frame.moveTopLeftTo(position);
  // The general style applies unless the content is a UBaseView, which brings its own; the
  // caller's bits are added to either.
  uint32_t contentStyle = 0x31FF;
  if (content->isKindOf("UBaseView")) contentStyle = uint32_t(static_cast<UBaseView*>(content)->getWindowStyle());
  auto* window = new UDocWindow(frame, contentStyle | style, nullptr);
  window->setController(this);
  CmText text;
  if (getTitle(text))
    window->setName(text.text());
  else
    window->setName(content->getName().text());
  CmText topic;
  if (getHelpTopic(topic)) window->setHelpTopic(topic.text());
  content->setAttachment(UView::kAttachMask);
  window->addSubView(content);  // takes over the reference
  // Starts as the window's frame because getSizeLimits reads the bottom edge before it overwrites
  // the rectangle.
  URect limits(frame);
  getSizeLimits(limits);
  window->setSizeLimits(limits);
  CmText settings;
  int32_t instance = 0;
  // Without a settings name there is no key, and none is set.
  if (getSettingsName(settings, instance)) window->setStateKey(settings.text(), instance);
  return window;
}

UView* GEditController::createContentView(const URect& rect) {
  CmText title;
  getTitle(title);
  auto* base = new UBaseView(rect, 0x31FF, title.text());
  // Makes the handler the receiver of the view's messages, which handleMessage passes on to
  // notify.
  base->setController(&handler_);
  URect inner(0, 0, rect.getWidth(), rect.getHeight());
  if (UView* toolbar = getToolbar()) {
    installToolbar(toolbar, base);
    // The main view gets what the toolbar leaves: a toolbar 30 high makes it start at 30.
    // Installing comes first, since that is where the toolbar gets its frame.
    inner.top = toolbar->getFrameRect().bottom;
  }
  if (UView* main = createMainView(inner)) {
    main->setAttachment(UView::kAttachMask);
    base->addSubView(main);  // takes over the reference
  }
  return base;
}

// Replaces the present toolbar, which is recognised by its name "__Toolbar__". A null toolbar just
// removes the old one and still answers true; false means that there is no content view.
bool GEditController::installToolbar(UView* toolbar, UView* contentView) {
  if (!contentView) return false;
  for (int i = 0; i < contentView->getSubViewCount(); ++i) {
    UView* old = contentView->getSubView(i);
    if (strcmp(old->getName().text(), "__Toolbar__") != 0) continue;
    contentView->removeSubViewClosingGap(old, 0, 3);  // releases the content view's reference
    break;
  }
  if (!toolbar) return true;
  // A toolbar without a height of its own gets 30, as it would otherwise be invisible.
  const int32_t height = toolbar->getHeight() > 0 ? toolbar->getHeight() : 30;
  toolbar->setFrameRect(URect(0, 0, contentView->getWidth() - 1, height), false);
  toolbar->setAttachment(UView::kAttachLeft | UView::kAttachRight);
  // The name is what lets the next call find this toolbar and take it out.
  toolbar->setName("__Toolbar__");
  // An extra reference goes to the content view, so the caller keeps its own.
  contentView->insertSubViewMakingRoom(CmRef<UView>::retain(toolbar), 0, 3);
  return true;
}

// Answers for an editor with exactly one unit; with several, no single toolbar would stand for
// them all, and the result is null.
UView* GEditController::getToolbar() {
  return units_.getCount() == 1 && currentUnit_ ? currentUnit_->getToolbar() : nullptr;
}

UView* GEditController::createMainView(const URect& rect) {
  if (units_.getCount() != 1 || !currentUnit_) return nullptr;
  UView* view = currentUnit_->createMainView(rect);
  if (view) {
    view->setAttachment(UView::kAttachMask);
    // The unit has to know its frame, because updateCursor looks for the view under the mouse
    // through it.
    if (view->isKindOf("GEditFrame")) currentUnit_->setFrame(static_cast<GEditFrame*>(view));
  }
  return view;
}

// The rectangle goes in as the window's frame and comes out as limits: left and top hold the
// smallest width and height, right and bottom the largest.
bool GEditController::getSizeLimits(URect& rect) {
  int32_t minHeight = 0;
  int32_t minWidth = 0;
  // The unit's getMinSize takes the height first. Without an answer the minimum is 300 wide and
  // 150 less than the frame's bottom edge: a bottom of 600 gives 450.
  if (!currentUnit_ || !currentUnit_->getMinSize(minHeight, minWidth)) {
    minWidth = 300;
    minHeight = rect.bottom - 150;
  }
  const URect screen = UDesktop::getScreenRect();
  // The largest size is one and a half times the screen: 1920 by 1080 gives 2880 by 1620.
  rect.set(minWidth, minHeight, int32_t(screen.getWidth() * 1.5), int32_t(screen.getHeight() * 1.5));
  return true;
}

// Empty here; notify calls it with the old and the new size before the window controller sees the
// message.
void GEditController::windowResized(const URect&, const URect&) {}

// False without a current unit; the text is then left as it came. The next two methods follow the
// same pattern.
bool GEditController::getTitle(CmTextBase& text) { return currentUnit_ && currentUnit_->getTitle(text); }

bool GEditController::getSettingsName(CmTextBase& text, int32_t& instance) {
  return currentUnit_ && currentUnit_->getSettingsName(text, instance);
}

bool GEditController::getHelpTopic(CmTextBase& text) {
  return currentUnit_ && currentUnit_->getHelpTopic(text);
}

// The first unit's window is preferred; the desktop's search covers the case where that unit has
// none. The result can be null.
UWindow* GEditController::findWindow() const {
  if (GEditUnitController* first = getUnit(0))
    if (UWindow* window = first->getWindow()) return window;
  return UDesktop::get().findWindowForObject(this);
}

void GEditController::updateTitle() {
  CmText title;
  UWindow* window = findWindow();
  if (!getTitle(title) || !window) return;
  CmObject* owner = window->getController();
  // A window run by another controller keeps its name, since this editor may be just a part of it.
  // A window without a controller is renamed.
  if (owner && owner != this) return;
  if (strcmp(window->getName().text(), title.text()) != 0) window->setName(title.text());
}

// The application's current action processor follows the active editor once an application
// layer ("GApplication") exists; until then activation only reaches the units.
bool GEditController::activate(bool on) {
  for (int u = 0; u < units_.getCount(); ++u) unitAt(units_, u)->activate(on);
  return true;
}

// Null and units already in the list are refused, so a unit cannot be told twice about the same
// change. The unit goes into the owning list with no addRef or release here.
bool GEditController::addUnit(GEditUnitController* unit) {
  if (!unit || units_.contains(unit)) return false;
  units_.add(unit);
  unit->setEditController(this);
  // The first unit becomes current without a call of currentChanged.
  if (units_.getCount() == 1) currentUnit_ = unit;
  // A new unit can bring new tool classes, so the index range is rebuilt and the choice goes back
  // to the first tool.
  resetToolIndex();
  return true;
}

bool GEditController::removeUnit(GEditUnitController* unit) {
  if (!unit) return false;
  // Done before the removal, because the list may hold the last reference and the unit may be gone
  // afterwards.
  unit->setEditController(nullptr);
  const bool wasCurrent = unit == currentUnit_;
  const bool removed = units_.remove(unit);
  // The first remaining unit takes over, or null when the list is empty, so the pointer does not
  // go on naming a removed unit.
  if (wasCurrent) currentUnit_ = getUnit(0);
  return removed;
}

// False when the unit is current already. The old unit is told first, and the new one is stored
// before it is told, so it finds itself current during the call. Whether the unit belongs to this
// editor is not checked.
bool GEditController::setCurrentUnit(GEditUnitController* unit) {
  if (unit == currentUnit_) return false;
  if (currentUnit_) currentUnit_->currentChanged(false);
  if (unit) {
    currentUnit_ = unit;
    unit->currentChanged(true);
  }
  return true;
}

// The editor's own settings name comes first; without one the current unit's group serves, and
// without a unit the result is null.
FDefaults* GEditController::getSettingsGroup() {
  CmText name;
  int32_t instance = 0;
  if (getSettingsName(name, instance)) return FDefaultPool::global().getGroup(name.text(), instance, true);
  return currentUnit_ ? currentUnit_->getSettingsGroup() : nullptr;
}

// Turns a command name into a key code, with "Add " in front asking to extend: "Left" gives 11 and
// false, "Add Left" gives 11 and true. The outputs are written just on success.
bool GEditController::arrowKeyForCommand(const char* text, int32_t& keyCode, bool& extend) {
  static const struct {
    const char* name;
    int32_t key;
  } kKeys[] = {{"Left", 11}, {"Right", 13}, {"Up", 12}, {"Down", 14}, {"Top", 10}, {"Bottom", 9}};
  if (!text) return false;
  const bool adding = strncmp(text, "Add ", 4) == 0;
  const char* name = adding ? text + 4 : text;
  for (const auto& entry : kKeys) {
    if (strcmp(entry.name, name) != 0) continue;
    // The extending form exists for the four arrows alone, so "Add Top" (10) and "Add Bottom" (9)
    // are refused.
    if (adding && entry.key < 11) return false;
    keyCode = entry.key;
    extend = adding;
    return true;
  }
  return false;
}

// The handler interface --------------------------------------------------------------------

void GEditController::Handler::retainHandler() { owner_->addRef(); }
// The handler is a member of the editor and has no life of its own, so its references are counted
// on the owner.
void GEditController::Handler::releaseHandler() { owner_->release(); }
CmObject* GEditController::Handler::getObject() { return owner_; }
int GEditController::Handler::handleMessage(FMessage& message) { return owner_->notify(message); }

// The window controller's values hide equal names in the units, and an earlier unit hides a later
// one.
UValue* GEditController::Handler::findValue(const char* name) {
  if (UValue* value = owner_->windowController_.findValue(name)) return value;
  for (int u = 0; u < owner_->units_.getCount(); ++u)
    if (UValue* value = unitAt(owner_->units_, u)->getHandler()->findValue(name)) return value;
  return nullptr;
}

// One unit that confirms the condition is enough; without units the answer is false.
bool GEditController::Handler::testCondition(const char* condition) {
  for (int u = 0; u < owner_->units_.getCount(); ++u)
    if (unitAt(owner_->units_, u)->getHandler()->testCondition(condition)) return true;
  return false;
}

UHandlerBase* GEditController::Handler::getSubController(const char* name) {
  for (int u = 0; u < owner_->units_.getCount(); ++u)
    if (UHandlerBase* sub = unitAt(owner_->units_, u)->getHandler()->getSubController(name)) return sub;
  return nullptr;
}

CmObject* GEditController::Handler::createView(UIDescriptionElement* element, CmObject* description) {
  // "toolGroup" belongs to the editor because its buttons cover the tools of all units. The units
  // are not asked for it, even when there are no tools and the result is null.
  if (element && element->getName().compare("toolGroup", kCaseExact) == 0)
    return owner_->createToolGroupView(URect());
  for (int u = 0; u < owner_->units_.getCount(); ++u)
    if (CmObject* view = unitAt(owner_->units_, u)->getHandler()->createView(element, description)) return view;
  return nullptr;
}

CmObject* GEditController::Handler::viewCreated(CmObject* view, UIDescriptionElement* element) {
  for (int u = 0; u < owner_->units_.getCount(); ++u) {
    CmObject* answer = unitAt(owner_->units_, u)->getHandler()->viewCreated(view, element);
    // A unit that returns another object has replaced the view; that answer stands and the later
    // units are not asked.
    if (answer != view) return answer;
  }
  return view;
}

void GEditController::Handler::templateViewCreated(CmObject* view, UIDescriptionElement* element) {
  for (int u = 0; u < owner_->units_.getCount(); ++u)
    unitAt(owner_->units_, u)->getHandler()->templateViewCreated(view, element);
}

UStateKeeper* GEditController::Handler::getStateKeeper() { return &owner_->stateKeeper_; }

// Window state is the state of the units, so saving and loading lead to storeState and
// restoreState; their results are dropped.
void GEditController::StateKeeper::saveWindowState(FAttributes& attributes) { owner_->storeState(attributes); }
void GEditController::StateKeeper::loadWindowState(FAttributes& attributes) { owner_->restoreState(attributes); }
