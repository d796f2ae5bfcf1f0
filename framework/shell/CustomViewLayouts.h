// UFloatingWindowController: the window controller of a floating item's window.
// UFloatingItemController: stands between a floating item's view and its settings.
// UCustomViewLayouts: the layouts (custom view settings of one name) an extended custom view
// switches between, with proxy values for "customview.visible." names.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Text.h"
#include "framework/views/WindowController.h"
#include "framework/views/values/ValueList.h"

class FMessage;
class UCustomLayoutItem;
class UICustomSettingsElement;
class UExtCustomSettingsItem;
class UExtCustomView;
class UExtCustomViewSettings;
class UMenu;
class UValueProxy;
class UWindow;

class UFloatingItemController;

class UFloatingWindowController : public UWindowController {
  CM_CLASS(UFloatingWindowController, UWindowController)
 public:
  // The owner is not counted; it owns this controller. The controlled object is the owner.
  explicit UFloatingWindowController(UFloatingItemController* owner = nullptr);
  UFloatingWindowController(const UFloatingWindowController& other);
  CmObject* clone() const override { return new UFloatingWindowController(*this); }

  UFloatingItemController* getOwner() const { return owner_; }

 private:
  UFloatingItemController* owner_;
};

class UFloatingItemController : public FController {
  CM_CLASS(UFloatingItemController, FController)
 public:
  // A dependent of the settings (not counted); lookups it does not answer go to the settings'
  // handler part.
  explicit UFloatingItemController(UExtCustomViewSettings* settings = nullptr);
  UFloatingItemController(const UFloatingItemController&) = delete;
  UFloatingItemController& operator=(const UFloatingItemController&) = delete;
  ~UFloatingItemController() override;
  CmObject* clone() const override { return nullptr; }

  UExtCustomViewSettings* getSettings() const { return settings_; }
  UFloatingWindowController* getWindowController() const { return windowController_; }
  // The desktop window whose controller is this object; null when none.
  UWindow* getWindow() const;

  // "isFloatingItem" holds; "floating" answers the window controller; the rest goes on.
  UValue* findValue(const char* name) override;
  bool testCondition(const char* condition) override;
  UHandlerBase* getSubController(const char* name) override;
  // "ContextMenu": the "Layout" menu (settings made by layouts) and the settings menu are
  // appended, then the message goes on.
  int handleMessage(FMessage& message) override;
  int notify(FMessage& message) override { return handleMessage(message); }
  // Hint 2 from the settings (they are going): forgets them and closes the window.
  void update(CmObject* changed, int32_t hint) override;

  // The settings' side of floating items.
  // Opens the item's view in a window of its own; false (the item stays hidden) without a view.
  static bool floatItem(UExtCustomViewSettings* settings, UExtCustomSettingsItem* item);
  // Closes the window of the item's view (the window's "Before Close" hides the item).
  static void closeItemWindow(UExtCustomSettingsItem* item);
  // Closes the windows of every floating item that has a view.
  static void closeAllWindows(UExtCustomViewSettings* settings);
  // "Before Close" of a window: the floating item whose view lives there is flagged hidden and
  // forgets its view, the values follow; true when there was one.
  static bool windowClosing(UExtCustomViewSettings* settings, UWindow* window);

 private:
  UExtCustomViewSettings* settings_;
  UFloatingWindowController* windowController_;  // owned
  UHandlerBase* next_ = nullptr;                 // the settings' handler part
};

class UCustomViewLayouts : public FController {
  CM_CLASS(UCustomViewLayouts, FController)
 public:
  static constexpr int32_t kVisibleTag = 10000;

  explicit UCustomViewLayouts(const char* name = nullptr);
  UCustomViewLayouts(const UCustomViewLayouts&) = delete;
  UCustomViewLayouts& operator=(const UCustomViewLayouts&) = delete;
  ~UCustomViewLayouts() override;
  CmObject* clone() const override { return nullptr; }

  const CmText& getName() const { return name_; }
  // Takes a reference of its own: the caller still releases the record.
  void addLayout(UCustomLayoutItem* record);
  int countLayouts() const { return int(layouts_.size()); }
  UCustomLayoutItem* getLayout(int index) const;  // lent; null out of range
  int indexOfLayout(const UCustomLayoutItem* record) const;  // -1 when not held
  // The first record of that name (default case mode), or null.
  UCustomLayoutItem* findLayout(const char* name) const;

  // Fresh settings of the layout to show (stored choice, else default, else first), owned by
  // this object, proxies bound to them: one reference the caller releases. Null without
  // records or when the skin makes none.
  UExtCustomViewSettings* currentLayout();
  // The record whose settings were made last; null before.
  UCustomLayoutItem* getShownLayout() const;
  // "Layout" with one entry per record (tag = its index, target this), the shown one ticked:
  // one reference the caller releases.
  UMenu* buildLayoutMenu();
  // Switches the view to the record's settings; nothing without a view or for the layout shown.
  void selectLayout(UCustomLayoutItem* record);
  // Writes the shown layout under (name, "Layout"); the view calls it when it goes.
  void storeChoice();

  // Set by the view: the view is not counted (null when it goes), the controller is retained.
  void setView(UExtCustomView* view) { view_ = view; }
  UExtCustomView* getView() const { return view_; }
  void setViewController(UHandlerBase* controller);
  UHandlerBase* getViewController() const { return controller_; }

  // "MenuSelect" with "Tag" selects that record: handled; other messages are not.
  int notify(FMessage& message) override;
  int handleMessage(FMessage& message) override { return notify(message); }
  // A listed value, else a new proxy for "customview.visible.<item>" an element declares.
  UValue* findValue(const char* name) override;
  // Hint 2 from the bound settings (they are going): the proxies let go of their items.
  void update(CmObject* changed, int32_t hint) override;
  // The settings the proxies point into (the ones made last while they live); not counted.
  UExtCustomViewSettings* getBoundSettings() const { return bound_; }

 private:
  // The skin's "customsettings" elements of the name, in skin order.
  std::vector<const UICustomSettingsElement*> skinElements(const CmText& name) const;
  // The skin element of the record: layouts share a name, so the one at the record's place.
  const UICustomSettingsElement* elementOf(int index) const;
  // Fresh settings of the record, proxies bound to them; one reference or null.
  UExtCustomViewSettings* makeSettings(int index);
  // Every "customview.visible." proxy pointed at the item of the settings (or at nothing).
  void bindProxies(UExtCustomViewSettings* settings);
  void bindProxy(UValueProxy* proxy, const char* itemName);
  void unbindProxies();
  // The defaults-store text of a record: its name, with its index when names repeat.
  CmText choiceKey(int index) const;
  int findChoice(const char* stored) const;
  // True when one of the layouts' skin elements declares the item.
  bool declaresItem(const char* itemName) const;

  CmText name_;
  std::vector<UCustomLayoutItem*> layouts_;  // one reference each
  UValueList values_;
  UExtCustomView* view_ = nullptr;
  UHandlerBase* controller_ = nullptr;  // retained
  int shown_ = -1;                      // the record made last
  UExtCustomViewSettings* bound_ = nullptr;  // a dependent of them while bound
};
