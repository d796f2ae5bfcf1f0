// The base views' template-shape lookup the skin library installs: the template is found in the
// global wizard's description and its shape made into a region by the window shape maker.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/skin/Registration.h"
#include "framework/skin/TemplateShape.h"
#include "framework/skin/Wizard.h"
#include "framework/views/BaseView.h"

namespace template_shape_test {

struct MadeShape {
  UIDescription* description;
  std::string shapeName;
  UWindow* window;
};
std::vector<MadeShape> gMade;

void* recordingShapeMaker(UIDescription* description, const char* shapeName, UWindow* window) {
  gMade.push_back({description, shapeName, window});
  return CreateRectRgn(0, 0, 30, 20);
}

TEST(TemplateShape, TheWizardsTemplateNamesTheShapeTheMakerTurnsIntoARegion) {
  registerFrameworkSkin();
  EXPECT_EQ(UBaseView::getTemplateShapeLookup(), &makeTemplateShapeRegion);
  gMade.clear();
  auto* window = reinterpret_cast<UWindow*>(0x1000);  // only handed through
  setWindowShapeMaker(&recordingShapeMaker);
  EXPECT_EQ(makeTemplateShapeRegion("Round", window), nullptr) << "no wizard yet";

  UIWizard* wizard = UIWizard::instance();
  wizard->loadDescriptionText(
      "<skin><templates><template name=\"Round\" shape=\"oval\"/>"
      "<template name=\"Square\"/></templates></skin>");
  const struct {
    const char* templateName;
    bool made;
  } cases[] = {{"Round", true}, {"Square", false}, {"Missing", false}, {"", false},
               {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.templateName ? c.templateName : "(null)");
    gMade.clear();
    void* region = makeTemplateShapeRegion(c.templateName, window);
    EXPECT_EQ(region != nullptr, c.made);
    if (!c.made) {
      EXPECT_TRUE(gMade.empty());
      continue;
    }
    ASSERT_EQ(gMade.size(), 1u);
    EXPECT_EQ(gMade[0].description, wizard->peekDescription());
    EXPECT_EQ(gMade[0].shapeName, "oval");
    EXPECT_EQ(gMade[0].window, window);
    RECT box;
    GetRgnBox(static_cast<HRGN>(region), &box);
    EXPECT_EQ(box.right, 30);
    DeleteObject(static_cast<HRGN>(region));
  }

  // Until the window shapes install a maker, no template gives a region.
  setWindowShapeMaker(nullptr);
  gMade.clear();
  EXPECT_EQ(makeTemplateShapeRegion("Round", window), nullptr);
  UIWizard::releaseInstance();
}

}  // namespace template_shape_test
