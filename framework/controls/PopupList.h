// UPopupListClient: the adapter between a list-like view and the pick list. UPopupListWindow:
// a pop-up that tracks the mouse over the list, highlights the cell under it, scrolls while the
// pointer is held beyond the list, and reports the chosen cell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/controls/PopupPlacement.h"
#include "framework/controls/PopupWindow.h"

class UScrollView;
class UKeyCode;

class UPopupListClient {
 public:
  explicit UPopupListClient(UView* listView) : listView_(listView) {}
  virtual ~UPopupListClient() = default;
  UPopupListClient(const UPopupListClient&) = delete;
  UPopupListClient& operator=(const UPopupListClient&) = delete;

  // The cell under a point in list coordinates.
  virtual bool hitTest(const UPoint& point, int32_t* row, int32_t* column) = 0;
  virtual void setHighlight(int32_t row, int32_t column, bool on) = 0;
  // False when the list has no selection.
  virtual bool getSelection(int32_t* row, int32_t* column) = 0;
  // A chance to take a click before tracking.
  virtual bool handleClick(const UPoint& /*point*/) { return false; }
  virtual CmObject* getWindowExtension() { return nullptr; }

  // The pick-list loop at a screen point: true when the user accepted a cell. False at once
  // while another pick list runs. The list view goes into the pop-up for the loop and is
  // taken out again afterwards; it stays the caller's.
  bool runPopupList(const UPoint& screenPoint, int32_t* row, int32_t* column, int style);
  UView* getListView() const { return listView_; }

 private:
  UView* listView_;
};

// A pick list of text rows: the lists library makes the string list and its matrix adapter for
// it and runs runPopupList. Until one is installed, callers fall back to a native menu.
struct UPickListRequest {
  UPoint screenPoint;          // the list's top-left corner
  int32_t width = 0;           // the list's size
  int32_t height = 0;
  uint32_t style = 0;          // the string list's style bits
  std::vector<std::string> rows;
  int32_t selected = -1;       // the row selected and scrolled into view, -1 for none
};
// The accepted row, or -1.
using UPickListMaker = int32_t (*)(const UPickListRequest& request);
// Answers the maker replaced; null uninstalls.
UPickListMaker setPickListMaker(UPickListMaker maker);
UPickListMaker getPickListMaker();

class UPopupListWindow : public UPopupWindow {
  CM_CLASS_NAME(UPopupWindow, UPopupWindow)
 public:
  UPopupListWindow(UPopupListClient* client, uint32_t style, UView* listView, const URect& frame,
                   int32_t* row, int32_t* column, bool* result);

  bool onMouseDown(const UPoint& point) override;
  bool onMouseUp(const UPoint&) override { return true; }
  bool onMouseEnter(const UPoint& point) override {
    onMouseMove(point);
    return true;
  }
  bool onMouseLeave(const UPoint&) override { return true; }
  bool onMouseMove(const UPoint& point) override;
  bool onKeyDown(const UKeyCode& key) override;
  bool onKeyUp(const UKeyCode&) override { return true; }
  // Losing the activation ends the list while it closes on deactivation (the default).
  void deactivate() override;

  // Milliseconds between scroll steps with the pointer d pixels beyond the list.
  static uint32_t scrollInterval(int32_t distance);
  // The tracking loop after a click in the list.
  void track();

 private:
  void finish(bool value);
  // Ends the list: it is no longer the current one and closes.
  void dismiss();
  UPoint toList(const UPoint& screen) const;

  UScrollView* scrollView_ = nullptr;
  UPopupListClient* client_;
  UView* list_;
  int32_t* row_;
  int32_t* column_;
  bool* result_;
};

// The running pick list's window, or null (lent).
UPopupListWindow* getCurrentPopupList();
