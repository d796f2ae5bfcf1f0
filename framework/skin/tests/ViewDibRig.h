// A window drawing into a white 24 x 24 DIB, holding one view drawn once at the origin.
#pragma once

#include "framework/views/DrawDevice.h"
#include "framework/views/Window.h"
#include "framework/views/tests/DrawFixture.h"

namespace skin_test_support {

struct ViewDibRig {
  DibCanvas canvas{24, 24};
  UWindow* window = new UWindow(URect(0, 0, 24, 24), nullptr);
  UPhysicalDrawDevice* device = new UPhysicalDrawDevice(canvas.dc());
  // The window holds the view from now on.
  explicit ViewDibRig(UView* view) {
    window->setDrawDevice(device);
    window->addSubView(view);
    canvas.clear();
    view->draw(URect(0, 0, 24, 24));
  }
  ~ViewDibRig() {
    device->release();
    window->release();
  }
  ViewDibRig(const ViewDibRig&) = delete;
  ViewDibRig& operator=(const ViewDibRig&) = delete;
};

}  // namespace skin_test_support
