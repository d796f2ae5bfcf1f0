// Randomised robustness run of the layout views and window shapes: from a fixed seed, keyed
// bitmaps with random keys, attachments and offsets become the outline of a window that is
// resized, and multi-panes, tab views, offset and stretch views are built from random skin
// attributes (empty frames, style words, values whose minimum equals their maximum) and driven by
// scripted keys, clicks, value changes and resizes. It passes when nothing crashes, no value
// holds a NaN or leaves its range, the active pane is the only one shown and the window's
// outline stays inside the window.
//   fw_lists_layout_robustness [iterations [seed]]
//   fw_lists_layout_robustness FILE   (replays one input: its bytes drive one case)
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "framework/lists/MultiPane.h"
#include "framework/lists/OffsetViews.h"
#include "framework/lists/Registration.h"
#include "framework/lists/WindowShape.h"
#include "framework/lists/tests/KeyedBitmap.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/views/KeyCode.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/ValueKinds.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Counts each broken rule, printed or not, and decides the exit code at the end.
int failures = 0;
// These two totals go into the closing line, so a run whose templates built no pane views or value
// layouts shows zeros there instead of passing unnoticed.
int stripsDriven = 0;
int layoutsDriven = 0;

// Prints the first 20 broken rules only, to keep a bad run readable, but still counts the rest.
void fail(const char* what) {
  if (++failures <= 20) fprintf(stderr, "broken rule: %s\n", what);
}

// Numbers drawn from the input's bytes; zeros once they run out.
class Input {
 public:
  explicit Input(const Bytes& bytes) : bytes_(bytes) {}
  // Spends two bytes per number and folds them into the range with a remainder, both ends
  // included. With raw 300, next(-20, 20) gives -20 + 300 % 41 = -7. An exhausted input has raw 0
  // and so yields low. The range must hold at least one number: high == low - 1 would divide by
  // zero.
  int next(int low, int high) {
    const uint32_t raw = byte() | (uint32_t(byte()) << 8);
    return low + int(raw % uint32_t(high - low + 1));
  }

 private:
  uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  // Only a reference, so the bytes must outlive the Input.
  const Bytes& bytes_;
  size_t at_ = 0;
};

// Owns one reference to each value in the map and lends them out through findValue without adding
// another. A name not in the map gives null, which is how a view comes to ask for a value that
// does not exist.
class Values : public UHandlerBase {
 public:
  ~Values() override { clear(); }
  UValue* findValue(const char* name) override {
    auto it = values.find(name);
    return it == values.end() ? nullptr : it->second;
  }
  void clear() {
    for (auto& entry : values) entry.second->release();
    values.clear();
  }
  std::map<std::string, UValue*> values;
};

// The finite test also catches infinities, and the range test covers values whose minimum equals
// their maximum, where only one number is allowed.
void checkValues(Values& values) {
  for (auto& entry : values.values) {
    UValue* v = entry.second;
    if (!std::isfinite(v->getFloat())) fail("a value holds a NaN");
    if (v->getValue() < v->getMin() || v->getValue() > v->getMax()) fail("a value left its range");
  }
}

const char* const kPaneWords[] = {"tabsTop", "tabsBottom", "hideTabs", "hideFrame", "skipResize", "respectValue"};
const char* const kStretchWords[] = {"invert-xvalue", "invert-yvalue", "stretch-left", "stretch-top",
                                     "stretch-right", "stretch-bottom", "stretch-all"};
const char* const kValueNames[] = {"a", "b", "c", "none"};

// Draws a bit mask with one bit per table word and joins the chosen words with spaces. With
// kPaneWords, bits 5 gives "tabsTop hideTabs" and bits 0 an empty style. Contradicting words such
// as tabsTop and tabsBottom may come together.
template <size_t N>
std::string words(Input& in, const char* const (&table)[N]) {
  std::string out;
  const int bits = in.next(0, (1 << N) - 1);
  for (size_t i = 0; i < N; ++i)
    if (bits & (1 << i)) out += std::string(out.empty() ? "" : " ") + table[i];
  return out;
}

std::string size(Input& in) {
  if (in.next(0, 3) == 0) return "0,0,0,0";  // an empty frame
  return std::to_string(in.next(-5, 50)) + "," + std::to_string(in.next(-5, 50)) + "," +
         std::to_string(in.next(0, 300)) + "," + std::to_string(in.next(0, 200));
}

// The fourth name, "none", is never put into the map, so about a quarter of the attributes name a
// missing value.
std::string valueName(Input& in) { return kValueNames[in.next(0, 3)]; }

// Shapes the panel's window with up to three keyed bitmaps, resizes it with the shape in place,
// and compares the outline Windows then holds with the window's size.
void shapeCase(Input& in, UPanel& panel) {
  auto* shape = new UWindowShape;
  const int areas = in.next(0, 3);
  for (int i = 0; i < areas; ++i) {
    const int32_t w = in.next(1, 48), h = in.next(1, 48);
    const int density = in.next(0, 255), salt = in.next(0, 255);
    UBitmap* bitmap = keyed_bitmap::loadBmp(keyed_bitmap::writeBmp(w, h, [&](int32_t x, int32_t y) {
      // Scatters key pixels by a repeatable sum: a pixel is keyed when the sum modulo 256 is below
      // density. Pixel (1, 1) with salt 0 gives 224, so it is keyed from density 225 up. Density 0
      // keys nothing.
      return uint32_t(x * 73 + y * 151 + salt * 31) % 256u < uint32_t(density);
    }));
    auto* region = new URegion(bitmap, keyed_bitmap::keyColor());
    const URect box(0, 0, w, h);
    shape->addArea(region, uint32_t(in.next(0, 15)) << 8, UPoint(in.next(-60, 60), in.next(-60, 60)),
                   in.next(0, 1) ? &box : nullptr);
    // The shape is used after this point, so it must not depend on the references given up here.
    region->release();
    bitmap->release();
  }
  panel.setSize(UPoint(in.next(80, 400), in.next(40, 300)));
  panel.setWindowRegion(shape);
  shape->release();
  // The second resize happens with the shape already set, so the outline has to follow the new
  // size.
  panel.setSize(UPoint(in.next(80, 400), in.next(40, 300)));
  RECT outer{};
  GetWindowRect(panel.getNativeWindow(), &outer);
  // GetWindowRgn copies into an existing region, so one is made first. It returns ERROR when the
  // window has no region, and then there is nothing to check.
  HRGN now = CreateRectRgn(0, 0, 0, 0);
  if (GetWindowRgn(panel.getNativeWindow(), now) != ERROR) {
    RECT box{};
    // Window regions are measured from the window's own top left corner, so the box is compared
    // with 0 and the window's width and height, not with screen coordinates. An empty region is
    // accepted.
    if (GetRgnBox(now, &box) != NULLREGION &&
        (box.left < 0 || box.top < 0 || box.right > outer.right - outer.left ||
         box.bottom > outer.bottom - outer.top))
      fail("the outline leaves the window");
  }
  DeleteObject(now);
  // The panel serves all cases, so the outline is taken off before the next part uses it.
  panel.setWindowRegion(nullptr);
}

// Builds one skin template around three random values, then drives the views made from it for up
// to 16 steps, checking values and panes after each step.
void skinCase(Input& in, UPanel& panel, Values& values) {
  values.clear();
  for (const char* name : {"a", "b", "c"}) {
    const int minimum = in.next(-20, 20);
    // The factor 0 or 1 makes at least half of the values have a minimum equal to their maximum,
    // where a fraction of the range would be 0 / 0.
    auto* value = new UIntValue(minimum, minimum + in.next(0, 1) * in.next(0, 40));
    // May lie outside the range just given, so the value itself has to limit it.
    value->setValue(in.next(-60, 60));
    values.values[name] = value;
  }
  std::string xml = "<skin><templates><template name=\"t\" size=\"0,0,400,300\">";
  const int panes = in.next(0, 4);
  xml += "<multipane size=\"" + size(in) + "\" style=\"" + words(in, kPaneWords) + "\" tabwidth=\"" +
         std::to_string(in.next(-10, 80)) + "\" value=\"" + valueName(in) + "\">";
  for (int i = 0; i < panes; ++i)
    xml += "<view name=\"pane" + std::string(size_t(in.next(0, 20)), 'x') + "\" size=\"" + size(in) + "\"/>";
  xml += "</multipane>";
  // The percentages run from -50 to 150, past both ends of a sensible share.
  xml += "<control class=\"ustretchview\" size=\"" + size(in) + "\" xvalue=\"" + valueName(in) +
         "\" yvalue=\"" + valueName(in) + "\" style=\"" + words(in, kStretchWords) +
         "\" xminpercent=\"" + std::to_string(in.next(-50, 150)) + "\" yminpercent=\"" +
         std::to_string(in.next(-50, 150)) + "\"><view size=\"" + size(in) + "\"/></control>";
  xml += "<control class=\"uoffsetview\" size=\"" + size(in) + "\" xvalue=\"" + valueName(in) +
         "\" yvalue=\"" + valueName(in) + "\" style=\"" + words(in, kStretchWords) + "\"/>";
  xml += "</template></templates></skin>";
  UIWizard wizard;
  wizard.loadDescriptionText(xml.c_str());
  UView* built = wizard.createViewFromTemplate("t", &values, nullptr);
  if (!built) return;
  panel.addSubView(built);
  std::vector<UView*> found;
  built->collectViewsOfClass("UPaneStrip", found, true);
  std::vector<UView*> layouts;
  built->collectViewsOfClass("UValueLayoutView", layouts, true);
  stripsDriven += int(found.size());
  layoutsDriven += int(layouts.size());
  const int steps = in.next(0, 16);
  for (int i = 0; i < steps; ++i) {
    const int action = in.next(0, 5);
    // Null when the template built no pane view; the actions below test for that.
    UPaneStrip* strip = found.empty() ? nullptr : static_cast<UPaneStrip*>(found[size_t(in.next(0, int(found.size()) - 1))]);
    switch (action) {
      case 0:
        if (strip) strip->onKeyDown(UKeyCode(0, 2, uint8_t(UKeyCode::kCtrl | (in.next(0, 1) ? UKeyCode::kShift : 0))));
        break;
      case 1:
        if (strip) {
          const UPoint at(in.next(-10, 300), in.next(-10, 200));
          if (strip->isKindOf("UTabView"))
            strip->onMouseDown(at);
          else
            strip->onFrameClick(at);
        }
        break;
      case 2: {
        // Draws from the first three names only, so the value is always found and needs no null
        // test.
        UValue* value = values.findValue(kValueNames[in.next(0, 2)]);
        value->setValue(in.next(-60, 60));
        for (UView* v : found) static_cast<CmObject*>(v)->update(value, UValue::kHintChanged);
        for (UView* v : layouts) static_cast<CmObject*>(v)->update(value, UValue::kHintChanged);
        break;
      }
      case 3:
        // Width and height may both be 0.
        built->setFrameRect(URect(0, 0, in.next(0, 400), in.next(0, 300)), true);
        break;
      case 4:
        // The count is tested first because next(0, -1) would divide by zero. Panes are not put
        // back, so later steps work on fewer of them, down to none.
        if (strip && strip->getPaneCount() > 0) {
          strip->removeSubView(strip->getPane(in.next(0, strip->getPaneCount() - 1)));
        }
        break;
      default:
        // Indexes from -2 to 6 go past both ends, as a strip starts with at most four panes.
        if (strip) strip->setActivePane(in.next(-2, 6));
        break;
    }
    checkValues(values);
    for (UView* v : found) {
      auto* s = static_cast<UPaneStrip*>(v);
      if (s->isKindOf("UMultiPane") && s->getSubViewCount() > 1) fail("more than one pane shown");
      if (s->getTabWidth() < 0) fail("a negative tab width");
    }
  }
  // The views leave the panel before the next case releases the values they were built with.
  panel.removeSubView(built);
}

// Both parts read on from the same input, so their order is part of what a saved file replays.
// When shapeCase uses up a short input, skinCase gets the low end of every range.
void runCase(const Bytes& bytes, UPanel& panel, Values& values) {
  Input in(bytes);
  shapeCase(in, panel);
  skinCase(in, panel, values);
}

// A file that cannot be opened gives no bytes and is replayed as an input of zeros.
Bytes readFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  registerFrameworkSkin();
  registerFrameworkLists();
  window_test_support::FakeSystem system;
  std::unique_ptr<UController> controller = window_test_support::makeController();
  controller->setSystem(&system);
  auto* panel = new UPanel(URect(100, 100, 400, 300), 0, "robust");
  if (!panel->open() || !panel->getNativeWindow()) {
    fprintf(stderr, "no window to shape\n");
    return 1;
  }
  Values values;
  int cases = 0;
  // An argument starting with a digit is taken as the iteration count, anything else as a file to
  // replay, so a file name must not begin with a digit.
  if (argc > 1 && (argv[1][0] < '0' || argv[1][0] > '9')) {
    runCase(readFile(argv[1]), *panel, values);
    cases = 1;
    printf("%s replayed, %d broken rules\n", argv[1], failures);
  } else {
    const int iterations = argc > 1 ? atoi(argv[1]) : 300;
    const unsigned seed = argc > 2 ? unsigned(strtoul(argv[2], nullptr, 10)) : 59u;
    // The engine's sequence is fixed by the C++ standard and no distribution is used, so a seed
    // gives the same bytes with any library.
    std::mt19937 random(seed);
    for (int i = 0; i < iterations; ++i) {
      Bytes bytes(size_t(random() % 160));
      for (uint8_t& b : bytes) b = uint8_t(random());
      runCase(bytes, *panel, values);
      ++cases;
    }
    printf("%d layout and shape cases (seed %u): %d pane views and %d value layouts driven, %d broken rules\n",
           cases, seed, stripsDriven, layoutsDriven, failures);
  }
  // The window and the values go while the controller still exists.
  panel->close();
  panel->release();
  values.clear();
  controller.reset();
  window_test_support::deletePlacement();
  return failures ? 1 : 0;
}
