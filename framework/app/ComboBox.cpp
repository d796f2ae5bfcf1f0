/*
 * Places an inner edit view and a narrow drop button side by side and lets the user replace the
 * edited text with one offered by a list value. A press of the button changes the button's own
 * tagged value, which arrives in update and leads to showList; the down key gets there through
 * onKeyDown. showList either tracks the menu of a menu value or reads the texts of a ranged value
 * into a pick list, then stores the chosen text in the control's value. The sub-views own the
 * button and the edit view, while the box itself counts a reference only on the list value. The
 * last part builds such a box from a skin element.
 */
#include "framework/app/ComboBox.h"

#include <algorithm>
#include <cstring>

#include "framework/app/Menu.h"
#include "framework/app/OptionMenu.h"
#include "framework/base/Hold.h"
#include "framework/base/MetaClass.h"
#include "framework/controls/PopupList.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/UpDownBox.h"
#include "framework/skin/ViewClasses.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Controller.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Handler.h"

CM_REGISTER_CLASS(UComboBox, UControl, 0);

namespace {
// The button takes these pixels at the right edge and the edit control the rest: a box 100 wide
// has the edit at 0..87 and the button at 87..100.
constexpr int32_t kDropWidth = 13;
constexpr uint8_t kDownKey = 14;
constexpr uint32_t kAttachLeftRight = 0x500;
constexpr uint32_t kAttachRight = 0x400;
constexpr uint32_t kListStyle = 0x8380012;
}  // namespace

UComboBox::UComboBox() : UComboBox(URect(0, 0, 100, 20), 0, nullptr, nullptr, nullptr, 0) {}

UComboBox::UComboBox(const URect& frame, int style, UValue* value, UValue* listValue,
                     const char* name, int extra)
    : UControl(frame, nullptr, value) {
  addDropButton();
  setListValue(listValue);
  setEditControl(
      CmRef<UView>::adopt(new UTextEdit(URect(), uint32_t(style), getValue(), name, extra)));
}

UComboBox::UComboBox(const URect& frame, UValue* value, UValue* listValue, UView* editControl)
    : UControl(frame, nullptr, value) {
  addDropButton();
  setListValue(listValue);
  setEditControl(CmRef<UView>::adopt(editControl));
}

UComboBox::UComboBox(const UComboBox& other)
    : UControl(other), listHeight_(other.listHeight_), flags_(other.flags_) {
  // The offered list is shared with the original, so this copy needs its own reference for its
  // destructor to give back.
  setListValue(other.listValue_);
  // The copied sub-views: the inner control is the one that is not the drop button.
  for (int i = 0; i < getSubViewCount(); ++i) {
    UView* view = getSubView(i);
    // The copied button must report to this box, under the tag that update looks for.
    if (view->isKindOf("UUpDownBox"))
      static_cast<UControl*>(view)->getValue()->setTarget(this, kDropTag, false);
    else
      editControl_ = view;
  }
}

UComboBox::~UComboBox() {
  if (listValue_) listValue_->release();
}

void UComboBox::addDropButton() {
  const URect& frame = getFrameRect();
  auto* button = new UUpDownBox(URect(frame.getWidth() - kDropWidth, 0, frame.getWidth(),
                                      frame.getHeight() - 1),
                                UUpDownBox::kDown, nullptr, nullptr);
  button->setAttachment(kAttachRight);
  // The false keeps the value from owning its target: the box already holds the button, and
  // ownership in both directions would be a cycle.
  button->getValue()->setTarget(this, kDropTag, false);
  addSubView(CmRef<UView>::adopt(button));
  flags_ |= kUpdateTargetOnSelect;
}

// Passing null removes the inner control and leaves the button alone, so the other methods test
// editControl_ before using it.
void UComboBox::setEditControl(CmRef<UView> control) {
  if (control.get() == editControl_) return;
  if (editControl_) removeSubView(editControl_);  // releases the old one
  // A plain pointer without a reference; the sub-view added below keeps the control alive. It has
  // to be read before the move empties the argument.
  editControl_ = control.get();
  if (!control) return;
  control->setFrameRect(URect(0, 0, getFrameRect().getWidth() - kDropWidth,
                              getFrameRect().getHeight()),
                        false);
  control->setAttachment(kAttachLeftRight);
  addSubView(std::move(control));
}

void UComboBox::setListValue(UValue* value) {
  // The new reference comes first, so that setting the value already held cannot drop its last
  // reference in between.
  if (value) value->addRef();
  if (listValue_) listValue_->release();
  listValue_ = value;
}

void UComboBox::setTextAlignment(int alignment) {
  if (editControl_ && editControl_->isKindOf("UTextEdit"))
    static_cast<UTextDisplay*>(editControl_)->setTextAlignment(alignment);
}

void UComboBox::setTextFont(const UFont& font) {
  if (editControl_ && editControl_->isKindOf("UTextDisplay"))
    static_cast<UTextDisplay*>(editControl_)->setTextFont(font);
}

void UComboBox::update(CmObject* sender, int32_t hint) {
  // The edited value is left to the base class. Among other values just the button's, recognised
  // by its tag, opens the list, and its return to 0 does not open it a second time.
  if (sender != getValue() && sender && sender->isKindOf("UValue")) {
    auto* value = static_cast<UValue*>(sender);
    if (value->getTag() == kDropTag && value->getValue() != 0) {
      showList();
      return;
    }
  }
  UControl::update(sender, hint);
}

// The key counts as handled even when there is no list value and showList opens nothing.
bool UComboBox::onKeyDown(const UKeyCode& key) {
  if (key.keyCode == kDownKey) {
    showList();
    return true;
  }
  return UView::onKeyDown(key);
}

void UComboBox::focusGained() { focusEditControl(); }

void UComboBox::focusEditControl() {
  UController* controller = UController::get();
  if (controller && editControl_) controller->setFocusView(editControl_);
}

// Serves the pick list branch of showList; the menu branch stores its text directly, so
// kUpdateTargetOnSelect has no bearing on it.
void UComboBox::writeChoice(const char* text) {
  UValue* value = getValue();
  if (flags_ & kUpdateTargetOnSelect) {
    value->setTextUpdating(text, true);
    return;
  }
  // The target hears nothing of the change.
  CmObject* target = value->getTargetObject();
  // Tag and ownership are saved along with the target because setTarget replaces all three, and
  // all three are put back below.
  const int32_t tag = value->getTag();
  const bool owns = (value->getFlags() & UValue::kOwnsTarget) != 0;
  value->setTarget(nullptr, tag, false);
  value->setText(text);
  value->setTarget(target, tag, owns);
}

// The result is a position, not a value: with a range starting at 5, picking row 2 sets the list
// value to 7 and returns 2.
int UComboBox::showList() {
  if (!listValue_) return -1;
  // The list's loop delivers posted closes and deferred releases: this box and its window stay
  // while it is up, and a choice's notification may replace the list value.
  CmHold holdSelf(this);
  CmHold holdWindow(getWindow());
  CmHold holdList(listValue_);
  UValue* list = listValue_;
  UPoint corner(getBounds().left, getBounds().bottom);
  localToScreen(corner);
  int result = -1;
  // A menu value that has no menu falls through to the pick list, where its texts are read like
  // those of any other value.
  if (list->isKindOf("UMenuValue") && static_cast<UMenuValue*>(list)->getMenu()) {
    auto* menuValue = static_cast<UMenuValue*>(list);
    // Paired with endMenuUpdate below, which also runs when the user picks nothing.
    menuValue->beginMenuUpdate();
    UMenuItem* chosen = nullptr;
    const int position = menuValue->getMenu()->trackPopup(corner, -1, nullptr,
                                                          UMenu::kNoDefaultTag, &chosen);
    if (position >= 0 && chosen) {
      // For an item at position 2 with tag 40, the value becomes 40 when the items carry values
      // and 2 otherwise; the method returns 2 in both cases.
      menuValue->setValue(menuValue->hasItemValues() ? chosen->getItemTag() : position);
      CmText text;
      menuValue->getText(text);
      getValue()->setText(text.text());
      // Comes after the text is stored, so a target that reads the edited text finds the new
      // choice.
      menuValue->updateTarget();
      result = position;
    }
    menuValue->endMenuUpdate();
  } else if (UPickListMaker maker = getPickListMaker()) {
    UPickListRequest request;
    request.screenPoint = corner;
    request.width = getFrameRect().getWidth() + schemeOrPlain(this).getMetric(6);
    request.height = listHeight_;
    request.style = kListStyle;
    const int32_t current = list->getValue(), low = list->getMin();
    // As in the option menus: a range wider than a list can hold stops at kMostValueItems rows.
    const int64_t high = std::min<int64_t>(list->getMax(), int64_t(low) + kMostValueItems - 1);
    // The texts are read by putting each candidate into the value itself. Notification is off
    // meanwhile, or listeners would take each step for a choice.
    list->setNotifying(false);
    // The counter has 64 bits so that a range ending at the largest 32-bit number still
    // terminates.
    for (int64_t v = low; v <= high; ++v) {
      list->setValue(int32_t(v));
      CmText text;
      list->getText(text);
      // A null text still makes an empty row; leaving it out would break the rule that row i
      // stands for low + i.
      request.rows.emplace_back(text.text() ? text.text() : "");
    }
    // The old value returns while notification is still off, so a cancelled list leaves no trace.
    list->setValue(current);
    list->setNotifying(true);
    // Rows count from the low end: with low 5 and current 7, row 2 is preselected.
    request.selected = int32_t(int64_t(current) - low);
    const int32_t row = maker(request);
    if (row >= 0 && row < int32_t(request.rows.size())) {
      list->setValueUpdating(int32_t(int64_t(low) + row), true);
      CmText text;
      list->getText(text);
      writeChoice(text.text() ? text.text() : "");
      result = row;
    }
  }
  // The focus goes to the inner control whether or not something was picked, so typing can go on
  // there.
  focusEditControl();
  return result;
}

// ---- The skin's "combobox" ---------------------------------------------------------------------

namespace {

UView* makeComboBox(UIDescriptionElement* element, UHandlerBase* controller) {
  if (!element || !element->isType(UIControlElement::kType)) return nullptr;
  auto* control = static_cast<UIControlElement*>(element);
  // Without a controller or a name the lookup yields null; a box without a list value is still
  // made, and its showList returns -1.
  auto find = [controller](const char* name) -> UValue* {
    return controller && name && *name ? controller->findValue(name) : nullptr;
  };
  URect frame;
  control->getRect(frame);
  const UScheme* scheme = UScheme::getApplicationScheme();
  // A missing size is filled in from the left and top edges: with left 10, no width and no scheme,
  // right becomes 110.
  if (frame.getWidth() <= 0) frame.right = frame.left + (scheme ? scheme->getMetric(4) : 100);
  if (frame.getHeight() <= 0) frame.bottom = frame.top + (scheme ? scheme->getMetric(3) : 20);
  int32_t style = 0, alignment = 0;
  control->getEditStyle(style);
  const bool aligned = control->getJustification(alignment);
  auto* box = new UComboBox(frame, style, find(control->getAttribute("name")),
                            find(control->getAttribute("menu")), nullptr, 0);
  if (aligned) box->setTextAlignment(alignment);
  const char* words = control->getAttribute("style");
  // The word is searched for anywhere in the attribute, so it can stand among other style words.
  if (words && std::strstr(words, "noTargetUpdateOnSelect"))
    box->setFlags(uint8_t(box->getFlags() & ~UComboBox::kUpdateTargetOnSelect));
  return box;
}

}  // namespace

void registerComboBoxClass() {
  // The initialiser of the static runs once, so repeated calls do not register the class again.
  static const bool registered = (registerControlClass("combobox", &makeComboBox), true);
  (void)registered;
}
