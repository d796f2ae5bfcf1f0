/*
 * Gives the front-panel descriptors their destructors, the constructors with work to do, and the
 * index lookups of the three classes that own lists. Those lookups share one bounds-checked
 * helper, so they treat a bad index alike. What they return stays owned by the list it came from.
 */
#include "engine/content/GraphicalObjects.h"

namespace {

// A borrowed pointer to one item. With three items, index 2 gives the last one, while 3 and -1
// give null.
template <typename T>
T* itemAt(const std::vector<std::unique_ptr<T>>& items, int index) {
  // The sign is tested first, so only a non-negative index is cast to the unsigned size type.
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return nullptr;
  return items[static_cast<std::size_t>(index)].get();
}

}  // namespace

GraphicalCoordinates::~GraphicalCoordinates() = default;
GraphicalPage::~GraphicalPage() = default;
MouseArea::~MouseArea() = default;
VTLRGBColor::~VTLRGBColor() = default;

GraphicalObject::GraphicalObject() : mouseArea_(std::make_unique<MouseArea>()) {}
GraphicalObject::~GraphicalObject() = default;

void GraphicalObject::setMouseArea(std::unique_ptr<MouseArea> area) {
  // The old area dies in this assignment, so a pointer taken earlier from getMouseArea() must not
  // be used afterwards.
  mouseArea_ = area ? std::move(area) : std::make_unique<MouseArea>();
}

GraphicalImage::GraphicalImage() = default;
GraphicalImage::~GraphicalImage() = default;
GraphicalHotSpot::~GraphicalHotSpot() = default;
GraphicalMultiParam::~GraphicalMultiParam() = default;
GraphicalCopyPasteButton::~GraphicalCopyPasteButton() = default;

// Text fields start with the flag on, while GraphicalImage starts it off; the member is private
// there, hence the setter.
GraphicalTextField::GraphicalTextField() { setFlag(true); }
GraphicalTextField::~GraphicalTextField() = default;

GraphicalOffset::~GraphicalOffset() = default;
GraphicalWebsite::GraphicalWebsite() = default;
GraphicalWebsite::~GraphicalWebsite() = default;
GraphicalFileSelector::GraphicalFileSelector() = default;
GraphicalFileSelector::~GraphicalFileSelector() = default;
GraphicalSaveDialog::~GraphicalSaveDialog() = default;
GraphicalMemoryButton::~GraphicalMemoryButton() = default;
SilentGraphicalMemoryButton::~SilentGraphicalMemoryButton() = default;
GraphicalAboutScreen::~GraphicalAboutScreen() = default;
OverlayImageInfo::OverlayImageInfo() = default;
OverlayImageInfo::~OverlayImageInfo() = default;

GraphicalBendySlider::~GraphicalBendySlider() = default;
GraphicalObject* GraphicalBendySlider::getObject(int index) const { return itemAt(objects_, index); }

GraphicalBendySliderContainer::~GraphicalBendySliderContainer() = default;
GraphicalBendySlider* GraphicalBendySliderContainer::getSlider(int index) const { return itemAt(sliders_, index); }

GraphicalBackground::~GraphicalBackground() = default;
GraphicalImage* GraphicalBackground::getImage(int index) const { return itemAt(images_, index); }
