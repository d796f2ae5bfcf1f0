// The outline a window takes: a region object that the window keeps (setWindowRegion) and
// applies when it is set and after each resize. The layout views make the regions.
#pragma once

#include "framework/base/Object.h"

class UWindow;

class UWindowRegion : public CmObject {
  CM_CLASS_NAME(UWindowRegion, CmObject)
 public:
  // Gives the window's native window its outline (a copy of the region, which the window owns
  // from then on); nothing for a window without a native window.
  virtual void applyToWindow(UWindow* window) = 0;
};
