// PPortSetupDef: the ports matrix (device, direction, system name, "Show As", visibility, state).
// PPortValue: a menu value of the ports one port can connect to (the value is the chosen port's
// registration number, 0 for none). PPortSelectionDef: the pop-up list a PPortValue shows.
// refreshPortValues: the registry's first step of a change report.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/app/OptionMenu.h"
#include "framework/base/Arrays.h"
#include "framework/base/String.h"
#include "framework/devices/PortRegistry.h"
#include "framework/lists/MatrixDef.h"

class UColumnList;

class PPortSetupDef : public UMatrixDef {
  CM_CLASS(PPortSetupDef, UMatrixDef)
 public:
  enum Column : int {
    kDeviceColumn = 0,
    kDirectionColumn = 1,
    kSystemNameColumn = 2,
    kShowAsColumn = 3,
    kVisibleColumn = 4,
    kStateColumn = 5,
    kColumnCount = 6,
  };

  // Copies the filter with both visibilities, follows the registry and loads the rows.
  explicit PPortSetupDef(const PPortFilter& filter);
  ~PPortSetupDef() override;
  PPortSetupDef(const PPortSetupDef&) = delete;
  PPortSetupDef& operator=(const PPortSetupDef&) = delete;
  // Not cloneable: it follows the registry as one object.
  CmObject* clone() const override { return nullptr; }

  // The six columns; a new list the caller releases.
  static UColumnList* columns();
  // Rows become the registered ports the filter accepts, sorted by device name, then outputs
  // before inputs, then (but for "audio") system name.
  void reload();
  int32_t getRowCount() const { return rows_.getCount(); }
  PPort* getRowPort(int32_t row) const;  // lent; null outside the rows
  const PPortFilter& getFilter() const { return filter_; }

  void viewAttached() override;
  bool refreshRows() override;
  bool drawCell(UDrawPort& port, const URect& cellRect, int column, int row) override;
  bool cellClicked(const URect& cellRect, int column, int row, int byKeyboard) override;
  // Column 3 edits "Show As"; column 4 (click kind 0) toggles visibility, asking first when the
  // port has connections to other than "merged" ports. False for column 4 with another kind.
  bool cellAction(const URect& cellRect, int column, int row, int clickKind);
  // The registry: reload. The "Show As" edit's value: the current row's user name.
  void update(CmObject* sender, int32_t hint) override;

  // The cell texts of columns 0, 1, 2, 3 and 5.
  static void getCellText(PPort& port, int column, CmString& text);
  // Empty text or the system name clears the user name.
  static void applyShowAs(PPort& port, const char* text);
  // True when the user confirmed (or nothing needed asking) and the visibility was inverted.
  static bool toggleVisible(PPort& port);

 private:
  CmArray rows_;  // shared references
  PPortFilter filter_;
};

class PPortValue : public UMenuValue, public IPopupSelector {
  CM_CLASS(PPortValue, UMenuValue)
 public:
  static constexpr int32_t kNotConnected = 0;
  // Pop-up list geometry: rows shown before a scroll bar is needed.
  static constexpr int32_t kMostRowsShown = 12;

  // port: referenced and followed (may be null). The filter is copied with "alias" excluded.
  PPortValue(PPort* port, const PPortFilter& filter);
  ~PPortValue() override;
  PPortValue(const PPortValue&) = delete;
  PPortValue& operator=(const PPortValue&) = delete;
  CmObject* clone() const override { return nullptr; }

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }

  // Releases the old port, takes a reference to the new one and follows it; the filter's
  // direction becomes the opposite kind; selects its first registered connection.
  void setPort(PPort* port);
  PPort* getPort() const { return port_; }  // lent
  const PPortFilter& getFilter() const { return filter_; }
  // The port's number (0 for null) becomes the value when it differs.
  void selectPort(PPort* port);
  // selectPort with the port's first registered connection (null when none).
  void reselect();
  // Registry change: values without a port or of the changed port's type reselect (not for
  // 101), then tell their dependents hint 1.
  void registryChanged(PPort* changed, int32_t code);
  // The values alive, each hearing registry changes.
  static size_t countLive();

  // The menu: "Not Connected" (tag 0), a separator and the ports in groups.
  void rebuildMenu();
  void beginMenuUpdate() override { rebuildMenu(); }
  void endMenuUpdate() override;

  // Display name of the registered port with number n; "Not Connected" when none.
  static void getItemText(int32_t number, CmString& text);
  void getTextForValue(int32_t value, CmTextBase& text) override;
  // The display name of the port's first registered connection ("Not Connected" when none).
  void getText(CmTextBase& text) override;
  void update(CmObject* sender, int32_t hint) override;

  // The pop-up list; true when the user chose a port row (the value then set as a user edit).
  bool showPopup(const UPoint& screenPoint);
  void FW_COMCALL showPopupSelector(const UPoint& screenPoint) override { showPopup(screenPoint); }
  // The row first selected in the pop-up list.
  int32_t initialPopupRow() const;
  // The pop-up's columns: a new list the caller releases.
  UColumnList* popupColumns() const;

  // Items of the menu between showing and closing: port per row (null for "Not Connected" and
  // separators).
  PPort* getRowPort(int32_t row) const;
  bool isSeparatorRow(int32_t row) const;

  // Where the pop-up goes: moved up so that up to 12 rows fit above the desktop's bottom, cut
  // with a scroll bar when still not all fit.
  struct PopupPlacement {
    int32_t top = 0;
    int32_t height = 0;
    bool scroll = false;
  };
  static PopupPlacement placePopup(int32_t top, int32_t itemCount, int32_t rowHeight,
                                   int32_t frameHeight, int32_t desktopBottom);

  // "[ A ] [ B ] ..." of a port's first two connections; empty without any.
  static void connectionSummary(PPort& port, CmString& text);
  // Stable insertion order of rebuildMenu: negative when a goes first.
  static int comparePorts(PPort& a, PPort& b);
  // Sorting rank of a subtype: "merged", "virtual", "proxy", "system", "extern", "side" first.
  static int subtypeRank(const char* subtype);

 private:
  PPort* port_ = nullptr;  // one reference; this value is its dependent
  PPortFilter filter_;
  std::vector<PPort*> menuPorts_;  // per menu item, null for others than ports (not owned)
};

// Every PPortValue re-reads its selection for a registry change (the registry's step 1).
void refreshPortValues(PPort* changed, int32_t code);

class PPortSelectionDef : public UMatrixDef {
  CM_CLASS(PPortSelectionDef, UMatrixDef)
 public:
  // The value is borrowed: it outlives the pop-up.
  explicit PPortSelectionDef(PPortValue* value) : value_(value) {}
  PPortSelectionDef(const PPortSelectionDef&) = delete;
  PPortSelectionDef& operator=(const PPortSelectionDef&) = delete;
  CmObject* clone() const override { return nullptr; }

  bool drawCell(UDrawPort& port, const URect& cellRect, int column, int row) override;
  bool canActivateCell(int column, int row) override;
  PPortValue* getValue() const { return value_; }

 private:
  PPortValue* value_;
};
