/*
 * Keeps a list of short texts and shows it as a native popup menu, with submenus that are further
 * objects of the same class. A leading marker in a stored text decides how the entry appears, so
 * texts, check bytes and the current index are all addressed by raw position. A press runs the
 * whole cycle in one call: mouseDown opens the edit, and focusTaken builds the menu, waits for the
 * choice, sets the value, tells the listener and ends the edit. Building and decoding number the
 * entries by the same walk, so the two must change together.
 */
#include "editor/toolkit/KgOptionMenu.h"

#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgFrame.h"
#include "plugin/ModalSection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
UINT trackWithSystem(HMENU menu, HWND owner, int x, int y, UINT flags) {
  // TPM_RETURNCMD makes the call return the chosen entry's id, or 0 when the menu is dismissed,
  // which focusTaken relies on.
  return static_cast<UINT>(TrackPopupMenu(menu, flags | TPM_RETURNCMD, x, y, 0, owner, nullptr));
}

KgMenuTracker menuTracker = trackWithSystem;

bool isSeparator(const char* t) { return std::strcmp(t, "-") == 0; }
// Compares two characters only, so a marker passed here must be exactly two long.
bool startsWith(const char* t, const char* p) { return std::strncmp(t, p, 2) == 0; }
bool isTitle(const char* t) { return startsWith(t, "-T"); }
bool isSubmenu(const char* t) { return startsWith(t, "-M"); }

// out must hold kTextSize bytes. strncpy leaves a text that fills the buffer unterminated, hence
// the explicit last zero; null becomes an empty text.
void copyText(char* out, const char* text) {
  std::strncpy(out, text ? text : "", KgOptionMenu::kTextSize - 1);
  out[KgOptionMenu::kTextSize - 1] = 0;
}
}  // namespace

// Applies to every menu in the module. Returns the previous tracker so that a caller can put it
// back; null restores the system's.
KgMenuTracker kgSetMenuTracker(KgMenuTracker tracker) {
  KgMenuTracker old = menuTracker;
  menuTracker = tracker ? tracker : trackWithSystem;
  return old;
}

KgOptionMenu::KgOptionMenu(const ViewRect& size, KgControlListener* listener, int32_t tag, KgBitmap* background,
                           KgBitmap* focusBitmap, int32_t style)
    : KgParamDisplay(size, background, style), focusBitmap_(focusBitmap) {
  listener_ = listener;
  tag_ = tag;
  if (focusBitmap_) focusBitmap_->retain();
}

KgOptionMenu::~KgOptionMenu() {
  removeAllEntries();
  if (focusBitmap_) focusBitmap_->release();
}

bool KgOptionMenu::isTypeOf(const char* name) const {
  return std::strcmp(name, "KgOptionMenu") == 0 || KgParamDisplay::isTypeOf(name);
}

// The one-based number becomes part of the stored text: with prefixWidth_ 3, position 4 and "Saw"
// give "05 Saw". Later inserts don't renumber it, and setEntry stores its text without one.
void KgOptionMenu::formatEntry(char* out, const char* text, int32_t position, bool submenu) const {
  static const char* const kPlain[] = {"%1d %s", "%02d %s", "%03d %s"};
  static const char* const kSub[] = {"-M%1d %s", "-M%02d %s", "-M%03d %s"};
  if (prefixWidth_ >= 2 && prefixWidth_ <= 4) {
    const char* format = (submenu ? kSub : kPlain)[prefixWidth_ - 2];
    std::snprintf(out, kTextSize, format, position + 1, text ? text : "");
    return;
  }
  if (submenu) {
    std::snprintf(out, kTextSize, "-M%s", text ? text : "");
    return;
  }
  copyText(out, text);
}

// A negative index appends, and one past the end is clamped to the end. Null text gives an empty
// entry.
bool KgOptionMenu::addEntry(const char* text, int32_t index) {
  if (entryCount() >= kMaxEntries) return false;
  const int32_t count = entryCount();
  const int32_t position = index < 0 ? count : std::min(index, count);
  std::unique_ptr<char[]> buffer(new char[kTextSize]());
  if (text) formatEntry(buffer.get(), text, position, false);
  texts_.insert(texts_.begin() + position, std::move(buffer));
  checks_.push_back(0);  // check bytes stay where they are
  // Keeps the same text current when the new one goes in at or before it: with 2 current, an
  // insert at 1 makes it 3. The first entry of an empty menu becomes current.
  if (index >= 0 && current_ >= index) ++current_;
  if (current_ == -1) current_ = 0;
  return true;
}

// Holds its own reference to the submenu until removeAllEntries. Nothing links text and submenu
// but order: the nth "-M" text belongs to the nth item of submenus_.
bool KgOptionMenu::addSubmenu(KgOptionMenu* submenu, const char* text) {
  if (entryCount() >= kMaxEntries || !submenu || !text) return false;
  std::unique_ptr<char[]> buffer(new char[kTextSize]());
  formatEntry(buffer.get(), text, entryCount(), true);
  texts_.push_back(std::move(buffer));
  checks_.push_back(0);
  submenus_.push_back(submenu);
  submenu->retain();
  if (current_ == -1) current_ = 0;
  return true;
}

// Without countSeparators the result skips separators and titles: for "A", "-", "B" with "B"
// current it is 1, otherwise 2. A text buffer must hold kTextSize bytes and gets the stored text,
// marker and number included.
int32_t KgOptionMenu::current(char* text, bool countSeparators) const {
  if (!inRange(current_)) return -1;
  if (text) copyText(text, texts_[current_].get());
  if (countSeparators) return current_;
  int32_t n = 0;
  for (int32_t i = 0; i < current_; ++i)
    if (!isSeparator(texts_[i].get()) && !isTitle(texts_[i].get())) ++n;
  return n;
}

bool KgOptionMenu::setCurrent(int32_t index, bool countSeparators) {
  if (!inRange(index)) return false;
  if (countSeparators) {
    if (isSeparator(texts_[index].get())) return false;
  } else {
    // Turns an index that skips separators and titles into a raw one, the reverse of current(): in
    // "A", "-", "B", index 1 finds position 2.
    int32_t found = -1;
    for (int32_t i = 0, n = 0; i < entryCount(); ++i) {
      if (isSeparator(texts_[i].get()) || isTitle(texts_[i].get())) continue;
      if (n++ == index) {
        found = i;
        break;
      }
    }
    if (found < 0) return false;
    index = found;
  }
  current_ = index;
  if (style_ & kMultipleCheck) checks_[index] = !checks_[index];
  setDirty(true);
  return true;
}

bool KgOptionMenu::entry(int32_t index, char* text) const {
  if (!inRange(index)) return false;
  if (text) copyText(text, texts_[index].get());
  return true;
}

bool KgOptionMenu::setEntry(int32_t index, const char* text) {
  if (!inRange(index)) return false;
  copyText(texts_[index].get(), text);
  return true;
}

bool KgOptionMenu::removeEntry(int32_t index) {
  if (!inRange(index)) return false;
  texts_.erase(texts_.begin() + index);
  checks_.erase(checks_.begin() + index);
  if (current_ >= index) --current_;
  if (texts_.empty()) current_ = -1;
  return true;
}

bool KgOptionMenu::removeAllEntries() {
  texts_.clear();
  checks_.clear();
  for (KgOptionMenu* m : submenus_) m->release();
  submenus_.clear();
  current_ = -1;
  return true;
}

KgOptionMenu* KgOptionMenu::submenuAt(int32_t index) const {
  if (!inRange(index) || !isSubmenu(texts_[index].get())) return nullptr;
  size_t k = 0;
  for (int32_t i = 0; i < index; ++i)
    if (isSubmenu(texts_[i].get())) ++k;
  return k < submenus_.size() ? submenus_[k] : nullptr;
}

// Matches the whole stored text, so a marker or number prefix must be part of what is asked for.
int32_t KgOptionMenu::indexOf(const char* text) const {
  if (!text) return -1;
  for (int32_t i = 0; i < entryCount(); ++i)
    if (std::strcmp(texts_[i].get(), text) == 0) return i;
  return -1;
}

bool KgOptionMenu::checkEntry(int32_t index, bool state) {
  if (!inRange(index)) return false;
  checks_[index] = state;
  return true;
}

bool KgOptionMenu::checkEntryAlone(int32_t index) {
  if (!inRange(index)) return false;
  std::fill(checks_.begin(), checks_.end(), 0);
  checks_[index] = 1;
  return true;
}

bool KgOptionMenu::isChecked(int32_t index) const { return inRange(index) && checks_[index] != 0; }

void KgOptionMenu::setValue(float value) {
  const int32_t index = static_cast<int32_t>(value);
  if (!inRange(index)) return;
  current_ = index;
  if (style_ & kMultipleCheck) checks_[index] = !checks_[index];
  value_ = value;
  setDirty(true);
}

void KgOptionMenu::draw(KgDrawContext* context) {
  KgBitmap* back = focusBitmap_ && frame_ && frame_->focusView() == this ? focusBitmap_ : background_;
  const char* text = nullptr;
  if (inRange(current_)) {
    // Skips the number that formatEntry wrote: "05 Saw" with width 3 shows "Saw".
    const char* t = texts_[current_].get();
    text = static_cast<int32_t>(std::strlen(t)) >= prefixWidth_ ? t + prefixWidth_ : "";
  }
  drawText(context, text, back);
}

int32_t KgOptionMenu::mouseDown(ViewPoint, MouseButtons buttons) {
  buttonsAtPress_ = buttons;
  if (!(buttons & (kgmouse::left | kgmouse::right | 0x80))) return kMouseNotHandled;
  beginEdit();
  if (focusBitmap_) invalidate();
  focusTaken();
  return kMouseHandled;
}

// The caller owns the returned menu; attached submenus are destroyed with it.
HMENU KgOptionMenu::build(int32_t& counter) const {
  HMENU menu = CreatePopupMenu();
  if (!menu) return nullptr;
  const int32_t start = counter;
  // Reserves this menu's whole block of numbers before any submenu takes its own. A root of 3
  // entries uses ids 1 to 3, and its first submenu of 2 uses 4 and 5.
  counter += entryCount();
  size_t nextSubmenu = 0;
  const bool columns = entriesPerColumn_ > 0 && entryCount() < 160;
  int32_t appended = 0;
  for (int32_t k = 0; k < entryCount(); ++k) {
    const char* t = texts_[k].get();
    const UINT_PTR id = static_cast<UINT_PTR>(start + k + 1);  // 0 means nothing chosen
    if (isSeparator(t)) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
      ++appended;
      continue;
    }
    UINT flags = MF_STRING;
    // Counts entries really appended, so a skipped submenu doesn't shift the column breaks.
    if (columns && appended > 0 && appended % entriesPerColumn_ == 0) flags |= MF_MENUBARBREAK;
    if (isSubmenu(t)) {
      HMENU sub = nextSubmenu < submenus_.size() ? submenus_[nextSubmenu++]->build(counter) : nullptr;
      if (!sub) continue;  // its number stays reserved
      AppendMenuA(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), t + 2);
    } else if (startsWith(t, "-G")) {
      AppendMenuA(menu, flags | MF_GRAYED, id, t + 2);
    } else if (isTitle(t)) {
      AppendMenuA(menu, flags | MF_DISABLED, id, t + 2);
    } else {
      const bool checked = (style_ & kMultipleCheck) ? checks_[k] != 0 : (style_ & kCheckCurrent) && k == current_;
      AppendMenuA(menu, flags | (checked ? MF_CHECKED : 0), id, t);
    }
    ++appended;
  }
  return menu;
}

// Repeats build's numbering without the added 1, so counter must start at 0 here too. In a root of
// 3 with a submenu of 2, id 5 is command 4: outside 0 to 2, it falls in the submenu's 3 to 4,
// giving index 1.
bool KgOptionMenu::findCommand(int32_t& counter, int32_t command, KgOptionMenu*& owner, int32_t& index) {
  const int32_t start = counter;
  counter += entryCount();
  if (command >= start && command < start + entryCount()) {
    owner = this;
    index = command - start;
    return true;
  }
  size_t nextSubmenu = 0;
  for (int32_t k = 0; k < entryCount() && nextSubmenu < submenus_.size(); ++k)
    if (isSubmenu(texts_[k].get()) && submenus_[nextSubmenu++]->findCommand(counter, command, owner, index))
      return true;
  return false;
}

// Screen coordinates: the window's corner, plus the offset of each ancestor that answers as a
// container, plus this view's own. Window at (100, 50), container at (10, 20), view left 5 and
// bottom 40 give (115, 110).
ViewPoint KgOptionMenu::popupPosition() const {
  RECT r{};
  if (frame_ && frame_->window()) GetWindowRect(frame_->window(), &r);
  ViewPoint p(r.left, r.top);
  for (KgView* up = parent_; up; up = up->parentView()) {
    if (up->notify(nullptr, kMsgCheckIfViewContainer) != 1) continue;
    p.x += up->size().left;
    p.y += up->size().top;
  }
  p.x += size_.left;
  p.y += (style_ & kPopupAtTop) ? size_.top : size_.bottom;
  return p;
}

void KgOptionMenu::focusTaken() {
  if (!frame_) return;
  lastCommand_ = -1;
  lastChosen_ = nullptr;
  const ViewPoint at = popupPosition();
  int32_t counter = 0;
  popup_ = build(counter);
  UINT chosen = 0;
  if (popup_) {
    const UINT follow = buttonsAtPress_ & kgmouse::right ? TPM_RIGHTBUTTON : TPM_LEFTBUTTON;
    {
      // Tracking runs its own message loop, so other calls can reach this object before it
      // returns; focusLost clears popup_, which is why it is tested again. The section ends before
      // the choice is reported.
      const ModalSection modal;
      chosen = menuTracker(popup_, frame_->window(), at.x, at.y, TPM_LEFTALIGN | follow);
    }
    // Destroying the root destroys its submenus with it.
    if (popup_) DestroyMenu(popup_);
    popup_ = nullptr;
  }
  if (focusBitmap_) setDirty(true);
  if (chosen > 0 && chosen < 0x10000) {
    lastCommand_ = static_cast<int32_t>(chosen) - 1;
    KgOptionMenu* owner = nullptr;
    int32_t index = -1;
    int32_t walk = 0;
    if (findCommand(walk, lastCommand_, owner, index)) {
      lastChosen_ = owner;
      // The owner may be a submenu: its value changes, not this menu's, while this menu's listener
      // is told and receives the owner.
      owner->setValue(static_cast<float>(index));
      if (listener_) listener_->valueChanged(owner);
    }
  }
  frame_->setFocusView(nullptr);
  endEdit();
}

void KgOptionMenu::focusLost() {
  popup_ = nullptr;
  // Offers the message up the parents until one answers 1 or the frame has been asked.
  for (KgView* up = parent_ ? parent_ : frame_; up; up = up->parentView()) {
    if (up->notify(this, kMsgLooseFocus) == 1) break;
    if (up == frame_) break;
  }
}
