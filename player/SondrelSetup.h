// The player's setup dialog. SondrelSetup: its controller (driver, routing, MIDI input, tempo and
// signature, hybrid ReWire mode). SondrelSetupDialog: the panel that shows it. SondrelRoutingDef:
// the routing matrix's rows, speaker labels and driver columns.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Text.h"
#include "framework/lists/MatrixDef.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/values/ControllerBase.h"
#include "framework/views/values/ValueList.h"

class KzoPlugin;
class SondrelMidiIn;
class SondrelRouting;
class UIDescriptionElement;
class UMatrixView;
class ZepoAudioDevice;

class SondrelRoutingDef : public UMatrixDef {
 public:
  // Predefined colours of a row's background by its speaker label.
  enum CellColor : int { kWhite = 1, kLight = 2, kLighter = 4, kLightRed = 13, kLightBlue = 19 };

  // The rows and labels of the plug-in (may be null: none) and the driver columns of the device
  // (may be null: none); the routing is lent and read for the routed column.
  SondrelRoutingDef(KzoPlugin* plugin, ZepoAudioDevice* device, SondrelRouting* routing);
  SondrelRoutingDef(const SondrelRoutingDef& other) = default;
  CmObject* clone() const override { return new SondrelRoutingDef(*this); }

  // "%02d: %s" per driver output channel, numbered from 1.
  void rebuildColumnNames();
  bool drawCell(UDrawPort& port, const URect& cellRect, int column, int row) override;
  // Column 2: the pop-up of driver channels; a new choice re-routes the row.
  bool cellClicked(const URect& cellRect, int column, int row, int byKeyboard) override;

  // The background of a label: "M" white, "Lfe" light red (before "L"), "L", "R", "C", else white.
  static int labelColor(const char* label);
  // The row's text in a column (empty when none).
  const char* cellText(int column, int row) const;
  // Chooses driver channel c for the row: when c is new for the row, the port is set and, when
  // channel c is inactive, the bridge applies the routing again (which restarts the device).
  void chooseChannel(int row, int32_t channel);

  int32_t getRowCount() const { return int32_t(rowNames_.size()); }
  int32_t getColumnNameCount() const { return int32_t(columnNames_.size()); }

 private:
  ZepoAudioDevice* device_;
  SondrelRouting* routing_;
  std::vector<CmText> rowNames_;
  std::vector<CmText> speakerLabels_;
  std::vector<CmText> columnNames_;
};

class SondrelSetup : public FController {
  CM_CLASS(SondrelSetup, FController)
 public:
  enum Tag : int32_t {
    kZepoDevice = 1000,
    kZepoControlPanel = 1001,
    kMidiInput = 1002,
    kMidiReset = 1003,
    kTempo = 1004,
    kSigNumerator = 1005,
    kSigDenominator = 1006,
    kClose = 1007,
    kHybridMode = 1008,
  };
  static constexpr const char* kTemplateName = "SondrelSetup";
  static constexpr const char* kSettingsGroup = "sondrel";

  // Builds the values from the player's objects as they are now (the global bridge and device,
  // the MIDI input) and follows the routing table while the bridge exists.
  SondrelSetup();
  // Stores tempo and signature under "sondrel", stops following the routing table.
  ~SondrelSetup() override;
  SondrelSetup(const SondrelSetup&) = delete;
  SondrelSetup& operator=(const SondrelSetup&) = delete;
  CmObject* clone() const override { return nullptr; }

  UValue* findValue(const char* name) override { return values_.findValue(name); }
  // "zepoMode" while the audio bridge exists.
  bool testCondition(const char* name) override;
  // "routingMatrix": the matrix view (made once; the builder takes the reference).
  CmObject* createView(UIDescriptionElement* element, CmObject* description) override;
  // From the routing table: the matrix refreshed. From a value: its action, then the plug-in's
  // transport record gets the tempo and signature.
  void update(CmObject* sender, int32_t hint) override;

  void fillDeviceMenu();
  void refreshRouting();
  // Stops the device, saves the routing, opens the driver (the old one again on failure, with
  // "Failed to open ZEPO Device "…"!"), loads its routing and restarts the device.
  void selectDevice(int32_t index);

  // The dialog closed by "close" (lent; null: none).
  void setDialog(UWindow* dialog) { dialog_ = dialog; }
  UValueList& getValues() { return values_; }
  UMatrixView* getMatrix() const { return matrix_; }
  SondrelRoutingDef* getRoutingDef() const { return routingDef_; }

  // The player's MIDI input the dialog works on (lent; the application sets it while the input
  // exists, null when it goes). Without one the audio bridge's input is used.
  static void setMidiInput(SondrelMidiIn* midi);
  static SondrelMidiIn* getMidiInput();
  // The process-wide tempo and signature (120, 4/4 at start).
  static int32_t getTempo();
  static int32_t getNumerator();
  static int32_t getDenominator();
  static void setTempoAndSignature(int32_t tempo, int32_t numerator, int32_t denominator);

 private:
  void applyValue(UValue* value);
  void connectMidiInput(UValue* value);
  void followRouting(bool on);

  UValueList values_;
  UWindow* dialog_ = nullptr;
  UMatrixView* matrix_ = nullptr;          // owned by the dialog's views
  SondrelRoutingDef* routingDef_ = nullptr;  // owned by the matrix
  SondrelRouting* followed_ = nullptr;       // one reference while followed
};

class SondrelSetupDialog : public UPanel {
  CM_CLASS(SondrelSetupDialog, UPanel)
 public:
  // "Preferences": the template built for a new controller, fitted and made top-most.
  SondrelSetupDialog();
  ~SondrelSetupDialog() override;
  SondrelSetupDialog(const SondrelSetupDialog&) = delete;
  SondrelSetupDialog& operator=(const SondrelSetupDialog&) = delete;
  CmObject* clone() const override { return nullptr; }

  // Lent; null when the template could not be built.
  SondrelSetup* getSetup() const { return setup_; }

 private:
  SondrelSetup* setup_ = nullptr;  // one reference
};

// The built-in setup template merged into the global wizard's description.
bool loadSondrelSetupDescription();
// Registers the dialog's classes and the start-up hook "SondrelSetup" that merges the template.
// Repeating it changes nothing.
void registerSondrelSetup();
