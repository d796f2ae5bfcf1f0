// Timing figures of view building: templates of 500 views (plain views, and text displays and
// labels, in rows) and a loop of 1,000 passes, each built repeatedly; prints the mean per
// build. Not a test.
#include <windows.h>

#include <cstdio>
#include <string>

#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/views/View.h"
#include "framework/views/values/Handler.h"
#include "framework/base/tests/TimingClock.h"

namespace view_building_timing {

struct Controller : UHandlerBase {
  UValue* findValue(const char*) override { return nullptr; }
  bool testCondition(const char*) override { return true; }
};

int countViews(const UView* view) {
  int count = 1;
  for (int i = 0; i < view->getSubViewCount(); ++i) count += countViews(view->getSubView(i));
  return count;
}

double seconds() { return timingSeconds(); }

void time(UIWizard& wizard, const char* name, int builds) {
  Controller controller;
  int views = 0;
  const double start = seconds();
  for (int i = 0; i < builds; ++i) {
    UView* view = wizard.createViewFromTemplate(name, &controller, nullptr);
    views = countViews(view);
    view->release();
  }
  const double each = (seconds() - start) / builds;
  std::printf("%-12s %6d views  %8.3f ms per build (%d builds)\n", name, views, each * 1000.0,
              builds);
}

}  // namespace view_building_timing

int main() {
  using namespace view_building_timing;
  registerFrameworkSkin();
  // 20 rows of 24 views inside a variant and a set, and a view holding two: 504 views with the
  // rows and the template's own view.
  std::string text = "<skin><templates><template name=\"views500\" size=\"0,0,0,0\">";
  for (int r = 0; r < 20; ++r) {
    text += "<row spacing=\"2\" margin=\"1\"><variant condition=\"shown\"><set condition=\"x\">";
    for (int v = 0; v < 24; ++v)
      text += "<view name=\"v" + std::to_string(v) + "\" title=\"view\" size=\"0,0,16,12\"/>";
    text += "</set></variant></row>";
  }
  text += "<view size=\"0,0,0,0\"><view size=\"0,0,1,1\"/><view size=\"1,1,1,1\"/></view>";
  // The same through the factory's text classes: 20 rows of 12 text displays and 12 labels.
  text += "</template><template name=\"texts500\" size=\"0,0,0,0\">";
  for (int r = 0; r < 20; ++r) {
    text += "<row spacing=\"2\">";
    for (int v = 0; v < 12; ++v)
      text += "<text title=\"value\" size=\"0,0,40,12\"/>"
              "<label title=\"name\" size=\"0,0,40,12\"/>";
    text += "</row>";
  }
  text += "</template><template name=\"loop1000\" size=\"0,0,0,0\">"
          "<for variable=\"$i\" range=\"1,1000\" offset=\"0,1\" condition=\"c$i\">"
          "<view size=\"0,0,10,1\"/></for></template></templates></skin>";
  UIWizard wizard;
  wizard.loadDescriptionText(text.c_str());
  time(wizard, "views500", 50);
  time(wizard, "texts500", 50);
  time(wizard, "loop1000", 50);
  return 0;
}
