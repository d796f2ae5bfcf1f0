/*
 * Checks the values that new graphical descriptors start with, who deletes the parts handed to
 * them, and how their classes are told apart. Small subclasses add to one shared counter when
 * destroyed. The ownership tests set that counter to zero, build objects inside a block and
 * compare the total once the block has ended. Only the counting subclasses show up in it, so the
 * plain areas that objects create for themselves do not change the sums.
 */
#include "engine/content/GraphicalObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace graphical_objects_test {

// Shared by the three counting types, so a total does not say which kind was destroyed. A test
// must zero it before building anything.
int destroyed = 0;

struct CountedArea : MouseArea {
  using MouseArea::MouseArea;
  // The override compiles only while the base destructor is virtual, which is also what lets
  // deletion through a base pointer reach this counter.
  ~CountedArea() override { ++destroyed; }
};
struct CountedObject : GraphicalObject {
  ~CountedObject() override { ++destroyed; }
};
struct CountedImage : GraphicalImage {
  ~CountedImage() override { ++destroyed; }
};

// The assertion on null leaves only this helper, which prevents a null access here, but the
// calling test carries on.
void expectZeroArea(const MouseArea* area) {
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->getFirst(), 0);
  EXPECT_EQ(area->getSecond(), 0);
  EXPECT_EQ(area->getThird(), 0);
  EXPECT_EQ(area->getFourth(), 0);
}

TEST(GraphicalObjects, NewDescriptorsHoldTheirDefaults) {
  GraphicalImage image;
  EXPECT_EQ(image.getBitmapName(), "notAvailable");
  EXPECT_EQ(image.getX(), 0);
  EXPECT_EQ(image.getY(), 0);
  EXPECT_EQ(image.getPage(), 0);
  EXPECT_EQ(image.getWidth(), 0);
  EXPECT_EQ(image.getHeight(), 0);
  EXPECT_EQ(image.getName(), "");
  EXPECT_EQ(image.getKind(), 0);
  EXPECT_FALSE(image.getFirstMenuOption());
  EXPECT_FALSE(image.getSecondMenuOption());
  EXPECT_FALSE(image.getFlag());
  // A new image already has a mouse area of four zeros, so its coordinates can be read before one
  // is set.
  expectZeroArea(image.getMouseArea());

  GraphicalSaveDialog save;
  // Starts as false so that the true expected below proves getFolder wrote to it.
  bool firstFlag = false;
  EXPECT_EQ(save.getFolder(firstFlag), "NotAvailable");
  EXPECT_TRUE(firstFlag);
  EXPECT_TRUE(save.getSecondFlag());

  SilentGraphicalMemoryButton silent;
  EXPECT_EQ(silent.getFolder(), "Memory");
  EXPECT_EQ(silent.getFile(), "notAvailable");
  EXPECT_EQ(silent.getBitmapName(), "notAvailable");

  GraphicalTextField text;
  EXPECT_TRUE(text.getFlag());
  EXPECT_EQ(text.getFirstSetting(), 2);
  EXPECT_EQ(text.getSecondSetting(), 0);
  EXPECT_EQ(text.getThirdSetting(), 0);

  EXPECT_EQ(GraphicalBackground().getName(), "not configured");

  GraphicalAboutScreen about;
  EXPECT_EQ(about.getSecondBitmapName(), "notAvailable");
  EXPECT_FALSE(about.hasOffset());
  about.setOffset(4, 5);
  EXPECT_TRUE(about.hasOffset());
  EXPECT_EQ(about.getOffset().getY(), 5);

  OverlayImageInfo overlay;
  EXPECT_EQ(overlay.getColour().getRed() + overlay.getColour().getGreen() + overlay.getColour().getBlue(), 0);
  // Unlike the mouse area of a new image, this one is null until it is set, so a reader has to
  // test it first.
  EXPECT_EQ(overlay.getArea(), nullptr);
  EXPECT_EQ(overlay.getBitmapName(), "notAvailable");

  GraphicalFileSelector selector;
  EXPECT_TRUE(selector.getFileTypes().empty());
  EXPECT_FALSE(selector.getFirstFlag());
  EXPECT_FALSE(selector.getSecondFlag());
}

TEST(GraphicalObjects, SettingNoPartnerStillMarksTheHotSpot) {
  GraphicalHotSpot spot, other;
  EXPECT_FALSE(spot.hasPartner());
  spot.setPartner(nullptr);
  // The mark records that a partner was set, not that there is one, so the pointer can still be
  // null when this is true.
  EXPECT_TRUE(spot.hasPartner());
  EXPECT_EQ(spot.getPartner(), nullptr);
  spot.setPartner(&other);
  EXPECT_EQ(spot.getPartner(), &other);
}

TEST(GraphicalObjects, ReplacedMouseAreaIsDeletedAndTheLastOneGoesWithItsObject) {
  destroyed = 0;
  {
    GraphicalObject object;
    object.setMouseArea(std::make_unique<CountedArea>(1, 2, 3, 4));
    EXPECT_EQ(object.getMouseArea()->getThird(), 3);
    object.setMouseArea(std::make_unique<CountedArea>(5, 6, 7, 8));
    EXPECT_EQ(destroyed, 1);
    // Null deletes the second counted area and puts a plain zero area in its place. That one is
    // not counted, so the total after the block is 3 and not 4.
    object.setMouseArea(nullptr);  // back to four zeros
    EXPECT_EQ(destroyed, 2);
    expectZeroArea(object.getMouseArea());
    object.setMouseArea(std::make_unique<CountedArea>());
  }
  EXPECT_EQ(destroyed, 3);
}

TEST(GraphicalObjects, ContainersOwnWhatTheyHold) {
  destroyed = 0;
  {
    GraphicalBendySliderContainer container;
    container.setImage(std::make_unique<CountedImage>());
    for (int s = 0; s < 2; ++s) {
      auto slider = std::make_unique<GraphicalBendySlider>(s == 0, s == 1);
      for (int o = 0; o < 2; ++o) {
        auto object = std::make_unique<CountedObject>();
        // For o = 1 the area starts with 10 and 20, which is the 20 read back below.
        object->setMouseArea(std::make_unique<CountedArea>(10 * o, 10 * o + 10, 0, 0));
        slider->addObject(std::move(object));
      }
      container.addSlider(std::move(slider));
    }
    ASSERT_EQ(container.getSliderCount(), 2);
    EXPECT_TRUE(container.getSlider(1)->getSecondOption());
    EXPECT_EQ(container.getSlider(0)->getObject(1)->getMouseArea()->getSecond(), 20);
    // An index past the end or below zero gives null instead of failing.
    EXPECT_EQ(container.getSlider(2), nullptr);
    EXPECT_EQ(container.getSlider(0)->getObject(-1), nullptr);
  }
  // Two sliders with two objects each give 4 objects and 4 areas, and the image makes 9.
  EXPECT_EQ(destroyed, 1 + 4 + 4);  // image, objects, their areas

  destroyed = 0;
  {
    GraphicalBackground background;
    background.addImage(std::make_unique<CountedImage>());
    background.addImage(std::make_unique<CountedImage>());
    EXPECT_EQ(background.getImageCount(), 2);
    EXPECT_EQ(background.getImage(2), nullptr);

    IconBinding icon;
    icon.places.push_back(std::make_unique<CountedObject>());

    OverlayImageInfo overlay;
    overlay.setArea(std::make_unique<CountedArea>(1, 2, 3, 4));
  }
  // Two images, one object held by the icon and one overlay area make 4.
  EXPECT_EQ(destroyed, 2 + 1 + 1);
}

TEST(GraphicalObjects, KindsAreToldApartByTheirClass) {
  std::unique_ptr<GraphicalImage> silent = std::make_unique<SilentGraphicalMemoryButton>();
  std::unique_ptr<GraphicalImage> overlay = std::make_unique<OverlayImageInfo>();
  EXPECT_NE(dynamic_cast<GraphicalMemoryButton*>(silent.get()), nullptr);
  EXPECT_EQ(dynamic_cast<GraphicalHotSpot*>(overlay.get()), nullptr);
  // The cast must fail in this direction: a silent button is a memory button, but a plain one is
  // not silent. The temporary lives until the end of the statement, so its pointer is still valid
  // during the cast.
  EXPECT_EQ(dynamic_cast<SilentGraphicalMemoryButton*>(std::make_unique<GraphicalMemoryButton>().get()), nullptr);
}

}  // namespace graphical_objects_test
