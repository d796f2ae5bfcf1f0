/*
 * Pairs an integer value backed by a menu with a control that pops up choices and writes the
 * picked one back into its value. A click goes through openPopup, which selects one of three
 * routes: the value's own menu, an installed pick list, or a temporary menu built by stepping the
 * value through its range. A pick then reaches the value as an edit with notification, while texts
 * are gathered with notifications off. The menu is shared by reference between value, copies and
 * pop-up code, so each holder pairs its reference with a release. Keys and the mouse wheel change
 * the value directly without opening anything.
 */
#include "framework/app/OptionMenu.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "framework/app/Switch.h"
#include "framework/base/Hold.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/controls/PopupList.h"
#include "framework/controls/TextMeasure.h"
#include "framework/controls/ValueProxy.h"
#include "framework/io/Message.h"
#include "framework/skin/ViewFactory.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(UMenuValue, UIntValue, 0);
CM_REGISTER_CLASS(UOptionMenu, UTextDisplay, 0);

namespace {

constexpr const char kSeparatorText[] = "~-~";
constexpr const char kNoItemText[] = " - ";

// A null text counts as an ordinary entry, so callers may pass a title's text unchecked.
bool isSeparatorText(const char* text) { return text && std::strcmp(text, kSeparatorText) == 0; }

// Notifications off for a while; the previous state comes back at the end.
class SilentScope {
 public:
  // The old flag is read in the initializer, before notifications go off. A scope nested in
  // another therefore finds the value silent and leaves it silent, and the outermost one restores
  // the real state.
  explicit SilentScope(UValue& value)
      : value_(value), wasSilent_((value.getFlags() & UValue::kSilent) != 0) {
    value_.setNotifying(false);
  }
  ~SilentScope() { value_.setNotifying(!wasSilent_); }
  SilentScope(const SilentScope&) = delete;
  SilentScope& operator=(const SilentScope&) = delete;

 private:
  UValue& value_;
  bool wasSilent_;
};

// Visits each value from minimum to maximum with its text, read with notifications off; the
// value is set back to where it was. A range wider than a menu can hold stops at
// kMostValueItems values.
template <class Visit>
void forEachValueText(UValue& value, Visit visit) {
  // Declared first so that it is destroyed last: the value is back at its starting point before
  // notifications return, and dependents never see the walk.
  SilentScope silent(value);
  const int32_t current = value.getValue();
  const int32_t low = value.getMin();
  // The sum is done in 64 bits because a minimum near INT32_MAX would overflow. With a range of
  // 0..100000 the walk ends at 65535, which is 65536 values.
  const int64_t high = std::min<int64_t>(value.getMax(), int64_t(low) + kMostValueItems - 1);
  CmText text;
  // A 64-bit counter lets the loop end when the maximum is INT32_MAX. A maximum below the minimum
  // visits nothing.
  for (int64_t v = low; v <= high; ++v) {
    // The text can be read just for the value's current state, so the value itself has to move.
    // The buffer is reused on the next round, so a visitor must not keep the pointer.
    value.setValue(int32_t(v));
    value.getText(text);
    visit(int32_t(v), text.text() ? text.text() : "");
  }
  value.setValue(current);
}

// Ticks the menu value's current item (by id, else by top-level position); the ticked item or
// null.
UMenuItem* tickCurrent(UMenuValue& menuValue) {
  UMenu* menu = menuValue.getMenu();
  const int32_t v = menuValue.getValue();
  UMenuItem* item = menuValue.hasItemValues() ? menu->findItemByTag(v) : menu->getItem(v);
  if (item) item->setChecked(true);
  return item;
}

// The begin and end calls bracket the change so it counts as one complete edit.
void setNotifying(UValue& value, int32_t v) {
  value.beginEdit();
  value.setValueUpdating(v, true);
  value.endEdit();
}

}  // namespace

const FUID IPopupSelector::kIid(0x3F7A9C21, 0x5B2E4D80, 0x9C16E3A7, 0x48D05B2F);

// ---- UMenuValue

UMenuValue::UMenuValue(UMenu* menu, bool itemValues)
    : UIntValue(0, 1), menu_(menu ? menu : new UMenu("", UMenuItem::kNoMnemonics)),
      itemValues_(itemValues ? 1 : 0) {
  // A menu made here arrives with a reference that becomes this object's own, so an extra one is
  // taken just for a menu passed in. The destructor gives back one reference in both cases.
  if (menu) menu_->addRef();
  menu_->setFlag(UMenuItem::kNoMnemonics, true);
  // Replaces the placeholder range 0..1 given to the base class; needs menu_ and itemValues_ to be
  // set already.
  menuChanged();
}

UMenuValue::UMenuValue(const UMenuValue& other)
    : UIntValue(other), menu_(other.menu_), itemValues_(other.itemValues_) {
  // Copies share one menu, so a tick or an item changed through one value shows in the other. The
  // added reference balances the release in the destructor.
  menu_->addRef();
}

UMenuValue::~UMenuValue() { menu_->release(); }

// Positions give 0..count - 1, so an empty menu yields 0..-1, a range with no values. With ids the
// range is just the smallest and largest found: ids 5, 40 and 12 give 5..40, though most numbers
// between have no item.
void UMenuValue::menuChanged() {
  const int count = menu_->countItems();
  if (!itemValues_) {
    min_ = 0;
    max_ = count - 1;
    return;
  }
  int32_t low = INT32_MAX, high = INT32_MIN;
  for (int i = 0; i < count; ++i) {
    const int32_t id = menu_->itemAtIndex(i)->getItemTag();
    if (id < low) low = id;
    if (id > high) high = id;
  }
  if (count == 0) low = high = 0;
  min_ = low;
  max_ = high;
}

int32_t UMenuValue::clamp(int32_t value) const {
  // Ids can have gaps and need not follow the menu's order, so an id is stored as given, even
  // outside min_..max_. A value without an item is handled later, where itemForValue returns null.
  return itemValues_ ? value : UIntValue::clamp(value);
}

UMenuItem* UMenuValue::itemForValue(int32_t value) const {
  return itemValues_ ? menu_->findItemByTag(value) : menu_->itemAtIndex(value);
}

int32_t UMenuValue::valueOfItem(const UMenuItem* item) const {
  return itemValues_ ? item->getItemTag() : menu_->indexOfItem(item);
}

void UMenuValue::getText(CmTextBase& text) {
  UMenuItem* item = itemForValue(value_);
  // Covers both real separator items and plain items whose title is the separator text; a missing
  // item is tested first because the other tests dereference it.
  if (!item || item->isSeparator() || isSeparatorText(item->title().text()))
    text.assign(kNoItemText);
  else
    text.assign(item->title());
}

// Moves through the menu's flat order, not through numbers: with ids 10, 30, 20, an increment from
// 30 selects 20. Separators are passed over, and at either end the value stays put instead of
// wrapping. A value that matches no item has no starting point, so nothing happens.
void UMenuValue::step(int direction) {
  UMenuItem* current = itemForValue(value_);
  if (!current) return;
  const int count = menu_->countItems();
  for (int i = menu_->indexOfItem(current) + direction; i >= 0 && i < count; i += direction) {
    UMenuItem* item = menu_->itemAtIndex(i);
    if (item->isSeparator() || isSeparatorText(item->title().text())) continue;
    // Converts the item back to an id or a position, whichever this value stores, before setting
    // it with notification.
    setValueUpdating(valueOfItem(item), true);
    return;
  }
}

void UMenuValue::decrement() { step(-1); }
void UMenuValue::increment() { step(1); }

// ---- value menus

UMenu* buildValueMenu(UValue* value, CmObject* target, bool menubreak, bool noTick) {
  auto* menu = new UMenu("", UMenuItem::kNoMnemonics | (menubreak ? UMenuValue::kMenuBreak : 0));
  // Without a value the caller still gets an empty menu to release, not null.
  if (!value) return menu;
  // Taken before the walk, because during it the value equals whichever entry is being visited and
  // the comparison below would match them all.
  const int32_t current = value->getValue();
  forEachValueText(*value, [&](int32_t v, const char* text) {
    UCommandMenuItem* item = menu->appendItem(text, v, target, nullptr, 0);
    if (!noTick && v == current) item->setChecked(true);
  });
  return menu;
}

int showValueMenu(const UPoint& screenPoint, UValue* value, bool menubreak, bool noTick) {
  if (!value) return -1;
  // Keeps the value alive until endMenuUpdate at the end, even if handling the choice drops the
  // last other reference.
  CmHold hold(value);
  UMenuValue* menuValue =
      value->isKindOf("UMenuValue") ? static_cast<UMenuValue*>(value) : nullptr;
  UMenu* menu = nullptr;
  int32_t defaultTag = UMenu::kNoDefaultTag;
  if (menuValue) {
    // Runs before the menu is fetched, so an override can prepare its choices first.
    menuValue->beginMenuUpdate();
    menu = menuValue->getMenu();
    // Gives the borrowed menu a reference like the one a newly built menu has, so the single
    // release below suits both branches.
    menu->addRef();
    if (!noTick) tickCurrent(*menuValue);
    if (menuValue->hasItemValues()) defaultTag = menuValue->getValue();
  } else {
    menu = buildValueMenu(value, nullptr, menubreak, noTick);
  }
  UMenuItem* chosen = nullptr;
  const int position = menu->trackPopup(screenPoint, -1, nullptr, defaultTag, &chosen);
  int answer = -1;
  // A dismissed menu leaves the answer at -1 and the value untouched.
  if (position >= 0 && chosen) {
    if (menuValue && menuValue->hasItemValues()) {
      answer = chosen->getItemTag();
    } else {
      int32_t low;
      {
        SilentScope silent(*value);
        low = value->getMin();
      }
      // Built menus hold the values from the minimum upward without gaps, so the position is an
      // offset: with a range of 3..7, position 2 answers 5.
      answer = low + position;
    }
    setNotifying(*value, answer);
  }
  menu->release();
  if (menuValue) menuValue->endMenuUpdate();
  return answer;
}

// ---- UOptionMenu

UOptionMenu::UOptionMenu() { setTextAlignment(1); }

UOptionMenu::UOptionMenu(const URect& frame, uint32_t style, UValue* value, const char* name,
                         int32_t extra)
    : UTextDisplay(frame, style, value, name, extra) {
  construct();
}

UOptionMenu::UOptionMenu(const URect& frame, uint32_t style, UMenu* menu, const char* name,
                         int32_t extra, int itemValues)
    : UTextDisplay(frame, style, nullptr, name, extra) {
  // The menu value takes its own reference to the menu, so the caller keeps the one it had. The
  // column flag is set on the menu itself and is therefore seen by others sharing it.
  auto* menuValue = new UMenuValue(menu, itemValues != 0);
  if (style & kMenuBreakStyle) menuValue->getMenu()->setFlag(UMenuValue::kMenuBreak, true);
  bindValue(menuValue);
  menuValue->release();  // the control holds its own
  construct();
  resetBounds();
}

// The pressed state is not copied; a clone starts unpressed through the member's default.
UOptionMenu::UOptionMenu(const UOptionMenu& other)
    : UTextDisplay(other), popupRect_(other.popupRect_) {}

// Called from the constructors once the value is bound. A control without a visible title gets no
// focus setting and no fitting here.
void UOptionMenu::construct() {
  setTextAlignment(1);
  if (getName().isEmpty() || has(kNoTitle)) return;
  setFocusable(true);
  if (!has(kSizeDisplay)) fitToTitle();
}

UMenuValue* UOptionMenu::getMenuValue() const {
  UValue* value = getValue();
  // A proxy stands in for another value, so its source is examined instead. One level is
  // unwrapped, and a proxy without a source ends in null.
  if (value && value->isKindOf("UValueProxy")) value = static_cast<UValueProxy*>(value)->getSource();
  return value && value->isKindOf("UMenuValue") ? static_cast<UMenuValue*>(value) : nullptr;
}

UMenu* UOptionMenu::getMenu() const {
  UMenuValue* menuValue = getMenuValue();
  return menuValue ? menuValue->getMenu() : nullptr;
}

void UOptionMenu::setMenu(UMenu* menu) {
  auto* menuValue = new UMenuValue(menu, false);
  UValue* old = getValue();
  // Target and tag are copied before bindValue replaces the old value, so the control keeps
  // reporting to the same receiver under the same tag.
  if (old) menuValue->setTarget(old->getTargetObject(), old->getTag(), false);
  bindValue(menuValue);
  // Drops the creation reference; the control keeps the value through its own.
  menuValue->release();
}

int32_t UOptionMenu::arrowWidth() const { return has(kLed) ? 7 : 12; }

URect UOptionMenu::arrowRect() const {
  const URect& b = getBounds();
  return URect(b.right, b.top, b.right + arrowWidth(), b.bottom);
}

int32_t UOptionMenu::valueAreaTrail() const {
  if (has(kRolloverStyle) || has(kInvisible) || has(kNoDropDown)) return 0;
  return arrowWidth();
}

// Rollover and invisible controls draw no arrow beside the value, so the value area covers the
// whole frame, in the frame's own coordinates. With kNoDropDown the base bounds stay unshortened.
void UOptionMenu::resetBounds() {
  if (has(kRolloverStyle) || has(kInvisible)) {
    setBounds(URect(0, 0, getFrameRect().getWidth(), getFrameRect().getHeight()));
    return;
  }
  UTextDisplay::resetBounds();
  if (has(kNoDropDown)) return;
  URect b(getBounds());
  b.right -= arrowWidth();
  setBounds(b);
}

void UOptionMenu::fitToTitle() {
  if (getName().isEmpty() || has(kCommandMenu)) return;
  // The width below is a sum that includes the value area, so the bounds have to be current first.
  // They already exclude the arrow, which is why arrowWidth() is added back.
  resetBounds();
  int32_t width = titleWidth() + getBounds().getWidth() + 4 + arrowWidth();
  if (has(kBorder)) width += has(kLed) ? 1 : 2 * scheme().getMetric(5);
  setFittedWidth(width);
}

// A command menu has no current choice to show, so its menu's title is displayed, or the control's
// name when there is no menu.
void UOptionMenu::getDisplayText(CmTextBase& out) const {
  if (!has(kCommandMenu)) {
    UTextDisplay::getDisplayText(out);
    return;
  }
  UMenu* menu = getMenu();
  out.assign(menu ? menu->title() : getName());
}

void UOptionMenu::drawArrow(UDrawPort& port, const URect& rect, int shape) {
  struct Segment {
    int8_t x0, y0, x1, y1;
  };
  // Rows follow the order of the Arrow enum: left, right, up, down. Each row holds three lines as
  // offsets from the centre point, so the glyph keeps its size whatever the rectangle.
  static const Segment kShapes[4][3] = {
      {{-1, 0, -1, -1}, {0, -2, 0, 1}, {1, -3, 1, 2}},
      {{-1, -3, -1, 2}, {0, -2, 0, 1}, {1, -1, 1, 0}},
      {{-3, 1, 2, 1}, {-2, 0, 1, 0}, {-1, -1, 0, -1}},
      {{-2, -1, 3, -1}, {-1, 0, 2, 0}, {0, 1, 1, 1}},
  };
  if (shape < 0 || shape > 3) return;
  // The horizontal centre is moved one to the left. For a rectangle 12 wide and 18 high at 0,0 the
  // centre is 5,9, and the down arrow's first line runs from 3,8 to 8,8.
  const int32_t cx = rect.left + (rect.right - rect.left) / 2 - 1;
  const int32_t cy = rect.top + (rect.bottom - rect.top) / 2;
  for (const Segment& s : kShapes[shape]) {
    port.moveTo(UPoint(cx + s.x0, cy + s.y0));
    port.lineTo(UPoint(cx + s.x1, cy + s.y1));
  }
}

bool UOptionMenu::draw(const URect& updateRect) {
  if (has(kInvisible)) return true;
  UValue* value = getValue();
  // At its minimum such a control shows nothing: a transparent one leaves what lies beneath, an
  // opaque one clears itself to the back brush. drawFrame makes the same test so that no title or
  // arrow remains.
  if (has(kHideFirst) && value->getValue() == value->getMin()) {
    if (has(kTransparent)) return true;
    UDrawPort port(this);
    URect r;
    getSizeRect(r);
    port.setBrush(getBackBrush());
    port.fillRect(r);
    return true;
  }
  if (has(kNoDropDown) && !has(kBorder) && getName().isEmpty()) return true;
  if (has(kRolloverStyle)) {
    // Rollover controls are blank until the mouse is over them, and stay blank while disabled.
    if (!(getFlags() & kRollover) || !value->isEnabled()) return true;
    UDrawPort port(this);
    URect r;
    getSizeRect(r);
    const_cast<UScheme&>(scheme()).drawStandardElement(port, r, 7, nullptr);
    drawText(port, r);
    return true;
  }
  return UTextDisplay::draw(updateRect);
}

bool UOptionMenu::drawFrame(const URect& rect) {
  if (has(kInvisible) || has(kRolloverStyle)) return true;
  if (has(kHideFirst) && getValue()->getValue() == getValue()->getMin()) return true;
  if (has(kNoDropDown) && !has(kBorder) && getName().isEmpty()) return true;
  UTextDisplay::drawFrame(rect);
  // The arrow is left out with kNoDropDown, except when the control is both transparent and
  // bordered.
  if (has(kNoDropDown) && !(has(kTransparent) && has(kBorder))) return true;
  UDrawPort port(this);
  port.prepare();
  const URect area = arrowRect();
  const bool enabled = getValue()->isEnabled();
  UScheme& s = const_cast<UScheme&>(scheme());
  if (has(kLed)) {
    if (!has(kTransparent)) {
      port.setBrush(getBackBrush());
      port.fillRect(area);
    }
    port.setPen(UPen(getTextFont().getColor()));
  } else {
    // pressed_ is set by openPopup for as long as the choices are up, which switches the arrow's
    // element while the menu is open.
    s.drawStandardElement(port, area, pressed_ ? 10 : 9, nullptr);
    if (enabled)
      port.setPen(UPen(UColor(0, 0, 0)));
    else
      port.setPen(s.getPen(21));
  }
  drawArrow(port, area, kArrowDown);
  return true;
}

bool UOptionMenu::onMouseEnter(const UPoint& point) {
  if (!has(kRolloverStyle)) {
    UTextDisplay::onMouseEnter(point);
    return false;
  }
  setRollover(true);
  return true;
}

bool UOptionMenu::onMouseLeave(const UPoint&) {
  if (!has(kRolloverStyle)) return false;
  setRollover(false);
  return true;
}

// Lets a click on the title or arrow, outside the value area, open the choices too. A rollover
// control has no such area of its own and declines.
bool UOptionMenu::onFrameClick(const UPoint&) {
  if (has(kRolloverStyle) || !getValue()->isEnabled()) return false;
  return openPopup();
}

bool UOptionMenu::onMouseDown(const UPoint&) { return openPopup(); }

void UOptionMenu::setChosen(UValue& value, int32_t chosen) { setNotifying(value, chosen); }

void UOptionMenu::popupMenuValue(UMenuValue& menuValue, const UPoint& where) {
  // Comes before getMenu, so an override can refresh or exchange the menu before it is fetched.
  // The matching end call follows the edit.
  menuValue.beginMenuUpdate();
  UMenu* menu = menuValue.getMenu();
  CmHold holdMenu(menu);
  if (has(kRefreshEnabling)) menu->updateEnabling();
  UMenuItem* ticked = nullptr;
  int32_t defaultTag = UMenu::kNoDefaultTag;
  if (!has(kCommandMenu)) {
    // Items may have been added or removed since the last pop-up, so the range is recomputed;
    // otherwise a picked position could be clamped against an old maximum.
    menuValue.menuChanged();
    ticked = tickCurrent(menuValue);
    if (menuValue.hasItemValues()) defaultTag = menuValue.getValue();
  }
  UMenuItem* chosen = nullptr;
  const int position = menu->trackPopup(where, -1, nullptr, defaultTag, &chosen);
  // The menu outlives this pop-up, so the tick is cleared by the item remembered earlier. Doing it
  // after the choice is set would be too late to look it up by value.
  if (ticked) ticked->setChecked(false);
  if (position >= 0 && chosen)
    setChosen(menuValue, menuValue.hasItemValues() ? chosen->getItemTag() : position);
  menuValue.endMenuUpdate();
}

bool UOptionMenu::popupList(const UPoint& where) {
  // A menu value offering its own selector takes precedence over the installed pick list, and the
  // whole job is handed to it.
  if (UMenuValue* menuValue = getMenuValue()) {
    void* object = nullptr;
    if (menuValue->queryInterface(IPopupSelector::kIid, &object) == kResultOk && object) {
      auto* selector = static_cast<IPopupSelector*>(object);
      selector->showPopupSelector(where);
      // Gives back the reference obtained by queryInterface.
      selector->releaseThunk();
      return true;
    }
  }
  UPickListMaker maker = getPickListMaker();
  // False tells openPopup that nothing was shown, so it falls back to a menu.
  if (!maker) return false;
  UValue* value = getValue();
  UMenuValue* menuValue = getMenuValue();
  UPickListRequest request;
  // Width comes from the popup rectangle if it has one, else from the value area, else from the
  // control.
  request.width = popupRect_.getWidth() >= 1 ? popupRect_.getWidth()
                  : getValueWidth() >= 1    ? getValueWidth()
                                            : getWidth();
  request.width += scheme().getMetric(6);
  request.height = popupRect_.getHeight() >= 1 ? popupRect_.getHeight() : 100;
  request.style = 0x8000012;
  request.screenPoint = UPoint(where.x + popupRect_.left, where.y + popupRect_.top);
  const bool byItems = menuValue && menuValue->hasItemValues();
  // Runs parallel to request.rows, so the returned row can be turned back into an item's id.
  std::vector<int32_t> ids;
  if (byItems) {
    UMenu* menu = menuValue->getMenu();
    for (int i = 0; i < menu->countOwnItems(); ++i) {
      UMenuItem* item = menu->getItem(i);
      request.rows.emplace_back(item->title().text() ? item->title().text() : "");
      ids.push_back(item->getItemTag());
      if (item->getItemTag() == value->getValue()) request.selected = i;
    }
  } else {
    forEachValueText(*value, [&](int32_t, const char* text) { request.rows.emplace_back(text); });
    // Rows start at the minimum: with a range of 3..7 and value 5, row 2 is preselected, and a
    // returned row 2 maps back to 5. The subtraction is 64-bit because the range may span more
    // than an int32_t.
    request.selected = int32_t(int64_t(value->getValue()) - value->getMin());
  }
  const int32_t row = maker(request);
  // Cancelling still returns true: the list was shown, and false would make openPopup open a
  // second menu.
  if (row < 0 || row >= int32_t(request.rows.size())) return true;
  setChosen(*value, byItems ? ids[size_t(row)] : int32_t(int64_t(value->getMin()) + row));
  return true;
}

void UOptionMenu::popupNative(const UPoint& where) {
  UValue* value = getValue();
  const bool command = has(kCommandMenu);
  auto* menu = new UMenu("", UMenuItem::kNoMnemonics |
                                 (has(kMenuBreakStyle) ? UMenuValue::kMenuBreak : 0));
  // Read before the walk, while the value still holds its real setting.
  const int32_t current = value->getValue(), low = value->getMin();
  forEachValueText(*value, [&](int32_t v, const char* text) {
    // Value items are tagged with their value plus one, while command items share tag 0 and are
    // identified by position. With a range of 3..7 and current value 5, the tags run 4..8 and the
    // default tag is 6; choosing tag 7 sets 6.
    UCommandMenuItem* item =
        menu->appendItem(text, command ? 0 : int32_t(int64_t(v) + 1), nullptr, nullptr, 0);
    if (!command && v == current) item->setChecked(true);
  });
  UMenuItem* chosen = nullptr;
  const int position = menu->trackPopup(where, -1, nullptr, current + 1, &chosen);
  if (position >= 0 && chosen) {
    // The item's tag is its value + 1 (the range was read with the value silent).
    const int64_t picked = command ? int64_t(low) + position : int64_t(chosen->getItemTag()) - 1;
    value->beginEdit();
    // A command must be reported even when it equals the value already stored, so that choosing it
    // twice runs it twice. An ordinary choice that changes nothing sends no update.
    if (command || picked != current) value->setValueUpdating(int32_t(picked), true);
    value->endEdit();
  }
  menu->release();
}

bool UOptionMenu::openPopup() {
  UValue* value = getValue();
  if (!value->isEnabled()) return false;
  UWindow* window = getWindow();
  // Handling a choice can close the window or remove this control; the holds keep both valid for
  // the code after the pop-up.
  CmHold holdSelf(this);
  CmHold holdWindow(window);
  UPoint where(0, getBounds().bottom);
  where.x = getBounds().left;
  localToScreen(where);
  // Set before the frame is invalidated, so the repaint shows the pressed arrow while the menu is
  // open.
  pressed_ = true;
  if (!has(kTransparent) && !(has(kNoDropDown) && !has(kRolloverStyle))) {
    invalidateFrame();
    if (window) window->update(window->getBounds());
  }
  UMenuValue* menuValue = getMenuValue();
  const bool select = has(kPopupSelect);
  // A menu value shows its own menu unless kPopupSelect is set without kCommandMenu or
  // kRefreshEnabling; those two need the real menu's items.
  if (menuValue && !(select && !has(kCommandMenu) && !has(kRefreshEnabling))) {
    popupMenuValue(*menuValue, where);
  } else if (!(select && popupList(where))) {
    // Until a pick list is installed, "popupselect" shows the native menu too.
    if (menuValue)
      popupMenuValue(*menuValue, where);
    else
      popupNative(where);
  }
  pressed_ = false;
  UPoint mouse;
  getMousePosition(mouse);
  // A rollover control the mouse has left during the pop-up is not repainted from here.
  if (!has(kRolloverStyle) || hitTest(mouse)) invalidateFrame();
  return true;
}

bool UOptionMenu::onKeyDown(const UKeyCode& key) {
  UValue* value = getValue();
  if (has(kCommandMenu) || !value->isEnabled() || key.modifiers != 0) return false;
  const int32_t v = value->getValue();
  // 64 bits wide so that adding or subtracting one cannot overflow. The single-step cases also
  // stop at the range's ends.
  int64_t next;
  switch (key.keyCode) {
    case 9: next = value->getMax(); break;
    case 10: next = value->getMin(); break;
    case 12: case 15: case 37: next = v > value->getMin() ? int64_t(v) - 1 : v; break;
    case 14: case 16: case 35: next = v < value->getMax() ? int64_t(v) + 1 : v; break;
    default: return false;
  }
  if (next != v) value->setValueUpdating(int32_t(next), true);
  return true;
}

int UOptionMenu::notify(FMessage& message) {
  if (!message.isName("Wheel")) return UTextDisplay::notify(message);
  UValue* value = getValue();
  // Axis 2, a disabled value and command menus consume the wheel message without changing
  // anything.
  if (message.getInt64("Axis") == 2 || !value->isEnabled() || has(kCommandMenu)) return 1;
  CmHold holdSelf(this);
  CmHold holdWindow(getWindow());
  // A positive distance decrements an ordinary value and increments a reversed one.
  int64_t direction = -message.getInt64("Distance");
  if (value->getStyle() == UValue::kReversed) direction = -direction;
  if (direction == 0) return 1;
  // A second step is taken when the first lands on an entry whose text is the separator text, so a
  // single separator is hopped over. UMenuValue already skips separators in step and ends after
  // one round.
  for (int steps = 0; steps < 2; ++steps) {
    if (direction < 0)
      value->decrement();
    else
      value->increment();
    CmText text;
    value->getText(text);
    if (!isSeparatorText(text.text())) break;
  }
  return 1;
}

// ---- registration

namespace {

UView* makeOptionMenu(const UIViewMaking& m) {
  auto* menu = new UOptionMenu(m.rect, uint32_t(m.style), m.value, m.title, m.number);
  // The view description has no field of its own for the popup rectangle; its spacing rectangle
  // carries it.
  menu->setPopupRect(m.spacing);
  return menu;
}

FUnknown* createMenuValue() { return (new UMenuValue())->getInterface(); }

// The menu value's host class id.
const FUID kMenuValueClass(0x3E6A91C4, 0x5B2D4F87, 0x9C10A4E3, 0x7D58B216);

}  // namespace

namespace {
// Adapts showValueMenu to the switches' callback, dropping the answer because the value has
// already been set.
void showSwitchMenu(UValue* value, const UPoint& screen, bool menuBreak, bool noTick) {
  showValueMenu(screen, value, menuBreak, noTick);
}
}  // namespace

void registerOptionMenuCreator() {
  registerViewCreator("UOptionMenu", &makeOptionMenu);
  setSwitchValueMenu(&showSwitchMenu);
}

void registerMenuValueHostClass() { registerClass(kMenuValueClass, &createMenuValue); }
