// What pop-ups need of the desktop's monitors: the work area under a point and the monitor
// count. The desktop service installs the monitors' own answers; without them there is one
// monitor with the system's work area.
#pragma once

#include "framework/views/Geometry.h"

struct UPopupMonitors {
  URect (*workAreaAt)(const UPoint& screenPoint) = nullptr;
  int (*monitorCount)() = nullptr;
};

// A null entry restores its default.
void setPopupMonitors(const UPopupMonitors& monitors);
URect getPopupWorkArea(const UPoint& screenPoint);
// At least 1.
int getPopupMonitorCount();
// rect moved inside the work area of the monitor at its top-left, 8 pixels from its edges.
URect placePopupRect(const URect& rect);
