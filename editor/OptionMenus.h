// Option menus of the front panel: VTLOptionMenu (a toolkit menu placed by a
// descriptor), VTLOptionMenuView (fills it from an enumerated or integer parameter,
// with genre submenus when asked), PresetOptionMenuView (the stored presets of a
// compound) and BendyOptionMenu (the pop-up of names a bendy slider opens).
#pragma once

#include "editor/AGraphicObj.h"
#include "editor/PluginObjView.h"
#include "editor/TextTables.h"
#include "editor/toolkit/KgOptionMenu.h"

#include <memory>
#include <string>
#include <vector>

class ADspModule;
class ADspParam;
class BendySlider;
class EnumParam;
class GraphicalImage;
class VTLOptionMenuView;

class VTLOptionMenu : public KgOptionMenu, public AGraphicObj {
 public:
  // descriptor null: the menu makes and keeps one from the rectangle and page.
  VTLOptionMenu(const ViewRect& size, KgControlListener* listener, int32_t tag, int32_t page, bool numberDisplay,
                GraphicalImage* descriptor, KgBitmap* background, KgBitmap* focusBitmap, int32_t style,
                CompoundModule* owner, VTLOptionMenuView* view);
  ~VTLOptionMenu() override;

  void draw(KgDrawContext* context) override;
  void setPosition(int32_t x, int32_t y) override;

  // What draw shows; false: nothing but the background.
  bool displayText(std::string& out);
  GraphicalImage* descriptor() const { return descriptor_; }

 private:
  CompoundModule* owner_;
  GraphicalImage* descriptor_;
  std::unique_ptr<GraphicalImage> ownDescriptor_;
  VTLOptionMenuView* view_;
  bool numberDisplay_;
};

class VTLOptionMenuView : public PluginObjView, public Observer {
 public:
  VTLOptionMenuView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag, CompoundModule* compound,
                    KgMyViewContainer* page, bool numberDisplay, bool groups, GraphicalImage* descriptor,
                    KgBitmap* background, KgBitmap* focusBitmap = nullptr, int32_t style = 0);
  ~VTLOptionMenuView() override;

  void setFlag(bool flag) override;
  void setPosition(int32_t x, int32_t y) override;
  // Binds, observes, fills the menu and lists the menu's place in the tweak entries.
  bool addConnectable(ADspConnectable* c) override;
  virtual void createControl();
  void setTooltipText(const std::string& text);
  // Genre groups (grouped menus): the submenus are built again from them.
  void setGroups(const std::vector<GenreGroup>& groups);
  bool isAt(int32_t x, int32_t y) const;
  bool hasGroups() const { return groups_; }

  void valueChanged(KgControl* control) override;
  void update(Observable* source, int code) override;

  VTLOptionMenu* control() const { return control_; }
  // The main menu first, then one submenu per genre group.
  const std::vector<VTLOptionMenu*>& menus() const { return menus_; }

 protected:
  void handleUpdate(Observable* source, int code) override;
  // Drops every entry and submenu of the main menu.
  void clearMenus();
  void fillFromEnum(EnumParam* param);
  void buildGroups(EnumParam* param);
  void showCurrent(EnumParam* param);

  VTLOptionMenu* control_ = nullptr;
  ViewRect rect_;
  int32_t tag_;
  KgMyViewContainer* pageView_;
  GraphicalImage* descriptor_;
  KgBitmap* background_;
  KgBitmap* focusBitmap_;
  int32_t style_;
  bool numberDisplay_;
  bool groups_;
  std::vector<GenreGroup> genres_;
  std::vector<VTLOptionMenu*> menus_;
};

// "--" (the compound's "Default" preset), then the compound's stored presets.
class PresetOptionMenuView : public VTLOptionMenuView {
 public:
  PresetOptionMenuView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag, CompoundModule* compound,
                       KgMyViewContainer* page, GraphicalImage* descriptor, KgBitmap* background);
  ~PresetOptionMenuView() override;

  // Observes the compound (instead of any earlier one) and lists its presets.
  void bindCompound(CompoundModule* compound);
  CompoundModule* presetCompound() const { return presets_; }

  void valueChanged(KgControl* control) override;
  void update(Observable* source, int code) override;

 protected:
  void handleUpdate(Observable* source, int code) override;

 private:
  void build();
  void unbind();

  CompoundModule* presets_ = nullptr;
};

// Opened by a special bendy slider over one segment; its choice reaches the slider's
// view through the view's valueChanged.
class BendyOptionMenu : public KgOptionMenu {
 public:
  BendyOptionMenu(const ViewRect& size, ADspModule* module, KgControlListener* listener, int32_t tag,
                  BendySlider* slider, bool upper);

  // "Separator" (exactly) becomes a separator line; every other text an entry.
  void setEntries(const std::vector<std::string>& texts);
  void focusTaken() override;

  BendySlider* slider() const { return slider_; }
  bool isUpper() const { return upper_; }

 private:
  BendySlider* slider_;
  bool upper_;
  ADspParam* param_;
  ADspModule* module_;
};
