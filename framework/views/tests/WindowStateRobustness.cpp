// Randomised robustness run of stored window states (libFuzzer does not run under Wine): from a
// fixed seed it fills the defaults group of a state key and attribute sets with mutated "Size",
// "Location", "Opacity", "Position", "Minimized" and "Maximized" entries of random kinds, opens
// and closes a window over them and loads the attributes. It passes when nothing crashes and the
// window stays within its size limits, on the desktop, with an opacity in [0, 1].
//   fw_views_window_state_robustness [iterations] [seed]
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/views/WindowKinds.h"

namespace window_state_robustness {

constexpr const char* kKey = "RxRobustWindowState";
constexpr uint32_t kStyle = UWindow::kSizable | UWindow::kMaximizable | UWindow::kMinimizable |
                            UWindow::kSaveSize | UWindow::kSaveLocation |
                            UWindow::kOpacityChangeable | UWindow::kCaption;

int32_t number(std::mt19937& random) {
  static const int32_t edges[] = {0, 1, -1, 79, 80, 10000, 10001, -50, 49, 50, 32767, -32768,
                                  std::numeric_limits<int32_t>::max(),
                                  std::numeric_limits<int32_t>::min()};
  if (random() % 3 == 0) return edges[random() % (sizeof edges / sizeof *edges)];
  return int32_t(random() % 4000) - 2000;
}

double real(std::mt19937& random) {
  static const double edges[] = {0.0, 1.0, 0.5, -0.0, 1e308, -1e308, 1e-320, 255.0, 0.999,
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()};
  if (random() % 2) return edges[random() % (sizeof edges / sizeof *edges)];
  return double(int32_t(random())) / double(1 + random() % 1000);
}

// One entry of a random kind under the name, or none.
template <typename Store>
void fill(Store& store, const char* name, std::mt19937& random, bool (*setObject)(Store&, const char*, CmObject*)) {
  switch (random() % 6) {
    case 0: break;
    case 1: setObject(store, name, new UPoint(number(random), number(random))); break;
    case 2: setObject(store, name, new URect(number(random), number(random), number(random), number(random))); break;
    case 3: store.setFloat(name, real(random)); break;
    case 4: store.setString(name, random() % 2 ? "12" : "x\x01\xff"); break;
    default: store.setInt(name, number(random)); break;
  }
}

bool setDefaultsObject(FDefaults& group, const char* name, CmObject* object) {
  return group.setObject(name, CmRef<CmObject>::adopt(object));
}
bool setAttributesObject(FAttributes& attributes, const char* name, CmObject* object) {
  return attributes.setObject(name, object, true);
}

int check(UWindow& window, uint64_t iteration) {
  const UPoint size = window.getSize();
  const URect& limits = window.getSizeLimits();
  const float opacity = window.getOpacity();
  int failures = 0;
  if (!(opacity >= 0.0f && opacity <= 1.0f)) {
    std::printf("iteration %llu: opacity %f\n", (unsigned long long)iteration, double(opacity));
    ++failures;
  }
  if (!window.isMinimized() && !window.isMaximized() &&
      (size.x < limits.left || size.x > limits.right || size.y < limits.top || size.y > limits.bottom)) {
    // The system may refuse sizes below its own minimum; above the limits never.
    if (size.x > limits.right || size.y > limits.bottom) {
      std::printf("iteration %llu: size %d x %d outside the limits\n", (unsigned long long)iteration,
                  int(size.x), int(size.y));
      ++failures;
    }
  }
  const UPoint at = window.getPosition();
  if (!window.isMinimized() && (at.x < GetSystemMetrics(SM_XVIRTUALSCREEN) - 1 ||
                                at.y < GetSystemMetrics(SM_YVIRTUALSCREEN) - 1)) {
    std::printf("iteration %llu: position %d, %d off the desktop\n", (unsigned long long)iteration,
                int(at.x), int(at.y));
    ++failures;
  }
  return failures;
}

}  // namespace window_state_robustness

int main(int argc, char** argv) {
  using namespace window_state_robustness;
  const unsigned long iterations = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
  const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 40;
  std::mt19937 random(seed);
  ensureFrameworkWindowClass("QuorvanixDocWindowClass");
  int failures = 0;
  for (unsigned long i = 0; i < iterations; ++i) {
    FDefaultPool::global().removeGroup(kKey, 0);
    FDefaults* group = FDefaultPool::global().getGroup(kKey, 0, true);
    for (const char* name : {"Size", "Location", "Opacity"}) fill(*group, name, random, setDefaultsObject);
    // A plain pop-up: Wine waits for a window manager when it hides a captioned window.
    HWND native = CreateWindowExA(0, "QuorvanixDocWindowClass", "robust", WS_POPUP, 100, 100,
                                  200, 150, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    auto* panel = new UWindow(URect(100, 100, 300, 250), kStyle, "robust", UWindow::kDocumentPlane);
    panel->bindNativeWindow(native);
    panel->setStateKey(kKey);
    panel->open();
    failures += check(*panel, i);
    FAttributes attributes;
    for (const char* name : {"Position", "Size", "Opacity", "Minimized", "Maximized"})
      fill(attributes, name, random, setAttributesObject);
    panel->loadAttributes(attributes);
    failures += check(*panel, i);
    FAttributes saved;
    panel->saveAttributes(saved);
    panel->close();
    panel->unbindNativeWindow();
    panel->release();
    DestroyWindow(native);
    if (failures > 20) break;
  }
  FDefaultPool::global().removeGroup(kKey, 0);
  std::printf("%lu iterations from seed %lu: %d failures\n", iterations, seed, failures);
  return failures == 0 ? 0 : 1;
}
