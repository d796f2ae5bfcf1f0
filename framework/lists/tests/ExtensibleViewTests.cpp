/*
 * Drives an extensible view through an integer value: setting 1 adds an extension built from a
 * named template beside the base view, and setting 0 takes it away again. A shared rig places the
 * view in a large parent and makes the value immediate, so the tests check frames right after
 * setValue without pumping messages. The tests cover how the two parts divide the view, growing
 * instead of squeezing, separator drags with and without a remembered size, and storing and
 * restoring that layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/controls/SeparatorView.h"
#include "framework/io/Attributes.h"
#include "framework/io/Message.h"
#include "framework/lists/ExtensibleView.h"
#include "framework/lists/tests/ExpandRig.h"
#include "framework/views/values/ValueKinds.h"

namespace extensible_view_tests {

using expand_rig::TemplateController;
using expand_rig::TemplateWizard;
using Flags = UExtensibleView;

// Gives the edges as left,top,right,bottom rather than a width and height: "80,0,280,100" is 200
// wide and starts at 80.
std::string frameText(const UView* view) {
  const URect& f = view->getFrameRect();
  return std::to_string(f.left) + "," + std::to_string(f.top) + "," + std::to_string(f.right) + "," +
         std::to_string(f.bottom);
}

// A view of the given size in a 1000 x 1000 parent, on a value of 0..1 that tells at once.
struct Rig {
  Rig(uint32_t flags, const char* templateName, int32_t width, int32_t height)
      : value(new UIntValue(0, 1)), parent(new UView(URect(0, 0, 1000, 1000), "parent")) {
    value->setImmediate(true);
    // Starts at 1 x 1, so a base frame that matches the whole view shows that the view laid it
    // out. The raw pointer is kept for the checks, while adopt hands over the creation reference.
    base = new UView(URect(0, 0, 1, 1), "base");
    view = new UExtensibleView(URect(0, 0, width, height), value, flags, CmRef<UView>::adopt(base),
                               &controller, templateName);
    parent->addSubView(view);
  }
  // Neither base nor view is released here: the first was handed over by adopt, the second added
  // to the parent. The controller and wizard are still alive during these releases, since members
  // are destroyed after the destructor body.
  ~Rig() {
    parent->release();
    value->release();
  }
  TemplateWizard wizard;
  TemplateController controller;
  UIntValue* value;
  UView* parent;
  UView* base;
  UExtensibleView* view;
};

TEST(ExtensibleView, ASqueezedBaseKeepsTenPixelsOnEverySide) {
  struct Case {
    uint32_t flags;
    const char* extension;
    const char* base;
    uint32_t extAttach, baseAttach;
  };
  // The 250-pixel view is too small for the "wide" extension and the base together, so the base is
  // cut to 10 pixels: with kLeft the extension gets 0 to 240 and the base 240 to 250. In the first
  // four rows the extension lacks one bit of 0xF00 and the base has them all; kExtensionTakesAll
  // reverses that.
  const Case cases[] = {
      {Flags::kLeft, "0,0,240,250", "240,0,250,250", 0xB00, 0xF00},
      {Flags::kRight, "10,0,250,250", "0,0,10,250", 0xE00, 0xF00},
      {Flags::kTop, "0,0,250,240", "0,240,250,250", 0x700, 0xF00},
      {Flags::kBottom, "0,10,250,250", "0,0,250,10", 0xD00, 0xF00},
      {Flags::kLeft | Flags::kExtensionTakesAll, "0,0,240,250", "240,0,250,250", 0xF00, 0xE00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Rig rig(c.flags, "wide", 250, 250);
    EXPECT_EQ(frameText(rig.base), "0,0,250,250");
    EXPECT_FALSE(rig.view->isExtended());
    rig.value->setValue(1);
    ASSERT_TRUE(rig.view->isExtended());
    UView* extension = rig.view->getExtensionView();
    EXPECT_EQ(frameText(extension), c.extension);
    EXPECT_EQ(frameText(rig.base), c.base);
    EXPECT_EQ(extension->getAttachment(), c.extAttach);
    EXPECT_EQ(rig.base->getAttachment(), c.baseAttach);
    EXPECT_EQ(rig.controller.heard, (std::vector<std::string>{"View Added"}));
    EXPECT_EQ(rig.controller.built, 1);
    rig.value->setValue(1);
    EXPECT_EQ(rig.controller.built, 1) << "extended once";

    rig.value->setValue(0);
    EXPECT_FALSE(rig.view->isExtended());
    EXPECT_EQ(frameText(rig.base), "0,0,250,250");
    EXPECT_EQ(rig.base->getAttachment(), uint32_t(UView::kAttachMask));
    EXPECT_EQ(rig.controller.heard, (std::vector<std::string>{"View Added", "Reset State"}));
    // Only the address is compared, so this check doesn't depend on the extension outliving the
    // collapse.
    EXPECT_EQ(rig.controller.parents.back(), extension) << "the extension's state is reset";
    EXPECT_FALSE(rig.view->getSizeMemory().contains("defSize"));
  }
}

// The "side" extension is 80 wide: the view goes from 200 to 280 and the parent from 1000 to 1080,
// where a view without kGrow would take the 80 from its base.
TEST(ExtensibleView, AGrowingViewGrowsItsAncestorsAndShrinksBack) {
  Rig rig(Flags::kLeft | Flags::kGrow, "side", 200, 100);
  rig.value->setValue(1);
  EXPECT_EQ(frameText(rig.view), "0,0,280,100");
  EXPECT_EQ(frameText(rig.view->getExtensionView()), "0,0,80,100");
  EXPECT_EQ(frameText(rig.base), "80,0,280,100") << "the base keeps its size";
  EXPECT_EQ(rig.parent->getFrameRect().getWidth(), 1080);
  EXPECT_EQ(rig.view->getSizeMemory().getInt64("baseDefSize"), 200);
  rig.value->setValue(0);
  EXPECT_EQ(frameText(rig.view), "0,0,200,100");
  EXPECT_EQ(frameText(rig.base), "0,0,200,100");
  EXPECT_EQ(rig.parent->getFrameRect().getWidth(), 1000);

  // Made on a set value it extends at once and keeps the frame it was given.
  auto* value = new UIntValue(0, 1);
  value->setValue(1);
  // Declared before the view, so it is destroyed after it.
  TemplateController controller;
  UExtensibleView made(URect(0, 0, 200, 100), value, Flags::kTop | Flags::kGrow,
                       CmRef<UView>::adopt(new UView(URect(), "base")), &controller, "side");
  EXPECT_TRUE(made.isExtended());
  EXPECT_EQ(frameText(&made), "0,0,200,100");
  value->release();
}

TEST(ExtensibleView, RememberingRestoresADraggedSeparatorAtTheNextExtension) {
  struct Case {
    uint32_t flags;
    // A drag of 30 widens the extension from 77 to 107; without kRemember the next extension
    // starts at 77 again.
    int32_t again;  // the extension's width when extended again
  };
  const Case cases[] = {{Flags::kRight | Flags::kSeparator | Flags::kRemember, 107},
                        {Flags::kRight | Flags::kSeparator, 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Rig rig(c.flags, "side", 300, 100);
    EXPECT_EQ((rig.view->getFlags() & UView::kSaveState) != 0, (c.flags & Flags::kRemember) != 0);
    rig.value->setValue(1);
    USeparatorView* separator = rig.view->getSeparator();
    ASSERT_NE(separator, nullptr);
    EXPECT_EQ(separator->getSeparatorFlags(),
              uint32_t(USeparatorView::kLiveDrag | USeparatorView::kThin | USeparatorView::kKeepFirst));
    // The right-hand extension would start at 300 - 80 = 220; the separator's gap of 3 moves that
    // to 223 and leaves a width of 77.
    EXPECT_EQ(frameText(rig.view->getExtensionView()), "223,0,300,100") << "the bar's gap comes off";
    EXPECT_EQ(rig.view->getSizeMemory().getInt64("defSize"), 77);
    // The extension lies right of the bar, so a negative move widens it: 77 + 30 = 107.
    separator->moveBy(-30, true);
    EXPECT_EQ(rig.view->getExtensionView()->getFrameRect().getWidth(), 107);

    FMessage reset("Reset Position");
    reset.setObject("Separator", separator, false);
    EXPECT_EQ(rig.view->notify(reset), 1);
    EXPECT_EQ(rig.view->getExtensionView()->getFrameRect().getWidth(), 77) << "back to the default";
    // Repeats the drag that the reset undid, so the collapse below happens at 107 and not at the
    // default.
    separator->moveBy(-30, true);

    rig.value->setValue(0);
    EXPECT_EQ(rig.view->getSeparator(), nullptr);
    // Only the base is left; the separator goes together with the extension.
    EXPECT_EQ(rig.view->getSubViewCount(), 1);
    rig.value->setValue(1);
    EXPECT_EQ(rig.view->getExtensionView()->getFrameRect().getWidth(), c.again);
    EXPECT_FALSE(rig.view->getSizeMemory().contains("lastExtendedSize")) << "used once";
    FMessage other("Reset Position");
    EXPECT_EQ(rig.view->notify(other), 0) << "no separator named";
  }
}

TEST(ExtensibleView, StateKeepsTheFramesOrTheRememberedSize) {
  Rig rig(Flags::kLeft, "side", 300, 100);
  rig.value->setValue(1);
  FAttributes stored;
  rig.view->storeState(stored);
  ASSERT_TRUE(stored.contains("BaseViewRect"));
  ASSERT_TRUE(stored.contains("ExtendedViewRect"));
  // Both frames are changed first, otherwise the checks after restoreState would pass even if it
  // did nothing.
  rig.view->getExtensionView()->setFrameRect(URect(0, 0, 50, 100), false);
  rig.base->setFrameRect(URect(50, 0, 300, 100), false);
  rig.view->restoreState(stored);
  EXPECT_EQ(frameText(rig.view->getExtensionView()), "0,0,80,100");
  EXPECT_EQ(frameText(rig.base), "80,0,300,100");
  FAttributes outside;
  // The base's right edge at 5000 lies far outside the 300-wide view, while the extension's frame
  // would fit by itself.
  outside.setObject("BaseViewRect", new URect(0, 0, 5000, 100), true);
  outside.setObject("ExtendedViewRect", new URect(0, 0, 10, 100), true);
  rig.view->restoreState(outside);
  EXPECT_EQ(frameText(rig.base), "80,0,300,100") << "frames beyond the view are refused";

  Rig remembering(Flags::kRight | Flags::kSeparator | Flags::kRemember, "side", 300, 100);
  remembering.value->setValue(1);
  remembering.view->getSeparator()->moveBy(-20, true);
  // Collapsing before storeState leaves the dragged width, 77 + 20 = 97, as lastExtendedSize
  // instead of as a live frame.
  remembering.value->setValue(0);
  FAttributes memory;
  remembering.view->storeState(memory);
  EXPECT_EQ(memory.getInt64("lastExtendedSize"), 97);
  EXPECT_TRUE(memory.contains("extendedAttributes"));
  Rig later(Flags::kRight | Flags::kSeparator | Flags::kRemember, "side", 300, 100);
  // Restored while still collapsed, because the remembered size is applied by the next extension.
  later.view->restoreState(memory);
  later.value->setValue(1);
  EXPECT_EQ(later.view->getExtensionView()->getFrameRect().getWidth(), 97);
}

}  // namespace extensible_view_tests
