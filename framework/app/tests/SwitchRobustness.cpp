// Robustness cases of the switches, text switches, transparent buttons, check boxes and radio
// groups: made from random kinds and option bits, strips of any size and frame count (random
// alpha), ranges with minimum = maximum, long titles, lists and bitmap collections of 0–16
// entries; driven by scripted mouse holds, Return, Space, the wheel and rollover. Each drawn
// bitmap part must lie inside its bitmap and every value must stay a number inside its range.
#include <windows.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/app/RadioGroupControl.h"
#include "framework/app/Registration.h"
#include "framework/app/Switch.h"
#include "framework/app/TextSwitch.h"
#include "framework/controls/CheckBox.h"
#include "framework/controls/RadioGroup.h"
#include "framework/controls/tests/FixedAdvanceDevice.h"
#include "framework/controls/tests/RobustnessRun.h"
#include "framework/controls/tests/TurnClock.h"
#include "framework/io/Message.h"
#include "framework/skin/DIBitmap.h"
#include "framework/views/BitmapCollection.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/ValueKinds.h"

namespace switch_robustness {

using robustness_support::checkRobustValue;
using robustness_support::robustnessFailure;
using Random = std::mt19937;

// Both ends are included, and low must not be above high, as the standard distribution requires.
int pick(Random& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
// Draws 0 to 99, so 0 percent never succeeds and 100 percent always does.
bool chance(Random& random, int percent) { return pick(random, 0, 99) < percent; }

// Every bitmap part drawn must lie inside its bitmap.
class CheckingDevice : public controls_test_support::FixedAdvanceDevice {
 public:
  // Counts parts that reach past the bitmap instead of failing at once; drive reports the total
  // after its last step. An empty source rectangle draws no pixels and is let through.
  void drawBitmap(UBitmap* bitmap, const URect& src, const URect&, int) override {
    URect whole;
    bitmap->getRect(whole);
    if (!whole.containsRect(src) && !src.isEmpty()) ++outside;
  }
  void drawBitmapAt(UBitmap*, const UPoint&, int) override {}
  int outside = 0;
};

// The shared window and clock for all cases. The classes are registered first, the controller gets
// the fake clock before the window exists, and the scheme is made current before the panel opens.
struct Stand {
  Stand() {
    registerFrameworkApp();
    // Each read of the clock moves it on, so a loop that waits for time to pass ends without real
    // waiting.
    clock.advancePerRead = 1;  // every wait ends
    clock.ticks = GetTickCount() + 1000000;  // double-click waits end at once
    controller = window_test_support::makeController();
    controller->setSystem(&clock);
    scheme = new UScheme;
    UScheme::setCurrent(scheme);
    panel = new UPanel(URect(100, 100, 500, 400), UWindow::kCaption, "robustness");
    panel->open();
  }
  controls_test_support::TurnClock clock;
  std::unique_ptr<UController> controller;
  UScheme* scheme;
  UPanel* panel;
};

// Made once; the process ends with it.
Stand& stand() {
  // Built at the first call and not during static initialisation, when the case objects at the end
  // of the file are constructed.
  static Stand* made = new Stand;
  return *made;
}

// Returns a value with one reference for the caller. The start value is drawn from -8 to 20 while
// ranges lie between -5 and 17, so values below the minimum and above the maximum are both tried.
// A range such as 3 to 3 comes from the 25 percent branch or from a drawn width of 0.
UValue* randomValue(Random& random) {
  int32_t low = pick(random, -5, 5);
  int32_t high = chance(random, 25) ? low : low + pick(random, 0, 12);
  UValue* value = chance(random, 20) ? new UValue : static_cast<UValue*>(new UIntValue(low, high));
  value->setValue(pick(random, -8, 20));
  value->setImmediate(chance(random, 70));
  value->setEditBracketed(chance(random, 20));
  value->setEnabled(chance(random, 90));
  return value;
}

// A 32-bit strip of any size with random alpha (one reference for the caller), or null.
UBitmap* randomStrip(Random& random) {
  // Null stands for a control without a bitmap, so callers must test the result before they
  // release it.
  if (chance(random, 15)) return nullptr;
  auto* strip = new UDIBitmap(UPoint(pick(random, 1, 40), pick(random, 1, 130)), 32, nullptr);
  for (int32_t y = 0; y < strip->getHeight(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(strip->rowAt(y));
    for (int32_t x = 0; x < strip->getWidth(); ++x) row[x] = chance(random, 30) ? 0u : 0xFF404040u;
  }
  strip->pixelsChanged();
  return strip;
}

std::string randomTitle(Random& random) {
  // Usually 0 to 12 characters; in about one case of five the limit is 600, which makes text far
  // wider than the control. The characters are printable ASCII, 32 to 126.
  std::string title(size_t(pick(random, 0, chance(random, 20) ? 600 : 12)), 'x');
  for (char& c : title) c = char(pick(random, 32, 126));
  return title;
}

int32_t randomStyle(Random& random) {
  // The switch tests list kinds 0 to 9, so 10 and 11 try numbers past that list. Each of the ten
  // bits from 0x100 to 0x20000 is then added with a chance of 20 percent, in combinations nobody
  // would pick by hand.
  int32_t style = pick(random, 0, 11);
  for (int32_t bit = 0x100; bit <= 0x20000; bit <<= 1)
    if (chance(random, 20)) style |= bit;
  return style;
}

// Runs 1 to 8 random actions on a placed view. After each one it draws the view and checks the
// value, so a bad state is noticed at the step that caused it. The value may be null; the view
// must already be in the panel, since screen positions are needed.
void drive(Random& random, UView* view, UValue* value, const char* what, int iteration) {
  Stand& s = stand();
  auto* device = new CheckingDevice;
  view->setDrawDevice(device);
  for (int step = 0, steps = pick(random, 1, 8); step < steps; ++step) {
    // Taken before the action, so after a resize the draw below still gets the earlier area; the
    // next step picks up the new size.
    URect all(0, 0, view->getWidth(), view->getHeight());
    switch (pick(random, 0, 6)) {
      // Two of the seven draws lead here, which makes mouse presses twice as likely as any other
      // action.
      case 0:
      case 1: {
        const UPoint at(pick(random, -5, view->getWidth() + 5), pick(random, -5, view->getHeight() + 5));
        UPoint p(at);
        s.clock.cursor = view->localToScreen(p);
        s.clock.buttons = 1;
        s.clock.modifiers = pick(random, 0, 7);
        const uint32_t start = s.clock.ticks, until = uint32_t(pick(random, 0, 900));
        const bool wander = chance(random, 40);
        Stand* stand = &s;
        // onMouseDown does not return while the button is held, so the release has to come from
        // this callback, which runs on each turn of the holding loop. The unsigned difference
        // stays right even if the tick count wraps. While wandering, the cursor jumps at multiples
        // of 7: at t = 105 it goes to x = 8 - 20 = -12 and y = 52 - 10 = 42.
        s.clock.onTurn = [stand, start, until, wander, view](window_test_support::FakeSystem&) {
          const uint32_t t = stand->clock.ticks - start;
          if (wander && t % 7 == 0) {
            UPoint q(int32_t(t % 97) - 20, int32_t(t % 53) - 10);
            stand->clock.cursor = view->localToScreen(q);
          }
          if (t >= until) stand->clock.buttons = 0;
        };
        view->onMouseDown(at);
        // The callback refers to this view, so it must not remain once the press is over. The
        // button and modifiers are reset too, so later steps start with nothing held.
        s.clock.onTurn = nullptr;
        s.clock.buttons = 0;
        s.clock.modifiers = 0;
        break;
      }
      case 2:
        view->onKeyDown(chance(random, 50) ? UKeyCode(0, 4, 0) : UKeyCode(' ', 7, 0));
        break;
      case 3: {
        FMessage wheel("Wheel");
        wheel.setInt64("Distance", pick(random, -3, 3));
        wheel.setInt64("Axis", pick(random, 1, 2));
        view->notify(wheel);
        break;
      }
      case 4:
        if (chance(random, 50))
          view->onMouseEnter(UPoint(1, 1));
        else
          view->onMouseLeave(UPoint(-1, -1));
        break;
      case 5:
        if (value) value->setValue(pick(random, -8, 20));
        break;
      default: {
        // A skin may size a control bigger or smaller than its strip.
        const URect& frame = view->getFrameRect();
        // The top left corner stays and the size is drawn from 0 to 120, so the view can vanish or
        // outgrow its strip. The next draw must still take its source from inside the bitmap.
        view->setFrameRect(URect(frame.left, frame.top, frame.left + pick(random, 0, 120),
                                 frame.top + pick(random, 0, 120)), false);
        break;
      }
    }
    view->draw(all);
    if (value) checkRobustValue(value, what, iteration);
  }
  if (device->outside) robustnessFailure("iteration %d, %s: %d bitmap parts outside", iteration, what, device->outside);
  // The view lets go of the device before the last reference is dropped; until then the count
  // could still be read.
  view->setDrawDevice(nullptr);
  device->release();
}

void place(UView* view) { stand().panel->addSubView(view); }

void discard(UView* view) {
  stand().panel->removeSubView(view);
}

// Builds one of seven switch classes from the same random parts. The test keeps its own references
// to value, strip and icon and gives them up after the view is discarded, so the view does not
// outlive them by accident.
void switches(Random& random, int iteration) {
  UValue* value = randomValue(random);
  UBitmap* strip = randomStrip(random);
  UBitmap* icon = chance(random, 50) ? randomStrip(random) : nullptr;
  const int32_t style = randomStyle(random);
  const URect rect(pick(random, 0, 50), pick(random, 0, 50), pick(random, 0, 200), pick(random, 0, 80));
  const std::string title = randomTitle(random);
  USwitchBase* made = nullptr;
  UValue* blink = nullptr;
  switch (pick(random, 0, 6)) {
    case 0: made = new USwitch(rect, value, strip, style); break;
    case 1: made = new UIconSwitch(rect, strip, icon, style, value); break;
    case 2:
      blink = randomValue(random);
      made = new UBlinkSwitch(rect, strip, value, blink);
      break;
    case 3: made = new UCustomSwitch(rect, value, nullptr, style, strip); break;
    case 4: made = new UTextSwitch(rect, strip, title.c_str(), style, value); break;
    case 5: made = new UStateTextSwitch(rect, strip, title.c_str(), "on", style, value); break;
    default: made = new UTransparentButton(rect, value, icon, style, title.c_str()); break;
  }
  place(made);
  if (chance(random, 20)) made->fitToSubViews(0, 0);
  drive(random, made, value, made->getClassName(), iteration);
  if (blink) {
    // Changes the blink value and sends an idle message, so the switch has a chance to react to
    // the new state before the value goes away.
    blink->setValue(pick(random, 0, 1));
    FMessage idle("Idle");
    made->notify(idle);
    blink->release();  // the switch hears its destruction
  }
  discard(made);
  if (strip) strip->release();
  if (icon) icon->release();
  value->release();
}

void checkBoxes(Random& random, int iteration) {
  UValue* value = randomValue(random);
  UBitmap* strip = randomStrip(random);
  const URect rect(pick(random, 0, 50), pick(random, 0, 50), pick(random, 0, 200), pick(random, 0, 60));
  const std::string title = randomTitle(random);
  UCheckBoxBase* made = nullptr;
  switch (pick(random, 0, 4)) {
    case 0: made = new UCheckBox(rect, value, title.c_str()); break;
    case 1: made = new URadioButton(rect, value, title.c_str()); break;
    case 2: made = new UCrossCheckBox(rect, value, title.c_str()); break;
    case 3: made = new UBitmapCheckBox(rect, value, title.c_str(), strip); break;
    default: made = new UBitmapRadioButton(rect, value, title.c_str(), strip); break;
  }
  // Adds kPush to the flags the constructor chose and keeps the others. The cast is needed because
  // the bitwise operation yields an int.
  made->setCheckFlags(uint16_t(made->getCheckFlags() | (chance(random, 30) ? UCheckBoxBase::kPush : 0)));
  place(made);
  drive(random, made, value, "check box", iteration);
  discard(made);
  if (strip) strip->release();
  value->release();
}

void radioGroups(Random& random, int iteration) {
  // The number of entries and the number of bitmaps are drawn separately, and null strips are
  // skipped, so the collection may be shorter or longer than the list.
  const int entries = pick(random, 0, 16);
  auto* list = new UStringListValue;
  for (int i = 0; i < entries; ++i) list->addString(randomTitle(random).c_str());
  list->setImmediate(chance(random, 70));
  UBitmapCollection* collection = nullptr;
  if (chance(random, 50)) {
    collection = new UBitmapCollection;
    for (int i = 0, n = pick(random, 0, 16); i < n; ++i)
      if (UBitmap* strip = randomStrip(random)) {
        collection->add(strip);
        strip->release();
      }
  }
  const URect rect(pick(random, 0, 50), pick(random, 0, 50), pick(random, 0, 300), pick(random, 0, 300));
  auto* control = new URadioGroupControl(rect, int16_t(chance(random, 50) ? 0x200 : 0x100), list, collection);
  place(control);
  for (int step = 0, steps = pick(random, 1, 6); step < steps; ++step) {
    // Reaches two below and two above the entry positions, so selections that match no member are
    // tried as well.
    if (chance(random, 50)) list->setValueUpdating(pick(random, -2, entries + 2), true);
    // An empty list has no members, and picking from 0 to -1 would break the rule of pick.
    if (control->getSubViewCount() > 0) {
      UView* member = control->getSubView(pick(random, 0, control->getSubViewCount() - 1));
      drive(random, member, static_cast<UControl*>(member)->getValue(), "radio member", iteration);
    }
    checkRobustValue(list, "radio list", iteration);
  }
  discard(control);
  list->release();
  if (collection) collection->release();

  auto* values = new URadioValueGroup;
  std::vector<UValue*> members;
  for (int i = 0, n = pick(random, 0, 6); i < n; ++i) {
    members.push_back(randomValue(random));
    // Members have no name or all share "named", so lookup meets duplicates. Their ranges are
    // random too and not just 0 to 1.
    values->addValue(members.back(), chance(random, 50) ? nullptr : "named");
  }
  // Changes come from either side, the index or a member. There are at most six members, so an
  // index of 6 to 8 or below 0 has no member. The lookup result is ignored: the call just has to
  // cope with any such name.
  for (int step = 0; step < 6; ++step) {
    if (chance(random, 50))
      values->getIndexValue()->setValueUpdating(pick(random, -2, 8), true);
    else if (!members.empty())
      members[size_t(pick(random, 0, int(members.size()) - 1))]->setValue(pick(random, -2, 8));
    const std::string name = std::to_string(pick(random, -2, 8));
    values->getObject(name.c_str());
    checkRobustValue(values->getIndexValue(), "radio index", iteration);
  }
  // The group goes first; the members stay valid through the test's own references, which are
  // dropped next.
  values->release();
  for (UValue* member : members) member->release();
}

// Each global hands a name and a function to the robustness run when it is constructed, so a new
// case needs a function of the same signature and one more line here.
robustness_support::RobustnessCase gSwitches("switches", &switches);
robustness_support::RobustnessCase gCheckBoxes("check boxes", &checkBoxes);
robustness_support::RobustnessCase gRadioGroups("radio groups", &radioGroups);

}  // namespace switch_robustness
