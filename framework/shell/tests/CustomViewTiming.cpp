// Timing figures of custom views: rebuilding an extended custom view of 50 items in a shown
// window, and one step of a gap drag in a group view. Not a test; run it by hand under Wine
// (targets: a rebuild under 50 ms, a drag step under 5 ms). Fails (exit 1) when it did not
// measure what it says.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "framework/base/tests/BestOfRuns.h"
#include "framework/io/Defaults.h"
#include "framework/shell/CustomView.h"
#include "framework/shell/CustomViewSettings.h"
#include "framework/shell/Registration.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ControllerBase.h"

namespace custom_view_timing {

using timing_support::best;
using timing_support::milliseconds;

constexpr int kItems = 50;
constexpr int kDragSteps = 200;

int fail(const char* what) {
  std::fprintf(stderr, "custom view timing: %s\n", what);
  return 1;
}

// Extended settings of 50 items in five groups under a vertical root, and their templates.
std::string skinText() {
  std::string settings =
      "<customsettings name=\"timed\" title=\"Timed\" style=\"extended separators\">"
      "<customgroup name=\"top\" style=\"vertical\"/>";
  std::string templates;
  for (int g = 0; g < 5; ++g) settings += "<customgroup name=\"g" + std::to_string(g) + "\" parent=\"top\"/>";
  for (int i = 0; i < kItems; ++i) {
    const std::string name = "timedItem" + std::to_string(i);
    settings += "<customitem name=\"" + name + "\" title=\"" + name + "\" group=\"g" +
                std::to_string(i % 5) + "\"" + (i % 10 == 0 ? " style=\"sizable\"" : "") + "/>";
    templates += "<template name=\"" + name + "\" size=\"0,0,24,18\"/>";
  }
  settings += "</customsettings>";
  templates += "<template name=\"dragS\" size=\"0,0,200,20\" sizelimit=\"20,20,400,20\"/>";
  return "<skin><resources>" + settings + "</resources><templates>" + templates + "</templates></skin>";
}

// The items that have a view inside the custom view.
int countItemViews(UCustomViewSettings* settings, UView* view) {
  int count = 0;
  for (int i = 0; i < settings->countItems(); ++i) {
    UView* made = static_cast<UExtCustomSettingsItem*>(settings->getItem(i))->view;
    if (made && made->isSubViewOf(view)) ++count;
  }
  return count;
}

}  // namespace custom_view_timing

int main() {
  using namespace custom_view_timing;
  auto controller = window_test_support::makeController();
  window_test_support::FakeSystem system;
  controller->setSystem(&system);
  registerFrameworkSkin();
  registerFrameworkShell();
  FDefaultPool::global().removeGroup("timed", 0);
  const std::string skin = skinText();
  UIWizard::instance()->loadDescriptionText(skin.c_str());
  FController* handler = new FController;

  CmObject* made = UIWizard::instance()->getDescription()->getCustomSettings("timed");
  if (!made || !made->isKindOf("UExtCustomViewSettings")) return fail("the skin made no extended settings");
  auto* settings = static_cast<UCustomViewSettings*>(made);
  auto* panel = new UPanel(URect(100, 100, 700, 500), UWindow::kCaption, "timing");
  auto* view = new UCustomView(settings, handler, URect(0, 0, 600, 400));
  settings->release();
  panel->addSubView(view);
  if (!panel->open()) return fail("the window did not open");
  if (countItemViews(settings, view) != kItems) return fail("the first build did not make 50 item views");

  const double rebuild = best([&] { settings->rebuild(); }, 10);
  if (countItemViews(settings, view) != kItems) return fail("the rebuild did not make 50 item views");

  // A gap drag in a group view of its own: a sizable item and a fixed one.
  auto* group = new UCustomGroupView(nullptr, true);
  view->addSubView(group);
  auto* sizable = new UExtCustomSettingsItem("dragS", "dragS", UCustomSettingsItem::kSizable);
  sizable->view = new UView(URect(0, 0, 200, 20), "dragS");
  group->addItem(sizable);
  auto* fixed = new UExtCustomSettingsItem("dragF", "dragF", 0);
  fixed->view = new UView(URect(0, 0, 40, 20), "dragF");
  group->addItem(fixed);
  int moved = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kDragSteps; ++i) moved += group->dragGapBy(sizable->view, fixed->view, i % 2 ? 3 : -3);
  const double drag = milliseconds(start) / kDragSteps;
  if (moved != kDragSteps) return fail("a drag step did not move the gap");

  std::printf("rebuild of an extended custom view of %d items: %.2f ms (best of 10; target < 50 ms)\n",
              kItems, rebuild);
  std::printf("gap-drag step: %.3f ms (mean of %d; target < 5 ms)\n", drag, kDragSteps);
  sizable->release();
  fixed->release();
  panel->close();
  panel->release();
  handler->release();
  UIWizard::releaseInstance();
  return 0;
}
