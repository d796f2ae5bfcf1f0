// PPanelList: what the panel strip needs of the studio's device panels. PPanelStrip: the small
// "Devices" panel with one button per device panel. PPanelStripFactory: the window factory
// through which the window manager reopens the strip.
#pragma once

#include <cstdint>

#include "framework/shell/WindowLayout.h"
#include "framework/views/WindowKinds.h"

class PPanelList {
 public:
  virtual int32_t countPanels() = 0;
  // Lent; the untranslated name.
  virtual const char* getPanelName(int32_t index) = 0;
  virtual void openPanel(int32_t index) = 0;

 protected:
  ~PPanelList() = default;
};

class PPanelStrip : public UPanel {
  CM_CLASS_NAME(PPanelStrip, UPanel)
 public:
  static constexpr int32_t kFirstTag = 1000;
  static constexpr uint32_t kStripStyle = 0x20D2;
  static constexpr int32_t kButtonWidth = 100;
  static constexpr int32_t kTopOffset = 100;  // below the screen rectangle's top

  // One button per panel of the list (not counted; null: none), in list order. The strip is
  // sized, put at the screen's right edge and opened.
  explicit PPanelStrip(PPanelList* panels);

  // A button's value (tag 1000 + position) opens that panel.
  using UPanel::update;
  void update(CmObject* sender, int32_t hint) override;
  PPanelList* getPanels() const { return panels_; }

 private:
  PPanelList* panels_;
};

class PPanelStripFactory : public UWindowFactory {
  CM_CLASS_NAME(PPanelStripFactory, UWindowFactory)
 public:
  const char* getFactoryID() override { return "PPanelStrip"; }
  bool isFactoryOf(UWindow* window) override;
  bool closesForLayout(UWindow*, int32_t) override { return true; }
  // The open strip, else the one the studio opens (it belongs to the desktop); null without a
  // studio.
  UWindow* createWindow(int32_t context) override;
  // The one instance, made and given to the window manager on first use (the start-up hook
  // "PPanelStripFactory").
  static PPanelStripFactory& instance();
};

// Makes the studio open this strip over its own device panels.
void registerPanelStrip();
