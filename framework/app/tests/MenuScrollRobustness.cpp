// Robustness cases of option menus (made by the skin factory from random style words, popup
// rectangles and values: integer ranges with minimum = maximum, string lists with separators and
// long texts, menu values over random menus) and native scroll bars (random ranges, page sizes
// and steps), driven by mouse, keys, wheel and scroll codes; the pop-ups answer at random.
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "framework/app/OptionMenu.h"
#include "framework/app/Registration.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/PopupList.h"
#include "framework/controls/ScrollBar.h"
#include "framework/controls/tests/RobustnessRun.h"
#include "framework/io/Message.h"
#include "framework/skin/ViewFactory.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ScrollValue.h"
#include "framework/views/values/StringListValue.h"

namespace menu_scroll_robustness {

using robustness_support::checkRobustValue;
using robustness_support::robustnessFailure;

// Each round builds a view over a random value, puts it on one shared panel, feeds it random input
// and checks the value after each step. The two run functions are handed to the robustness runner
// as cases, and both begin with a RoundScope that installs the fake system, the modal seam and
// perhaps a pick list for the length of the round. The pop-up callbacks have no generator among
// their arguments, so they draw from this pointer, which the scope sets before any view exists.
std::mt19937* gRandom = nullptr;

// Answers every pop-up with a random position, some beyond the menu, or none.
class RandomSeam : public FModalSeam {
 public:
  int trackPopupMenu(void* menu, int, int, uint32_t, void*) override {
    auto* native = static_cast<HMENU>(menu);
    const int count = GetMenuItemCount(native);
    // The range goes past both ends: a menu of 3 items draws from -1..4, where 0..2 give that
    // item's id and -1, 3 and 4 give 0, nothing chosen. An entry that opens a sub-menu has no id,
    // so GetMenuItemID answers -1 for it, and that is passed on too.
    const int pick = std::uniform_int_distribution<int>(-1, count + 1)(*gRandom);
    return pick >= 0 && pick < count ? int(GetMenuItemID(native, pick)) : 0;
  }
};

int32_t randomPick(const UPickListRequest& request) {
  // With 3 rows this draws from -2..5, so the caller also meets negative rows and rows past the
  // end. The size is cast first to keep the arithmetic signed.
  return std::uniform_int_distribution<int32_t>(-2, int32_t(request.rows.size()) + 2)(*gRandom);
}

// One controller and one native window for all rounds; an existing controller is shared.
struct Rig {
  window_test_support::FakeSystem system;
  UController* controller = nullptr;
  UPanel* panel = nullptr;
  RandomSeam seam;
  Rig() {
    registerFrameworkApp();
    controller = UController::get();
    if (!controller) {
      UController::setApplicationName("Rx-app-control-robustness");
      controller = new UController(UController::kSingleFrame, nullptr);  // lives as long as the run
    }
    panel = new UPanel(URect(100, 100, 400, 320), UWindow::kCaption, "menus and bars");
    panel->open();
  }
};

Rig& rig() {
  // Built on the first call, which comes from a round and not from static initialisation. Only the
  // pointer is static, so no destructor takes down the panel or controller at exit.
  static Rig* made = new Rig;  // kept to the end of the run
  return *made;
}

// Installs the rig's system, seam and pick list for one round and puts back what was there.
class RoundScope {
 public:
  // The current system is saved in the initialiser, before the body replaces it.
  explicit RoundScope(std::mt19937& random) : previous_(&rig().controller->system()) {
    gRandom = &random;
    rig().controller->setSystem(&rig().system);
    FModalSeam::install(&rig().seam);
    // This draw comes from the round's generator like the others; about half of the rounds run
    // with no pick list maker.
    setPickListMaker(random() % 2 ? &randomPick : nullptr);
  }
  ~RoundScope() {
    // Seam and pick list go back to none; the controller's system is the one thing saved and
    // restored. Scopes therefore must not be nested.
    setPickListMaker(nullptr);
    FModalSeam::install(nullptr);
    rig().controller->setSystem(previous_);
  }
  RoundScope(const RoundScope&) = delete;
  RoundScope& operator=(const RoundScope&) = delete;

 private:
  UControllerSystem* previous_;
};

// Both ends are included, and low must not exceed high.
int pick(std::mt19937& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

// Two draws in five fall to the default, a short text. The others are the separator title, the
// empty title and one letter repeated 100 to 600 times.
std::string randomText(std::mt19937& random) {
  switch (pick(random, 0, 4)) {
    case 0: return "~-~";
    case 1: return "";
    case 2: return std::string(size_t(pick(random, 100, 600)), char('a' + pick(random, 0, 25)));
    default: return "item " + std::to_string(pick(random, -50, 50));
  }
}

// Menus at depth 0 and 1 may hold sub-menus, so at most three levels arise, and a menu may have no
// items at all. The caller owns the returned reference; for a sub-menu, adopt takes it over.
UMenu* randomMenu(std::mt19937& random, int depth) {
  auto* menu = new UMenu(randomText(random).c_str());
  for (int i = 0, n = pick(random, 0, 8); i < n; ++i) {
    if (depth < 2 && pick(random, 0, 5) == 0) {
      menu->appendSubItem(CmRef<UMenuItem>::adopt(randomMenu(random, depth + 1)));
    } else {
      menu->appendItem(randomText(random).c_str(), pick(random, -100000, 100000));
    }
  }
  return menu;
}

// An option menu's value: an integer range (minimum = maximum too), a string list or a menu value.
UValue* randomOptionValue(std::mt19937& random) {
  switch (pick(random, 0, 2)) {
    case 0: {
      int32_t a = pick(random, -300, 300), b = pick(random, -300, 300);
      // One range in four has a single value. The ends are drawn in either order, so min and max
      // sort them below.
      if (pick(random, 0, 3) == 0) b = a;
      auto* value = new UIntValue(std::min(a, b), std::max(a, b));
      // The draw is wider than the limits, so setValue also meets input outside the range, such as
      // 400 for -20..50.
      value->setValue(pick(random, -400, 400));
      return value;
    }
    case 1: {
      auto* value = new UStringListValue();
      for (int i = 0, n = pick(random, 0, 12); i < n; ++i) value->addString(randomText(random).c_str());
      return value;
    }
    default: {
      UMenu* menu = randomMenu(random, 0);
      // The menu's own reference is dropped only after the value has been built from it.
      auto* value = new UMenuValue(menu, pick(random, 0, 1) == 1);
      menu->release();
      // Ids are never clamped: start on one the menu has.
      if (value->hasItemValues()) value->setValue(value->getMin());
      return value;
    }
  }
}

// A menu over positions without items has the range 0..-1: no value can lie in it.
void checkValue(UValue* value, const char* what, int iteration) {
  if (value->getMax() >= value->getMin()) checkRobustValue(value, what, iteration);
}

// Single bits: runOptionMenu adds each with a chance of one in four, so 0x1 and 0x20 may meet as
// 0x21, and no bit at all is possible.
const uint32_t kOptionWords[] = {0x1,     0x2,     0x4,      0x10,     0x20,     0x200,
                                 0x8000,  0x10000, 0x20000,  0x40000,  0x80000,  0x100000,
                                 0x200000, 0x400000, 0x800000};

void runOptionMenu(std::mt19937& random, int iteration) {
  // Must stay first, since the view's pop-ups need the generator and the seam in place.
  RoundScope scope(random);
  UPanel* panel = rig().panel;
  UValue* value = randomOptionValue(random);
  UIViewMaking making;
  making.className = "UOptionMenu";
  // The four edges are drawn independently, so right may lie left of left, as in 200 and -20, and
  // the view must cope with empty or inverted rectangles.
  making.rect = URect(pick(random, -20, 200), pick(random, -20, 150), pick(random, -20, 300),
                      pick(random, -20, 200));
  for (uint32_t word : kOptionWords)
    if (pick(random, 0, 3) == 0) making.style |= int32_t(word);
  making.value = value;
  // The string needs a name of its own because making.title keeps a bare pointer into it until the
  // factory has run.
  const std::string title = randomText(random);
  making.title = title.c_str();
  making.number = pick(random, -5, 250);
  making.spacing = URect(pick(random, -50, 50), pick(random, -50, 50), pick(random, -10, 400),
                         pick(random, -10, 400));
  UView* view = makeViewByName(making);
  // The cast below relies on this class check. On failure the round gives up its view and value
  // and ends.
  if (!view || !view->isKindOf("UOptionMenu")) {
    robustnessFailure("iteration %d: the factory made no option menu", iteration);
    if (view) view->release();
    value->release();
    return;
  }
  auto* option = static_cast<UOptionMenu*>(view);
  panel->addSubView(option);
  for (int i = 0, n = pick(random, 4, 14); i < n; ++i) {
    switch (pick(random, 0, 5)) {
      case 0:
      case 1: {
        FMessage wheel("Wheel");
        wheel.setInt64("Axis", pick(random, 0, 2));
        wheel.setInt64("Distance", pick(random, -5, 5));
        option->notify(wheel);
        break;
      }
      case 2:
        // The last argument is 1 for draws of 6 and 7 and 0 otherwise, so about a quarter of the
        // keys carry that modifier.
        option->onKeyDown(UKeyCode(0, uint8_t(pick(random, 0, 63)), uint8_t(pick(random, 0, 7) / 6)));
        break;
      case 3:
        // The handler is called directly, with no native mouse event behind it, so the button
        // state has to be set by hand.
        rig().controller->setEventMouseButtons(1);
        option->onFrameClick(UPoint(pick(random, -10, 300), pick(random, -10, 100)));
        break;
      default:
        rig().controller->setEventMouseButtons(1);
        option->onMouseDown(UPoint(pick(random, -10, 300), pick(random, -10, 100)));
        break;
    }
    // Switching at random lets later events meet both an enabled and a disabled value. The check,
    // the fitting and the drawing then run on whatever state the event left.
    if (pick(random, 0, 4) == 0) value->setEnabled(!value->isEnabled());
    checkValue(value, "option menu", iteration);
    option->fitToTitle();
    panel->draw(panel->getBounds());
  }
  panel->removeSubView(option);
  value->release();
}

void runScrollBar(std::mt19937& random, int iteration) {
  RoundScope scope(random);
  UPanel* panel = rig().panel;
  auto* value = new UScrollValue();
  const int64_t spans[] = {0, 1, 100, 149, 150, 100000, 2000000000};
  const int64_t span = spans[pick(random, 0, 6)];
  // Computed in 64 bits. The largest span is centred near zero: a draw of 1000 gives
  // -999999000..1000001000, which fits 32 bits, and a starting value of 1000.
  const int32_t low = int32_t(pick(random, -1000, 1000) - (span > 1000000 ? span / 2 : 0));
  value->setMin(low);
  value->setMax(int32_t(low + span));
  // The last page size is larger than any span above; -1 and 0 cover pages without a usable
  // length.
  const int32_t pages[] = {-1, 0, 1, 10, 1000, 2147483647};
  value->setPageSize(pages[pick(random, 0, 5)]);
  value->setLineStep(pick(random, -5, 50));
  value->setPageStep(pick(random, -5, 5000));
  value->setValue(int32_t(low + span / 2));
  value->setImmediate(true);
  if (pick(random, 0, 4) == 0) value->setStyle(pick(random, 0, 1) ? UValue::kReversed : UValue::kSwitch);
  const bool vertical = pick(random, 0, 1) == 1;
  auto* bar = new UScrollBar(URect(pick(random, 0, 200), pick(random, 0, 150), pick(random, 0, 300),
                                   pick(random, 0, 200)),
                             vertical ? 1 : 0, value);
  panel->addSubView(bar);
  for (int i = 0, n = pick(random, 4, 20); i < n; ++i) {
    if (pick(random, 0, 2) == 0) {
      FMessage wheel("Wheel");
      wheel.setInt64("Axis", pick(random, 0, 2));
      wheel.setInt64("Distance", pick(random, -10, 10));
      bar->notify(wheel);
    } else {
      // A native bar reports to its parent with its own handle in lParam, so the message goes to
      // the panel. Codes 9 and 10 lie beyond SB_ENDSCROLL, and the high word carries a random
      // 16-bit position. SendMessageA returns after handling, so the check below sees the result.
      SendMessageA(panel->getNativeWindow(), vertical ? WM_VSCROLL : WM_HSCROLL,
                   MAKEWPARAM(pick(random, 0, 10), pick(random, 0, 65535)),
                   reinterpret_cast<LPARAM>(bar->getNativeControl()));
    }
    checkValue(value, "scroll bar", iteration);
    if (HWND native = bar->getNativeControl()) {
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_POS | SIF_RANGE;
      GetScrollInfo(native, SB_CTL, &info);
      // The native position must follow the value after each event. A range of one value is left
      // out, as there is nothing to scroll.
      if (info.nPos != value->getValue() && value->getMax() > value->getMin())
        robustnessFailure("iteration %d: the native bar shows %d of %d..%d, the value is %d of "
                          "%d..%d, page %d",
                          iteration, info.nPos, info.nMin, info.nMax, int(value->getValue()),
                          int(value->getMin()), int(value->getMax()), int(value->getPageSize()));
    }
  }
  // A random code may have begun a thumb drag without ending it, so the scroll is closed before
  // the bar leaves the panel.
  SendMessageA(panel->getNativeWindow(), vertical ? WM_VSCROLL : WM_HSCROLL, SB_ENDSCROLL,
               reinterpret_cast<LPARAM>(bar->getNativeControl()));
  panel->removeSubView(bar);
  value->release();
}

// Constructed at static initialisation with a pointer to the run function; nothing else in the
// file calls it.
const robustness_support::RobustnessCase kOptionMenus("option menus", &runOptionMenu);
const robustness_support::RobustnessCase kScrollBars("native scroll bars", &runScrollBar);

}  // namespace menu_scroll_robustness
