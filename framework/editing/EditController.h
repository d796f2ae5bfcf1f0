// GEditController: the controller of an editor window. It opens the window, answers the window
// and the skin, keeps the editor's selected tool, turns tool commands and the tool box into
// tool changes, builds context menus and passes other messages to its edit units.
// The edit units and their frames are in EditUnitController.h.
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Text.h"
#include "framework/views/View.h"
#include "framework/views/WindowController.h"
#include "framework/views/values/Handler.h"

class FAttributes;
class FDefaults;
class GAction;
class GActionProcessorBase;
class GEditFrame;
class GEditUnitController;
class GTool;
class GViewer;
class UContextMenu;
class UIntValue;
class UMenu;
class UWindow;

class GEditController : public CmObject {
  CM_CLASS(GEditController, CmObject)
 public:
  // Flag bits.
  static constexpr int32_t kNoContextItems = 0x1;    // builds no context-menu items
  static constexpr int32_t kNoActionProcessor = 0x2;  // has no action processor
  static constexpr int32_t kToolIndexTag = 500000;    // the selected-tool value's tag

  GEditController();
  // Its own references to the processor and a value of its own; the units are cloned and the
  // clone of the original's current unit is current.
  GEditController(const GEditController& other);
  GEditController& operator=(const GEditController&) = delete;
  ~GEditController() override;
  CmObject* clone() const override { return new GEditController(*this); }

  void update(CmObject* sender, int32_t hint) override;
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  int notify(FMessage& message) override;

  // The editor window (not shown), owned by the caller.
  virtual UWindow* createWindow(const URect& rect, uint32_t style);
  // The window's content view, owned by the caller.
  virtual UView* createContentView(const URect& rect);
  // Lent, or null.
  virtual UView* getToolbar();
  // Owned by the caller, or null.
  virtual UView* createMainView(const URect& rect);
  // In: the requested rectangle; out: (min width, min height, max width, max height).
  virtual bool getSizeLimits(URect& rect);
  virtual void windowResized(const URect& oldSize, const URect& newSize);
  virtual bool getTitle(CmTextBase& text);
  virtual bool getSettingsName(CmTextBase& text, int32_t& instance);
  virtual void updateTitle();
  virtual bool getHelpTopic(CmTextBase& text);
  // The list takes over the caller's reference.
  virtual bool addUnit(GEditUnitController* unit);
  virtual bool removeUnit(GEditUnitController* unit);
  virtual bool setCurrentUnit(GEditUnitController* unit);
  // Lent; null with kNoActionProcessor.
  virtual GActionProcessorBase* getActionProcessor();
  // Takes over the caller's reference.
  virtual void setActionProcessor(GActionProcessorBase* processor);
  virtual void setTracking(bool on);
  virtual bool activate(bool on);
  // The content view takes a reference of its own to the toolbar; an old one is released.
  virtual bool installToolbar(UView* toolbar, UView* contentView);
  virtual void selectTool(GTool* tool);
  virtual bool handleToolCommand(GAction* action, bool checkOnly);

  // Lent units.
  GEditUnitController* getUnit(int index) const;
  GEditUnitController* getCurrentUnit() const { return currentUnit_; }
  // Appends the distinct tool classes of the units (lent) to the list; true when not empty.
  bool collectTools(CmLinkedList& list, bool includeNotOffered) const;
  // Lent, or null.
  UWindow* findWindow() const;
  bool canInterpret(GAction* action);
  bool hasToolChoice() const;
  void selectToolIndex(int index);
  void resetToolIndex();
  void selectToolByClass(const char* className);
  int getSelectedToolOption() const;
  void setSelectedToolOption(int index);
  bool storeToolSettings(FAttributes& attributes) const;
  bool restoreToolSettings(FAttributes& attributes);
  void addToolMenuItems(UContextMenu& menu) const;
  // Owned by the caller, or null without tools.
  UView* createToolGroupView(const URect& rect);
  // Lent, or null.
  FDefaults* getSettingsGroup();
  bool updateCursor();
  // Adds the menu's items the controller can interpret to the context menu (or to the parent
  // submenu when given).
  void addMenuToContextMenu(UContextMenu& menu, UMenu* source, bool& separatorPending,
                            UMenu* parent);
  static bool arrowKeyForCommand(const char* text, int32_t& keyCode, bool& extend);

  UHandlerBase* getHandler() { return &handler_; }
  UIntValue* getToolIndexValue() const { return toolIndex_; }
  UWindowController& getWindowController() { return windowController_; }
  int32_t getFlags() const { return flags_; }
  void setFlags(int32_t flags) { flags_ = flags; }
  const CmLinkedList& getUnits() const { return units_; }

 private:
  // Sets the selected-tool value; a change selects the tool at once.
  void setToolIndex(int index);
  // The units hear the message, the current one first; an answer 2 with an action lets the
  // action processor perform it.
  int broadcast(FMessage& message);
  // "Interpret" (interpreting) or "CanInterpret" of an action.
  int interpretAction(FMessage& message, GAction* action, bool interpreting);
  // The items of the menu bar, or of the command manager without one, this controller can
  // interpret.
  void buildContextMenu(FMessage& message, UContextMenu& menu);

  // The controller interface windows, skins and views know.
  class Handler : public UHandlerBase {
   public:
    explicit Handler(GEditController* owner) : owner_(owner) {}
    void retainHandler() override;
    void releaseHandler() override;
    CmObject* getObject() override;
    int handleMessage(FMessage& message) override;
    UValue* findValue(const char* name) override;
    bool testCondition(const char* condition) override;
    UHandlerBase* getSubController(const char* name) override;
    CmObject* createView(UIDescriptionElement* element, CmObject* description) override;
    CmObject* viewCreated(CmObject* view, UIDescriptionElement* element) override;
    void templateViewCreated(CmObject* view, UIDescriptionElement* element) override;
    UStateKeeper* getStateKeeper() override;

   private:
    GEditController* owner_;
  };
  // Store and restore of the window state.
  class StateKeeper : public UStateKeeper {
   public:
    explicit StateKeeper(GEditController* owner) : owner_(owner) {}
    void saveWindowState(FAttributes& attributes) override;
    void loadWindowState(FAttributes& attributes) override;

   private:
    GEditController* owner_;
  };

  Handler handler_;
  StateKeeper stateKeeper_;
  GActionProcessorBase* processor_ = nullptr;  // counted; null: the framework's default
  UIntValue* toolIndex_ = nullptr;             // owned; target this controller, tag 500000
  UWindowController windowController_;         // answers the window's skin commands
  int32_t flags_ = 0;                          // kNoContextItems, kNoActionProcessor
  CmLinkedList units_;                         // owning: GEditUnitController
  GEditUnitController* currentUnit_ = nullptr;  // not counted
};
