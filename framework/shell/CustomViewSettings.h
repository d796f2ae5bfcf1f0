// The model behind a custom view: the items and variants a skin declared, which are hidden,
// their order, the selected variant, the settings menu and the stored arrangement.
// UCustomSettingsItem / UExtCustomSettingsItem: one item or variant. UCustomSettingsGroup: a
// nested group of the extended form. UCustomViewSettings: the plain settings.
// UExtCustomViewSettings: groups, floating items, visible values, item commands, window place.
// installCustomSettingsBuilder: the skin's maker of these objects (fw_shell's registration).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Ref.h"
#include "framework/base/Text.h"
#include "framework/views/Geometry.h"
#include "framework/views/KeyCode.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/Value.h"

class FAttributes;
class FMessage;
class UMenu;
class UView;

class UCustomSettingsItem : public CmObject {
  CM_CLASS(UCustomSettingsItem, CmObject)
 public:
  static constexpr int16_t kFixed = 0x1;
  static constexpr int16_t kHidden = 0x2;
  static constexpr int16_t kVariant = 0x8;
  static constexpr int16_t kSizable = 0x10;
  static constexpr int16_t kFloating = 0x20;

  explicit UCustomSettingsItem(const char* name = nullptr, const char* title = nullptr,
                               const char* condition = nullptr, int16_t flags = 0);
  CmObject* clone() const override { return nullptr; }

  bool isHidden() const { return (flags & kHidden) != 0; }
  bool isFixed() const { return (flags & kFixed) != 0; }
  void setHidden(bool on) { flags = int16_t(on ? (flags | kHidden) : (flags & ~kHidden)); }

  CmText name;
  CmText alternative;
  CmText title;
  CmText condition;
  int16_t group = 0;
  int16_t index = -1;
  int16_t flags = 0;
};

class UExtCustomSettingsItem : public UCustomSettingsItem {
  CM_CLASS(UExtCustomSettingsItem, UCustomSettingsItem)
 public:
  explicit UExtCustomSettingsItem(const char* name = nullptr, const char* title = nullptr,
                                  int16_t flags = 0, const char* condition = nullptr);
  ~UExtCustomSettingsItem() override;

  CmText groupName;
  UView* view = nullptr;  // not counted: the view's parent or floating window owns it
  CmText command;
  UKeyCode shortcut;
  UValue visible;  // embedded; 1 while shown
};

class UCustomSettingsGroup : public CmObject {
  CM_CLASS(UCustomSettingsGroup, CmObject)
 public:
  static constexpr int32_t kVertical = 1;
  static constexpr int32_t kAttachAll = 0xF00;
  explicit UCustomSettingsGroup(const char* name = nullptr, const char* parentName = nullptr,
                                int32_t style = 0, int32_t attach = 0);
  ~UCustomSettingsGroup() override;
  CmObject* clone() const override { return nullptr; }
  // Releases the one held.
  void setView(CmRef<UView> view);

  CmText name;
  CmText parentName;
  int32_t attach = 0;
  UView* view = nullptr;  // the group view (a UCustomGroupView), one reference held
  int32_t style = 0;
};

class UCustomViewSettings : public CmObject {
  CM_CLASS(UCustomViewSettings, CmObject)
 public:
  static constexpr int16_t kGrouping = 0x1;
  static constexpr int16_t kReorder = 0x2;
  static constexpr int16_t kSizeWindow = 0x4;
  static constexpr int16_t kExtended = 0x8;
  static constexpr int16_t kNoMenu = 0x10;
  static constexpr int16_t kVertical = 0x20;
  static constexpr int16_t kCommands = 0x80;
  static constexpr int16_t kDefaultLayout = 0x100;
  static constexpr int16_t kSeparators = 0x200;

  // Menu ids.
  static constexpr int32_t kShowAllId = 1001;
  static constexpr int32_t kFirstVariantId = 1002;
  static constexpr int32_t kDefaultId = 2001;
  static constexpr int32_t kFirstPresetId = 2002;
  static constexpr int32_t kLastPresetId = 2022;
  static constexpr int32_t kSetupId = 2023;
  // The tag visible values are bound with.
  static constexpr int32_t kVisibleTag = 10000;
  static constexpr const char* kVisiblePrefix = "customview.visible.";

  explicit UCustomViewSettings(const char* name = nullptr, const char* title = nullptr);
  ~UCustomViewSettings() override;
  UCustomViewSettings(const UCustomViewSettings&) = delete;
  UCustomViewSettings& operator=(const UCustomViewSettings&) = delete;
  CmObject* clone() const override { return nullptr; }

  void addItem(CmRef<UCustomSettingsItem> item);
  void addVariant(CmRef<UCustomSettingsItem> variant);
  // The first item, then the first variant, of that name; no reference added.
  UCustomSettingsItem* findItem(const char* name) const;

  // The family's operations.
  virtual void registerCommands() {}
  virtual bool isItemAvailable(UCustomSettingsItem* item);
  virtual void clearView();
  virtual void loadState();
  virtual void saveState();
  virtual void buildView();
  virtual void setItemVisible(UCustomSettingsItem* item, bool show);
  virtual bool getItemShortcut(UCustomSettingsItem* item, UKeyCode& key);
  // A new view (one reference for the caller) from the item's template, else its alternative.
  virtual UView* createItemView(UCustomSettingsItem* item, UHandlerBase* controller);
  virtual void updateValues() {}

  void rebuild();
  // A new menu (one reference for the caller); its entries name this object as their target.
  UMenu* buildMenu();
  void runMenuEntry(int32_t id);
  // The menu tracked as a pop-up at the screen point; the chosen entry runs.
  void showMenu(const UPoint& point);

  // The item arrangement: a member per item with "Order" and, when hidden, "Hidden" = 1.
  void saveArrangement(FAttributes& attributes) const;
  // Applies a stored arrangement; a mismatching order is left as it is (hidden flags read so
  // far stay). The variant becomes -1.
  void loadArrangement(FAttributes& attributes);

  // State interface: a new FAttributes (one reference for the caller) or null; setState takes
  // only FAttributes (false otherwise), applies it, rebuilds and tells the dependents (hint 1).
  virtual FAttributes* getState();
  virtual bool setState(CmObject* state);

  // The handler part: takes part in the value, condition and message lookups of the view's
  // controller chain and forwards what it does not answer to the next handler.
  UHandlerBase* getHandler() { return &handler_; }
  UHandlerBase* getNextHandler() const { return nextHandler_; }
  void setNextHandler(UHandlerBase* next);  // not counted

  int countItems() const { return int(items_.size()); }
  UCustomSettingsItem* getItem(int index) const;
  int countVariants() const { return int(variants_.size()); }
  UCustomSettingsItem* getVariant(int index) const;
  const CmText& getName() const { return name_; }
  const CmText& getTitle() const { return title_; }
  int16_t getFlags() const { return flags_; }
  void setFlags(int16_t flags) { flags_ = flags; }
  int16_t getVariant() const { return variant_; }
  void setVariant(int16_t variant) { variant_ = variant; }
  // The showing view (a UCustomView) and its row or column layout; not counted.
  UView* getView() const { return view_; }
  void setView(UView* view) { view_ = view; }
  CmObject* getLayout() const { return layout_; }
  void setLayout(CmObject* layout) { layout_ = layout; }

 protected:
  class Handler : public UForwardingHandler {
   public:
    explicit Handler(UCustomViewSettings& owner) : owner_(owner) {}
    CmObject* getObject() override;
    int handleMessage(FMessage& message) override;
    UValue* findValue(const char* name) override;
    bool testCondition(const char* condition) override;

   private:
    UCustomViewSettings& owner_;
  };
  // The handler's own answers (null / false / not handled: ask the next handler).
  virtual UValue* findOwnValue(const char*) { return nullptr; }
  virtual bool testOwnCondition(const char*, bool&) { return false; }
  virtual int handleOwnMessage(FMessage&) { return UHandlerBase::kNotHandled; }
  // The controller item views are built for.
  virtual UHandlerBase* handlerFor();
  // An item's view was placed in the view (not counted).
  virtual void noteItemView(UCustomSettingsItem*, UView*) {}

  std::vector<UCustomSettingsItem*> items_;     // owned
  std::vector<UCustomSettingsItem*> variants_;  // owned
  CmText name_;
  CmText title_;
  int16_t flags_ = 0;
  int16_t variant_ = -1;
  UView* view_ = nullptr;
  CmObject* layout_ = nullptr;
  UHandlerBase* nextHandler_ = nullptr;
  Handler handler_{*this};
};

class UExtCustomViewSettings : public UCustomViewSettings {
  CM_CLASS(UExtCustomViewSettings, UCustomViewSettings)
 public:
  explicit UExtCustomViewSettings(const char* name = nullptr, const char* title = nullptr,
                                  const char* category = nullptr);
  ~UExtCustomViewSettings() override;

  void addGroup(CmRef<UCustomSettingsGroup> group);
  int countGroups() const { return int(groups_.size()); }
  UCustomSettingsGroup* getGroup(int index) const;
  UCustomSettingsGroup* findGroup(const char* name) const;
  const CmText& getCategory() const { return category_; }

  void registerCommands() override;
  void clearView() override;
  void loadState() override;
  void saveState() override;
  void buildView() override;
  void setItemVisible(UCustomSettingsItem* item, bool show) override;
  bool getItemShortcut(UCustomSettingsItem* item, UKeyCode& key) override;
  UView* createItemView(UCustomSettingsItem* item, UHandlerBase* controller) override;
  void updateValues() override;

  int notify(FMessage& message) override;
  // Visible values (tag kVisibleTag) switched by controls.
  void update(CmObject* changed, int32_t hint) override;

  // The item's visible value bound to these settings (tag kVisibleTag); no reference added.
  UValue* bindVisibleValue(UExtCustomSettingsItem* item);
  // True while the item has a view and is not hidden.
  static bool isShown(const UCustomSettingsItem* item);

 protected:
  UValue* findOwnValue(const char* name) override;
  bool testOwnCondition(const char* condition, bool& result) override;
  int handleOwnMessage(FMessage& message) override;
  UHandlerBase* handlerFor() override;
  void noteItemView(UCustomSettingsItem* item, UView* view) override;

 private:
  // The group views made, nested and placed in the view.
  void buildGroups();
  CmText category_;
  std::vector<UCustomSettingsGroup*> groups_;  // owned
  bool commandHandler_ = false;
};

// Installs (once) the skin's builder of custom settings and layouts.
void installCustomSettingsBuilder();
void registerCustomViewSettingsClasses();
