// Monitor geometry of the desktop. The system is reached through UMonitorSystem, so tests can
// stand in any set of monitors.
#pragma once

#include "framework/views/Geometry.h"

struct UMonitorInfo {
  URectCoords full;
  URectCoords work;
  bool primary = false;
};

// Receives monitors in order; answers false when it takes no more.
class UMonitorSink {
 public:
  virtual bool add(const UMonitorInfo& info) = 0;

 protected:
  ~UMonitorSink() = default;
};

class UMonitorSystem {
 public:
  virtual ~UMonitorSystem() = default;
  // Whether the multi-monitor functions and metrics exist.
  virtual bool hasMultiMonitor() = 0;
  virtual int getMetric(int index) = 0;
  // False when enumeration fails.
  virtual bool enumerate(UMonitorSink& sink) = 0;
};

class UDesktopMonitors {
 public:
  static constexpr int kCapacity = 16;

  // The live system unless a test installed another one (nullptr restores it).
  static UMonitorSystem& system();
  static void setSystem(UMonitorSystem* system);

  // SM_CMONITORS when available, else 1.
  static int updateMonitorCount();
  static int getMonitorCount();
  static int getPrimaryMonitorIndex();
  // Falls back to the desktop frame when the monitor cannot be read; always true.
  static bool getMonitorRect(int index, URect& out, bool workArea);
  static int getMonitorIndexAt(const UPoint& point);
  static bool keepRectOnMonitor(const UPoint& point, URect& rect, int margin);
  // The full-screen client area for one monitor, else the virtual screen.
  static URect getScreenRect();
  // The desktop frame: the screen rectangle's size at (0, 0).
  static URect getFrameRect();
  static URect& centerRect(URect& rect);
};
