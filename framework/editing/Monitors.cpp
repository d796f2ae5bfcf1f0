/*
 * Answers where the desktop's monitors lie and fits rectangles to them. Queries go through
 * system(), and those that need single monitors enumerate afresh into a MonitorTable on the stack,
 * so no geometry is cached. Only the monitor count outlives a call: it stays 1 until
 * updateMonitorCount runs, and getScreenRect, getPrimaryMonitorIndex and getMonitorIndexAt depend
 * on it. keepRectOnMonitor and centerRect refresh it themselves.
 */
#include "framework/editing/Monitors.h"

#include <windows.h>

namespace {

class Win32Monitors : public UMonitorSystem {
 public:
  bool hasMultiMonitor() override { return GetSystemMetrics(SM_CMONITORS) > 0; }
  int getMetric(int index) override { return GetSystemMetrics(index); }
  bool enumerate(UMonitorSink& sink) override {
    return EnumDisplayMonitors(nullptr, nullptr, &Win32Monitors::visit,
                               reinterpret_cast<LPARAM>(&sink)) != FALSE;
  }

 private:
  static BOOL CALLBACK visit(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFO mi{};
    // GetMonitorInfoA fails unless the size is filled in first.
    mi.cbSize = sizeof mi;
    UMonitorInfo info;
    if (GetMonitorInfoA(monitor, &mi)) {
      info.full = URectCoords{mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right,
                              mi.rcMonitor.bottom};
      info.work = URectCoords{mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom};
      info.primary = (mi.dwFlags & MONITORINFOF_PRIMARY) != 0;
    }
    // A monitor whose details cannot be read is still added, with default values, so indices keep
    // to the enumeration order.
    return reinterpret_cast<UMonitorSink*>(data)->add(info) ? TRUE : FALSE;
  }
};

// The fixed table enumeration fills; it stops taking monitors at its capacity.
struct MonitorTable : UMonitorSink {
  UMonitorInfo entries[UDesktopMonitors::kCapacity];
  int count = 0;
  bool ok = false;
  bool add(const UMonitorInfo& info) override {
    if (count >= UDesktopMonitors::kCapacity) return false;
    entries[count++] = info;
    return count < UDesktopMonitors::kCapacity;
  }
  bool read() {
    ok = UDesktopMonitors::system().enumerate(*this);
    return ok;
  }
};

UMonitorSystem* gInstalled = nullptr;
int gMonitorCount = 1;

}  // namespace

UMonitorSystem& UDesktopMonitors::system() {
  static Win32Monitors live;
  return gInstalled ? *gInstalled : live;
}

// The pointer is stored as given and never deleted here, so the system must outlive its
// installation.
void UDesktopMonitors::setSystem(UMonitorSystem* system) { gInstalled = system; }

int UDesktopMonitors::updateMonitorCount() {
  UMonitorSystem& s = system();
  gMonitorCount = s.hasMultiMonitor() ? s.getMetric(SM_CMONITORS) : 1;
  if (gMonitorCount < 1) gMonitorCount = 1;
  return gMonitorCount;
}

int UDesktopMonitors::getMonitorCount() { return gMonitorCount; }

int UDesktopMonitors::getPrimaryMonitorIndex() {
  MonitorTable table;
  if (!table.read()) return 0;
  // The cached count bounds the search too: until updateMonitorCount has run, only entry 0 is
  // looked at.
  for (int i = 0; i < table.count && i < gMonitorCount; ++i) {
    if (table.entries[i].primary) return i;
  }
  return 0;
}

bool UDesktopMonitors::getMonitorRect(int index, URect& out, bool workArea) {
  MonitorTable table;
  if (table.read() && index >= 0 && index < table.count) {
    const UMonitorInfo& info = table.entries[index];
    static_cast<URectCoords&>(out) = workArea ? info.work : info.full;
  } else {
    out = getFrameRect();
  }
  return true;
}

int UDesktopMonitors::getMonitorIndexAt(const UPoint& point) {
  // With one monitor the answer is known without enumerating.
  if (gMonitorCount <= 1) return 0;
  MonitorTable table;
  if (!table.read()) return 0;
  for (int i = 0; i < table.count; ++i) {
    if (table.entries[i].full.containsPoint(point)) return i;
  }
  // A point on no monitor gets 0, the same answer as a point on the first.
  return 0;
}

bool UDesktopMonitors::keepRectOnMonitor(const UPoint& point, URect& rect, int margin) {
  updateMonitorCount();
  MonitorTable table;
  if (!table.read()) return false;
  for (int i = 0; i < table.count; ++i) {
    if (!table.entries[i].full.containsPoint(point)) continue;
    // The margin is applied to the full rectangle, not the work area. The monitor is chosen by the
    // point, wherever rect lies.
    URect area(table.entries[i].full);
    area.insetXY(margin, margin);
    return rect.moveInside(area);
  }
  return false;
}

URect UDesktopMonitors::getScreenRect() {
  UMonitorSystem& s = system();
  if (gMonitorCount <= 1) {
    return URect(0, 0, s.getMetric(SM_CXFULLSCREEN), s.getMetric(SM_CYFULLSCREEN));
  }
  if (!s.hasMultiMonitor()) {
    return URect(0, 0, s.getMetric(SM_CXSCREEN), s.getMetric(SM_CYSCREEN));
  }
  const int x = s.getMetric(SM_XVIRTUALSCREEN);
  const int y = s.getMetric(SM_YVIRTUALSCREEN);
  // The origin can be negative: with a second 1920-wide monitor left of a 1920-wide primary, x is
  // -1920, the width 3840 and the right edge 1920.
  return URect(x, y, x + s.getMetric(SM_CXVIRTUALSCREEN), y + s.getMetric(SM_CYVIRTUALSCREEN));
}

URect UDesktopMonitors::getFrameRect() {
  const URect screen = getScreenRect();
  return URect(0, 0, screen.getWidth(), screen.getHeight());
}

URect& UDesktopMonitors::centerRect(URect& rect) {
  // The count picks the branch below, so it is refreshed first.
  updateMonitorCount();
  URect area;
  if (gMonitorCount < 2) {
    area = getFrameRect();
  } else {
    getMonitorRect(getPrimaryMonitorIndex(), area, false);
  }
  return rect.centerIn(area);
}
