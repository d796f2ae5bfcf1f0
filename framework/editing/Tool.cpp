/*
 * Implements the editing tools, the toolbar button that shows one and the popup box that offers
 * them. A view passes a press to the tool's createManipulator; the select tool may finish a click
 * or a drag there and return a null manipulator, while others return one that carries on. A tool's
 * options are told apart by tag, and a new choice goes to its dependants and, as a ToolConfigure
 * message, to its target. In the popup, button values and option menus report to
 * GToolPopup::update, which passes the choice to the edit controller.
 */
#include "framework/editing/Tool.h"

#include <cstring>

#include "framework/app/Action.h"
#include "framework/app/Command.h"
#include "framework/app/CommandManager.h"
#include "framework/app/Menu.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/editing/DropTarget.h"
#include "framework/editing/EditController.h"
#include "framework/editing/EditModifiers.h"
#include "framework/editing/ManipHooks.h"
#include "framework/editing/Manipulator.h"
#include "framework/editing/Selection.h"
#include "framework/editing/Viewer.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/skin/description/Description.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/Cursor.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(GToolOption, CmObject, 0);
CM_REGISTER_CLASS(GTool, CmObject, 0);
CM_REGISTER_CLASS(GSelectTool, GTool, 0);
CM_REGISTER_CLASS(GSizeTool, GTool, 0);
CM_REGISTER_CLASS(GDrawTool, GTool, 0);
CM_REGISTER_CLASS(GLineTool, GTool, 0);
CM_REGISTER_CLASS(GToolButton, UIconSwitch, 0);

namespace {

constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

// The loaded skin's bitmap of that name (lent), null without a skin or bitmap.
UBitmap* skinBitmap(const char* name) {
  UIDescription* skin = UIDescription::getLoaded();
  return skin ? skin->getBitmap(name, true) : nullptr;
}

// Without a controller no key counts as held, so a press is handled as a plain one.
int heldModifiers() {
  UController* controller = UController::get();
  return controller ? controller->getModifiers() : 0;
}

bool pressTurnsIntoDrag() {
  UController* controller = UController::get();
  return controller && controller->waitForDrag();
}

bool isDoubleClick() {
  UController* controller = UController::get();
  return controller && controller->isDoubleClick();
}

// Changes the selection with notices off: the object's removal first when asked, then the
// view's will-change notice, the selection cleared and the object added.
void makeOnlySelected(GViewer* view, GSelection* selection, CmObject* object, bool removeFirst) {
  // With notices off the steps below stay silent; switching them on again announces them as one
  // change.
  selection->setNotifying(false);
  // The object leaves before the will-change notice, so the view is then handed a selection
  // without it.
  if (removeFirst) selection->remove(object);
  view->selectionWillChange(selection);
  selection->removeAll();
  selection->add(object);
  selection->setNotifying(true);
  view->selectionChanged(selection);
}

GEditModifiers* findModifierSet(const char* name) { return GEditModifierPool::get().findSet(name); }

// Fires the registered command, or one made for the moment when none is registered.
void fireCommand(const char* category, const char* name) {
  if (GCommand* command = GCommandManager::get().findCommand(category, name)) {
    command->fire(0);
    return;
  }
  // The temporary command belongs to this function, which releases it once it has fired.
  auto* command = new GCommand(category, name, static_cast<const char*>(nullptr));
  command->fire(0);
  command->release();
}

// The fallback applies only when the whole "Drag & Drop" set is missing. If the set exists, its
// own answer is used whatever it is.
int32_t dragKeys(const char* entry, int32_t fallback) {
  GEditModifiers* set = findModifierSet("Drag & Drop");
  return set ? set->getModifiers(entry) : fallback;
}

}  // namespace

// GToolOption -----------------------------------------------------------------------------

GToolOption::GToolOption(const char* name, int32_t tag, UBitmap* icon, UCursor* cursor)
    : name_(name ? name : ""), tag_(tag), icon_(icon), cursor_(cursor) {}

GToolOption::GToolOption(const GToolOption& other)
    : CmObject(), name_(other.name_), tag_(other.tag_), icon_(other.icon_), cursor_(other.cursor_) {}

// The caller gets a reference of its own and must release it.
UCursor* GToolOption::getCursor() const {
  if (cursor_) cursor_->addRef();
  return cursor_;
}

// GTool -----------------------------------------------------------------------------------

GTool::GTool(GViewer* target) : target_(target) { options_.setOwnership(CmContainer::kOwning); }

// The options are cloned because each tool's container owns its entries; sharing them would
// release them twice. The current option tag is copied, the target is not.
GTool::GTool(const GTool& other)
    : CmObject(), flags_(other.flags_), optionTag_(other.optionTag_), cursorKind_(other.cursorKind_) {
  options_.setOwnership(CmContainer::kOwning);
  for (int i = 0; i < other.options_.getCount(); ++i)
    options_.add(other.options_.at(i)->clone());
}

GTool::~GTool() { options_.removeAll(); }

GManipulator* GTool::createManipulator(GViewer*, const UPoint&) { return nullptr; }

bool GTool::applyManipulation(GManipulator* manipulator) {
  return manipulator && manipulator->apply();
}

void GTool::sendConfigure() {
  if (!target_) return;
  FMessage message("ToolConfigure");
  message.setInt64("OptionTag", optionTag_);
  message.setObject("Tool", this, false);
  target_->notify(message);
}

// A new target is told the current option at once. Tag -1 means that there is no option to report,
// and a null view just detaches the tool.
void GTool::setTarget(GViewer* view) {
  target_ = view;
  if (view && optionTag_ != -1) sendConfigure();
}

GViewer* GTool::getTarget() const { return target_; }

void GTool::mouseMoved(const UPoint&, bool) {}

// Cursor kinds 1 to 5 win over the current option's cursor. With another kind, the option's cursor
// is used if it has one, else resource cursor 0.
UCursor* GTool::getCursor(const UPoint&) {
  switch (cursorKind_) {
    case 1: return getResourceCursor(6);
    case 2: return getResourceCursor(7);
    case 3: return createSystemCursor(8);
    case 4: return createSystemCursor(7);
    case 5: return getResourceCursor(11);
    default: break;
  }
  if (optionTag_ >= 0) {
    if (GToolOption* option = findOption(optionTag_))
      if (UCursor* cursor = option->getCursor()) return cursor;
  }
  return getResourceCursor(0);
}

// Null when no option is current or its tag is unknown; a button then shows no icon from here.
UBitmap* GTool::getIcon() {
  if (optionTag_ < 0) return nullptr;
  GToolOption* option = findOption(optionTag_);
  return option ? option->getIcon() : nullptr;
}

const char* GTool::getTitle() { return nullptr; }
int32_t GTool::getSelectionKinds() const { return 0; }
bool GTool::reservedQuery1() const { return true; }
bool GTool::reservedQuery2() const { return false; }
const char* GTool::getName() const { return nullptr; }

// The tag is stored unchecked. Dependants such as tool buttons hear of it first, then the target
// view.
void GTool::setOption(int32_t tag) {
  optionTag_ = tag;
  changed(1);
  sendConfigure();
}

bool GTool::addOption(const char* name, int32_t tag, UBitmap* icon, UCursor* cursor) {
  // The first option added becomes the current one, without a notice: adding tags 5 and 6 leaves 5
  // current.
  if (options_.isEmpty()) optionTag_ = tag;
  return options_.add(new GToolOption(name, tag, icon, cursor));
}

GToolOption* GTool::getOptionAt(int index) const {
  if (index < 0 || index >= options_.getCount()) return nullptr;
  return static_cast<GToolOption*>(options_.at(index));
}

GToolOption* GTool::findOption(int32_t tag) const {
  const int index = indexOfTag(tag);
  return index < 0 ? nullptr : getOptionAt(index);
}

// When tags repeat, the first match wins. The -1 for an unknown tag is refused by getOptionAt, so
// chained lookups end in null.
int GTool::indexOfTag(int32_t tag) const {
  for (int i = 0; i < options_.getCount(); ++i)
    if (getOptionAt(i)->getTag() == tag) return i;
  return -1;
}

int GTool::getOptionIndex() const { return indexOfTag(optionTag_); }

// An index out of range leaves the current option as it is.
void GTool::setOptionByIndex(int index) {
  if (GToolOption* option = getOptionAt(index)) setOption(option->getTag());
}

// Both tag and name must match. A null name matches an option made without one, since the
// constructor stores that as an empty string.
bool GTool::hasOption(const char* name, int32_t tag) const {
  for (int i = 0; i < options_.getCount(); ++i) {
    GToolOption* option = getOptionAt(i);
    if (option->getTag() == tag && strcmp(option->getName().text(), name ? name : "") == 0) return true;
  }
  return false;
}

// False tells the caller that the kind was already set.
bool GTool::setCursorKind(int32_t kind) {
  if (kind == cursorKind_) return false;
  cursorKind_ = kind;
  return true;
}

// GSelectTool -----------------------------------------------------------------------------

GSelectTool::GSelectTool(GViewer* target, bool crossHair) : GTool(target) {
  flags_ = kSelectsObjects | (crossHair ? kUsesCrossHair : 0);
}

GSelectTool::GSelectTool(const GSelectTool& other) = default;

UBitmap* GSelectTool::getIcon() { return skinBitmap("bmArrowIcon"); }
const char* GSelectTool::getTitle() { return translateText("Object Selection"); }
int32_t GSelectTool::getSelectionKinds() const { return 1; }
const char* GSelectTool::getName() const { return "Select Tool"; }

void GSelectTool::mouseMoved(const UPoint&, bool inside) {
  if (inside) return;
  // This reference must end up somewhere: setCursor takes it over, and when the arrow is already
  // set or there is no controller or target, it is released here.
  UCursor* arrow = getResourceCursor(0);
  UController* controller = UController::get();
  if (controller && target_ && controller->getCursor() != arrow)
    controller->setCursor(arrow, target_);  // keeps the reference
  else if (arrow)
    arrow->release();
}

// With makeOnly false, an object that is already selected leaves the selection alone, so dragging
// one of three selected objects takes all three. With makeOnly true the other two are dropped.
void GSelectTool::selectObject(CmObject* object, bool makeOnly) {
  GSelection* selection = target_ && object ? target_->getSelection() : nullptr;
  if (!selection) return;
  const bool selected = selection->contains(object);
  if (selected && (!makeOnly || selection->getCount() <= 1)) return;
  makeOnlySelected(target_, selection, object, selected);
}

// Removal runs with notices off, and switching them on announces it at once. Adding leaves them
// on, so that notice comes deferred through noteChange. The view hears selectionChanged in both
// cases.
void GSelectTool::toggleObject(CmObject* object) {
  GSelection* selection = target_ && object ? target_->getSelection() : nullptr;
  if (!selection) return;
  if (selection->contains(object)) {
    selection->setNotifying(false);
    target_->selectionWillChange(selection);
    selection->remove(object);
    selection->setNotifying(true);
  } else {
    selection->add(object);
  }
  target_->selectionChanged(selection);
}

// The wait for a drag comes first, so a click toggles or selects only once it is known not to be a
// drag. Everything is done on return, hence the null manipulator.
GManipulator* GSelectTool::clickObject(CmObject* object, bool toggle) {
  if (pressTurnsIntoDrag()) {
    selectObject(object, false);
    dragSelection();
  } else if (toggle) {
    toggleObject(object);
  } else {
    selectObject(object, true);
  }
  return new GNullManipulator(true);
}

void GSelectTool::dragSelection() {
  GSelection* selection = target_ ? target_->getSelection() : nullptr;
  if (!selection) return;
  GEditModifiers* set = findModifierSet("Drag & Drop");
  const int modifiers = heldModifiers();
  // Any overlap between the held keys and the "Constraint Direction" keys turns mode 11 into 15,
  // which adds bit 4.
  const int32_t mode =
      set && modifiers != 0 && (modifiers & set->getModifiers("Constraint Direction")) ? 15 : 11;
  auto* pack = new UDragPack(selection, target_, mode);
  if (set) pack->setFilter(new GDragModifierFilter(set));
  URect rect;
  // The pack gets a drag rectangle only when the view can supply one.
  if (target_->getSelectionRect(selection, rect)) pack->setDragRect(rect);
  pack->doDragDrop();
  pack->release();
}

// Sorts a press by what lies under it, then by modifiers, then by double click or drag. The order
// matters: the modifier cases return early, so the code after them sees only plain presses on an
// object. Null means that there is no viewer or no selection to work on.
GManipulator* GSelectTool::createManipulator(GViewer* viewer, const UPoint& point) {
  GSelection* selection = viewer ? viewer->getSelection() : nullptr;
  if (!selection) return nullptr;
  const int modifiers = heldModifiers();
  const bool shift = (modifiers & kShift) != 0;
  const bool alt = (modifiers & kAlt) != 0;
  const bool ctrl = (modifiers & kCtrl) != 0;
  CmObject* object = viewer->objectAt(point);
  // Set on every press; a press on empty space passes null.
  viewer->setCurrentObject(object, true);
  if (!object) {
    // Shift or Ctrl keeps the present selection for the manipulator to work with; a press without
    // them starts from an empty one.
    if (!shift && !ctrl) {
      viewer->selectionWillChange(selection);
      selection->removeAll();
    }
    return new GSelectManipulator(viewer, point, selection);
  }
  if (shift && !alt && !ctrl) {
    // Shift with a drag that starts on an object is handled like a drag from empty space.
    if (pressTurnsIntoDrag()) return new GSelectManipulator(viewer, point, selection);
    toggleObject(object);
    if (isDoubleClick()) {
      // The toggle may just have removed the object, so it is selected again, alone, before the
      // command runs on the selection.
      selectObject(object, true);
      fireCommand("Edit", "Select Equal Vertical");
    }
    return new GNullManipulator(true);
  }
  // Ctrl alone toggles. Alt alone, or two or more keys together, select the object alone or drag
  // it with the selection.
  if (ctrl && !shift && !alt) return clickObject(object, true);
  if (shift || alt || ctrl) return clickObject(object, false);

  // Remembered before the selection changes, because the end of the method needs the earlier
  // state.
  const bool wasSelected = selection->contains(object);
  // An unselected object is selected before the drag test, so that a drag carries it.
  if (!wasSelected) selectObject(object, true);
  if (isDoubleClick()) {
    auto* action = new GAction("Edit", "Open");
    // The action names its object only when exactly one is selected.
    if (selection->getCount() == 1) action->setObject("Object", object, false);
    FMessage message("Interpret");
    message.setObject("Action", action, true);
    // The window gets the action first in line; the viewer stands in when it has none.
    CmObject* receiver = viewer->getWindow();
    if (!receiver) receiver = viewer;
    return new GNullManipulator(receiver->notify(message) > 0);
  }
  // Pressing one of several selected objects keeps them all until the gesture is known: a drag
  // moves the group, while a plain click reduces the selection to that object.
  if (pressTurnsIntoDrag())
    dragSelection();
  else if (wasSelected)
    selectObject(object, true);
  return new GNullManipulator(true);
}

// GSizeTool -------------------------------------------------------------------------------

GSizeTool::GSizeTool(GViewer* target, int32_t edgeMask) : GTool(target), edgeMask_(edgeMask) {
  flags_ = kSelectsObjects;
}

GSizeTool::GSizeTool(const GSizeTool& other) = default;

UBitmap* GSizeTool::getIcon() { return skinBitmap("bmTrimIcon"); }
const char* GSizeTool::getTitle() { return translateText("Size Objects"); }

GManipulator* GSizeTool::createManipulator(GViewer* viewer, const UPoint& point) {
  GSelection* selection = viewer ? viewer->getSelection() : nullptr;
  if (!selection) return nullptr;
  CmObject* object = viewer->objectAt(point);
  if (!object) return nullptr;
  // An object that is already selected keeps its companions selected; another one replaces the
  // selection.
  if (!selection->contains(object)) makeOnlySelected(viewer, selection, object, false);
  URect objectRect;
  viewer->getObjectRect(object, objectRect);
  // The bounds handed to the manipulator are the viewer's whole area, starting at (0, 0).
  URect sizeRect(0, 0, viewer->getWidth(), viewer->getHeight());
  return new GSizeManipulator(viewer, point, edgeMask_, objectRect, sizeRect, object);
}

namespace {

// The edge of the mask a press at the point would move: a single edge as it is, else the
// halves of the rectangle choose between left and right and between top and bottom.
int32_t sizeToolEdge(int32_t mask, const URect& rect, const UPoint& point) {
  // Bits 1 and 4 are left and right, 2 and 8 top and bottom. With mask 15, a rectangle from (0, 0)
  // to (100, 40) and a point at (70, 10), the right half gives 4 and the upper half 2, so the
  // result is 6. A point exactly on a middle line goes to right or bottom.
  if (mask == 1 || mask == 2 || mask == 4 || mask == 8) return mask;
  int32_t horizontal = 0;
  if ((mask & 5) == 5)
    horizontal = point.x >= rect.left + (rect.right - rect.left) / 2 ? 4 : 1;
  else if (mask & 1)
    horizontal = 1;
  else if (mask & 4)
    horizontal = 4;
  if ((mask & 10) == 10) return horizontal + (point.y < rect.top + (rect.bottom - rect.top) / 2 ? 2 : 8);
  if (mask & 2) return horizontal + 2;
  if (mask & 8) return horizontal + 8;
  return horizontal;
}

}  // namespace

UCursor* GSizeTool::getCursor(const UPoint& point) {
  CmObject* object = target_ ? target_->objectAt(point) : nullptr;
  URect rect;
  if (!object || !target_->getObjectRect(object, rect)) return getResourceCursor(0);
  const int32_t edge = sizeToolEdge(edgeMask_, rect, point);
  // Only a single edge gets cursor 7. A corner such as 6, or no edge at all, gets cursor 0.
  return getResourceCursor(edge == 1 || edge == 2 || edge == 4 || edge == 8 ? 7 : 0);
}

// GDrawTool and GLineTool -----------------------------------------------------------------

GDrawTool::GDrawTool(GViewer* target) : GTool(target) { flags_ = kUsesCrossHair; }

GManipulator* GDrawTool::createManipulator(GViewer* viewer, const UPoint& point) {
  auto* manipulator = new GDirectManipulator(viewer, point, 0, nullptr);
  // The cross-hair hook is added only when the viewer has the cross hair switched on at the press.
  if (viewer && viewer->isCrossHairEnabled())
    manipulator->addHook(CmRef<GManipulationHook>::adopt(new GCrossHairCursorManipHook()));
  return manipulator;
}

UCursor* GDrawTool::getCursor(const UPoint&) { return getResourceCursor(11); }
UBitmap* GDrawTool::getIcon() { return skinBitmap("bmDrawIcon"); }
const char* GDrawTool::getTitle() { return translateText("Draw"); }
int32_t GDrawTool::getSelectionKinds() const { return 1; }
bool GDrawTool::reservedQuery2() const { return true; }
const char* GDrawTool::getName() const { return "Draw Tool"; }

GLineTool::GLineTool(GViewer* target) : GTool(target) {}

GManipulator* GLineTool::createManipulator(GViewer* viewer, const UPoint& point) {
  return new GLineManipulator(viewer, point);
}

UCursor* GLineTool::getCursor(const UPoint&) { return getResourceCursor(1); }
UBitmap* GLineTool::getIcon() { return skinBitmap("bmLineIcon"); }
const char* GLineTool::getTitle() { return translateText("Line"); }
const char* GLineTool::getName() const { return "Curve Tool"; }

// The select tool's edit-modifier helpers -------------------------------------------------

const char* selectToolModifierSetName() { return "Select Tool"; }

// Builds the complete set before offering it to the pool, and returns the pool's answer. The
// reference from new passes to the pool call through adopt.
bool registerDragModifiers(int32_t copyKeys, int32_t sharedCopyKeys, int32_t constraintKeys) {
  auto* set = new GEditModifiers("Drag & Drop");
  set->setModifiers("Copy", copyKeys);
  set->setModifiers("Shared Copy", sharedCopyKeys);
  set->setModifiers("Constraint Direction", constraintKeys);
  return GEditModifierPool::get().addSet(CmRef<GEditModifiers>::adopt(set));
}

// The set is made by the first call; later calls change entries in the one the pool finds.
void setSelectToolModifier(const char* entry, int32_t keys) {
  GEditModifiers* set = findModifierSet(selectToolModifierSetName());
  if (!set) {
    set = new GEditModifiers(selectToolModifierSetName());
    GEditModifierPool::get().addSet(CmRef<GEditModifiers>::adopt(set));
  }
  set->setModifiers(entry, keys);
}

bool isSelectToolModifierHeld(const char* entry) {
  GEditModifiers* set = findModifierSet(selectToolModifierSetName());
  if (!set) return false;
  const int32_t keys = set->getModifiers(entry);
  // The held keys must match exactly: an entry of Shift (1) does not count while Shift and Ctrl
  // (5) are down. An entry without keys never counts as held.
  return keys != 0 && keys == heldModifiers();
}

int32_t dragSharedCopyKeys() { return dragKeys("Shared Copy", kShift | kAlt); }
int32_t dragCopyKeys() { return dragKeys("Copy", kAlt); }
int32_t dragConstraintKeys() { return dragKeys("Constraint Direction", kCtrl); }

void toolButtonFrame(UBitmap* bitmap, URect& rect) {
  // The bitmap is a column of four equally high pictures, so one 30 wide and 120 high gives a 30
  // by 30 frame. Without a bitmap that size is assumed.
  if (bitmap)
    rect.set(0, 0, bitmap->getWidth(), bitmap->getHeight() / 4);
  else
    rect.set(0, 0, 30, 30);
}

// GToolButton -----------------------------------------------------------------------------

GToolButton::GToolButton(const URect& frame, UBitmap* bitmap, GTool* tool, int32_t style, UValue* value)
    : UIconSwitch(frame, bitmap, tool ? tool->getIcon() : nullptr, style | 0x102, value), tool_(tool) {
  if (tool_) {
    // The button holds a reference on its tool until its destructor runs.
    tool_->addRef();
    const char* title = tool_->getTitle();
    setName(title);
    setTooltip(title);
    shownIcon_ = getIcon();
    // Only a tool that has options by now is followed; options added later to an empty tool do not
    // make the button listen.
    if (!tool_->getOptions().isEmpty()) {
      tool_->addDependent(this);
      following_ = true;
      // Called directly so that the current option's icon shows from the start.
      update(tool_, 0);
    }
  }
  if (UValue* own = getValue()) own->setImmediate(true);
}

GToolButton::GToolButton(const GToolButton& other)
    : UIconSwitch(other), tool_(other.tool_), shownIcon_(other.shownIcon_) {
  if (tool_) {
    tool_->addRef();
    if (other.following_) {
      // A dependency belongs to one button, so the copy registers itself and later removes its
      // own.
      tool_->addDependent(this);
      following_ = true;
    }
  }
}

GToolButton::~GToolButton() {
  if (!tool_) return;
  // Unregistering comes before the release, which may destroy the tool.
  if (following_) tool_->removeDependent(this);
  tool_->release();
}

void GToolButton::update(CmObject* changed, int32_t hint) {
  if (!tool_ || changed != tool_) {
    UIconSwitch::update(changed, hint);
    return;
  }
  UBitmap* icon = nullptr;
  // Without a current option the index is -1, getOptionAt gives null and the tool's own icon is
  // used.
  if (GToolOption* option = tool_->getOptionAt(tool_->getOptionIndex())) icon = option->getIcon();
  if (!icon) icon = tool_->getIcon();
  // Icons are compared by pointer, so a notice that changes nothing visible stops here.
  if (icon == shownIcon_) return;
  shownIcon_ = icon;
  setIcon(icon);
}

void GToolButton::showHighlight(bool on) {
  // highlightAt calls this for each button on every mouse move, so an unchanged state must not
  // redraw.
  if (on == isHighlighted()) return;
  setHighlight(on);
  redraw();
}

bool GToolButton::onMouseDown(const UPoint& point) {
  UValue* value = getValue();
  const int count = tool_ ? tool_->getOptions().getCount() : 0;
  // The option menu opens only on a button that is already on, meaning its value is at the
  // maximum. The first press therefore picks the tool and a further one offers its options.
  if (!value || count == 0 || value->getValue() != value->getMax()) return UIconSwitch::onMouseDown(point);
  auto* menu = new UMenu;
  for (int i = 0; i < count; ++i) menu->appendItem(tool_->getOptionAt(i)->getName().text());
  int current = tool_->getOptionIndex();
  if (current >= count) current = 0;
  // The menu hangs from the button's lower left corner, converted to screen coordinates.
  UPoint corner(0, getHeight());
  localToScreen(corner);
  const int chosen = menu->trackPopup(corner, current, nullptr);
  menu->release();
  // Nothing happens when the menu is dismissed (a negative result) or the current option is picked
  // again.
  if (chosen >= 0 && chosen != current) {
    tool_->setOptionByIndex(chosen);
    // The value's own target hears of the new option first; without one, the target of the parent
    // control's value does. In the popup box that target is the GToolPopup, whose update forwards
    // the tool to the controller.
    if (CmObject* target = value->getTargetObject())
      target->update(tool_, 1);
    else if (UView* parent = getParent(); parent && parent->isKindOf("UControl"))
      if (UValue* parentValue = static_cast<UControl*>(parent)->getValue())
        if (CmObject* target = parentValue->getTargetObject()) target->update(tool_, 1);
  }
  return true;
}

// GToolPopup ------------------------------------------------------------------------------

GToolPopup::GToolPopup(GEditController* controller, bool passRelease)
    : UPopupWindow(URect(0, 0, 1, 1), 0x10000200, nullptr),
      controller_(controller),
      passRelease_(passRelease ? 1 : 0) {
  // Held while the box is up: an editor closed meanwhile must not leave it a dangling target.
  if (controller_) controller_->addRef();
  setCloseOnDeactivate(true);
  UBitmap* bitmap = skinBitmap("bmOnOffButtonToolBox");
  // Without the skin bitmap or a controller the box gets no buttons, but it is still placed and
  // opened.
  if (bitmap && controller_) {
    CmLinkedList tools;
    controller_->collectTools(tools, false);
    // The frame is one of the bitmap's four pictures, measured without the last pixel each way: 31
    // by 121 gives 30 by 30.
    URect frame(0, 0, bitmap->getWidth() - 1, (bitmap->getHeight() - 1) / 4);
    const int width = frame.getWidth();
    // Two rows are aimed at, with at least four columns: 11 tools take 6 columns, while 5 tools
    // would take 3 and so get 4, leaving one button in the second row.
    int columns = (tools.getCount() + 1) / 2;
    if (columns < 4) columns = 4;
    for (int i = 0; i < tools.getCount(); ++i) {
      auto* button = new GToolButton(frame, bitmap, static_cast<GTool*>(tools.at(i)), 0, nullptr);
      // The tool's index becomes the value's tag, which update later sends as "Index". It must
      // stay in step with the order collectTools gives.
      button->getValue()->setTarget(this, i, false);
      addSubView(button);  // takes over the reference
      frame.offset(width, 0);
      // After a full row the frame returns to the left edge, one button height lower: with 30 by
      // 30 buttons and 4 columns, the fifth starts at (0, 30).
      if ((i + 1) % columns == 0) frame.set(0, frame.bottom, width, frame.bottom + frame.getHeight());
    }
  }
  place();
}

void GToolPopup::place() {
  // The size depends on the buttons, so this runs after they are all added. It ends in open, so
  // constructing the box also shows it.
  fitToSubViews(0, 0);
  URect frame(getFrameRect());
  frame.moveTopLeftTo(UPoint(0, 0));
  const int half = getSubViewCount() > 0 ? getSubView(0)->getFrameRect().getWidth() / 2 : 0;
  UController* controller = UController::get();
  UPoint mouse;
  if (controller) controller->getCursorPos(mouse);
  // Puts the middle of the first button under the mouse, taking half its width for both
  // directions.
  frame.offset(mouse.x - half, mouse.y - half);
  // Done after centring on the mouse, so near a screen edge staying visible wins over lying under
  // the pointer.
  frame.moveInside(UDesktop::getScreenRect());
  moveTo(UPoint(frame.left, frame.top));
  if (controller) controller->setCursor(nullptr, nullptr);
  open();
}

GToolPopup::~GToolPopup() {
  if (controller_) controller_->release();
}

// A null point matches no button and so clears every highlight.
void GToolPopup::highlightAt(const UPoint* point) {
  for (int i = 0; i < getSubViewCount(); ++i) {
    UView* view = getSubView(i);
    if (!view->isKindOf("GToolButton")) continue;
    static_cast<GToolButton*>(view)->showHighlight(point && view->getFrameRect().containsPoint(*point));
  }
}

bool GToolPopup::onMouseMove(const UPoint& point) {
  highlightAt(&point);
  return true;
}

bool GToolPopup::onMouseEnter(const UPoint& point) { return onMouseMove(point); }

bool GToolPopup::onMouseLeave(const UPoint&) {
  highlightAt(nullptr);
  return true;
}

bool GToolPopup::onMouseUp(const UPoint& point) {
  // Without passRelease, letting the mouse button go just closes the box.
  if (!passRelease_) {
    close();
    return true;
  }
  // The button's handler may close the box, so this reference keeps it alive until the method is
  // done.
  addRef();
  // Searched from the last view to the first, and only the first hit gets the event.
  for (int i = getSubViewCount() - 1; i >= 0; --i) {
    UView* view = getSubView(i);
    if (!view->getFrameRect().containsPoint(point)) continue;
    // Converted in a copy, since parentToLocal changes the point in place.
    UPoint local(point);
    view->parentToLocal(local);
    // The release is handed on as a press, so one drag from opening the box to a button picks that
    // tool.
    view->onMouseDown(local);
    break;
  }
  if (getRefCount() > 1) close();  // else closed meanwhile: only this reference is left
  release();
  return true;
}

void GToolPopup::update(CmObject* changed, int32_t hint) {
  // Only hint 1 from a button's value or a tool is a choice; other notices go to the base class.
  if (hint != 1 || !changed || !controller_) {
    CmObject::update(changed, hint);
    return;
  }
  if (changed->isKindOf("UValue")) {
    // A picked button is reported by a posted message carrying its index, rather than by a direct
    // call on the controller.
    auto* message = new FMessage("Select Tool");
    message->setInt64("Index", static_cast<UValue*>(changed)->getTag());
    FMessenger::instance()->postMessage(static_cast<CmObject*>(controller_), CmRef<FMessage>::adopt(message));
  } else if (changed->isKindOf("GTool")) {
    // A tool arrives here after its option menu was used, and the controller gets the same notice.
    controller_->update(changed, 1);
  }
}
