/*
 * Answers the work area and monitor count through two replaceable functions kept in gMonitors, and
 * uses the work area to keep a pop-up's rectangle off the screen edges.
 */
#include "framework/controls/PopupPlacement.h"

#include <windows.h>

namespace {

constexpr int32_t kEdgeGap = 8;

URect systemWorkArea(const UPoint&) {
  RECT r{0, 0, 0, 0};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0)) return URect(0, 0, 1024, 768);
  return URect(r.left, r.top, r.right, r.bottom);
}

int oneMonitor() { return 1; }

UPopupMonitors gMonitors{&systemWorkArea, &oneMonitor};

}  // namespace

void setPopupMonitors(const UPopupMonitors& monitors) {
  gMonitors.workAreaAt = monitors.workAreaAt ? monitors.workAreaAt : &systemWorkArea;
  gMonitors.monitorCount = monitors.monitorCount ? monitors.monitorCount : &oneMonitor;
}

URect getPopupWorkArea(const UPoint& screenPoint) { return gMonitors.workAreaAt(screenPoint); }

int getPopupMonitorCount() {
  const int count = gMonitors.monitorCount();
  return count < 1 ? 1 : count;
}

URect placePopupRect(const URect& rect) {
  URect area = getPopupWorkArea(UPoint(rect.left, rect.top));
  area.inset(kEdgeGap);
  URect out(rect);
  // Right and bottom are corrected before left and top, so a rectangle larger than the area keeps
  // its top-left corner in view. With a right limit of 1016, a rectangle at 1000 of width 100
  // moves to 916.
  if (out.right > area.right) out.offset(area.right - out.right, 0);
  if (out.bottom > area.bottom) out.offset(0, area.bottom - out.bottom);
  if (out.left < area.left) out.offset(area.left - out.left, 0);
  if (out.top < area.top) out.offset(0, area.top - out.top);
  return out;
}
