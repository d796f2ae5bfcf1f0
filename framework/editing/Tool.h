// GTool: what a press in an editing view does (makes a manipulator), with the view's cursor,
// an optional list of options and a name for key commands. GToolOption: one option.
// GSelectTool, GSizeTool, GDrawTool, GLineTool: the framework's tools. GToolButton: a tool's
// switch in a tool group or the tool box. GToolPopup: the tool box, a pop-up of tool buttons.
#pragma once

#include <cstdint>

#include "framework/app/Switch.h"
#include "framework/base/Lists.h"
#include "framework/base/String.h"
#include "framework/controls/PopupWindow.h"
#include "framework/views/Geometry.h"

class GEditController;
class GManipulator;
class GViewer;
class UBitmap;
class UCursor;
class UValue;

class GToolOption : public CmObject {
  CM_CLASS(GToolOption, CmObject)
 public:
  // The icon and cursor are lent: the option counts neither.
  GToolOption(const char* name = nullptr, int32_t tag = 0, UBitmap* icon = nullptr,
              UCursor* cursor = nullptr);
  GToolOption(const GToolOption& other);
  CmObject* clone() const override { return new GToolOption(*this); }

  const CmString& getName() const { return name_; }
  int32_t getTag() const { return tag_; }
  UBitmap* getIcon() const { return icon_; }
  // One reference for the caller; null when the option has no cursor.
  UCursor* getCursor() const;

 private:
  CmString name_;
  int32_t tag_;
  UBitmap* icon_;    // not counted
  UCursor* cursor_;  // not counted
};

class GTool : public CmObject {
  CM_CLASS(GTool, CmObject)
 public:
  // Flag bits.
  static constexpr int32_t kSelectsObjects = 0x1;  // set by the select and size tools
  static constexpr int32_t kNotOffered = 0x2;      // left out of the controller's tool list
  static constexpr int32_t kUsesCrossHair = 0x8;   // the view shows the cross-hair cursor

  explicit GTool(GViewer* target = nullptr);
  // Flags, option tag, cursor kind and the options (cloned); modifiers 0, no target.
  GTool(const GTool& other);
  ~GTool() override;
  CmObject* clone() const override { return new GTool(*this); }

  // A new manipulator for a press at the point (view coordinates), owned by the caller; or null.
  virtual GManipulator* createManipulator(GViewer* viewer, const UPoint& point);
  // The manipulator's apply.
  virtual bool applyManipulation(GManipulator* manipulator);
  // Stores the view (not counted); with a tag other than -1 sends it "ToolConfigure".
  virtual void setTarget(GViewer* view);
  virtual GViewer* getTarget() const;
  // On every move over the view (inside) and once when the mouse leaves it.
  virtual void mouseMoved(const UPoint& point, bool inside);
  // One reference for the caller.
  virtual UCursor* getCursor(const UPoint& point);
  // The icon of the current option (lent), or null.
  virtual UBitmap* getIcon();
  // The translated display title, or null.
  virtual const char* getTitle();
  // Bits of the selection kinds the tool works on.
  virtual int32_t getSelectionKinds() const;
  virtual bool reservedQuery1() const;
  virtual bool reservedQuery2() const;
  // The name of key commands, stored settings and edit-modifier sets, or null.
  virtual const char* getName() const;
  // Makes the option with this tag current, tells the dependants and the target.
  virtual void setOption(int32_t tag);

  // The first option added becomes current. The list's add result.
  bool addOption(const char* name, int32_t tag, UBitmap* icon, UCursor* cursor);
  // Position of the current option, -1 when none.
  int getOptionIndex() const;
  void setOptionByIndex(int index);
  bool hasOption(const char* name, int32_t tag) const;
  // True when the kind changed.
  bool setCursorKind(int32_t kind);
  int32_t getCursorKind() const { return cursorKind_; }

  int32_t getModifiers() const { return modifiers_; }
  void setModifiers(int32_t modifiers) { modifiers_ = modifiers; }
  int32_t getFlags() const { return flags_; }
  void setFlags(int32_t flags) { flags_ = flags; }
  int32_t getOptionTag() const { return optionTag_; }
  const CmLinkedList& getOptions() const { return options_; }
  // The option at the position, or null (lent).
  GToolOption* getOptionAt(int index) const;

 protected:
  // "ToolConfigure" with the current option to the target, when there is one.
  void sendConfigure();
  // The first option of the tag (lent) or its position; null or -1 when none.
  GToolOption* findOption(int32_t tag) const;
  int indexOfTag(int32_t tag) const;

  int32_t modifiers_ = 0;        // bits held when the mouse entered the view
  int32_t flags_ = 0;            // kSelectsObjects, kNotOffered, kUsesCrossHair
  GViewer* target_ = nullptr;    // not counted
  CmLinkedList options_;         // owning: GToolOption
  int32_t optionTag_ = 0;        // current option; negative: none
  int32_t cursorKind_ = 0;       // 1 to 5 select a fixed cursor
};

class GSelectTool : public GTool {
  CM_CLASS(GSelectTool, GTool)
 public:
  explicit GSelectTool(GViewer* target = nullptr, bool crossHair = false);
  GSelectTool(const GSelectTool& other);
  CmObject* clone() const override { return new GSelectTool(*this); }

  GManipulator* createManipulator(GViewer* viewer, const UPoint& point) override;
  void mouseMoved(const UPoint& point, bool inside) override;
  UBitmap* getIcon() override;
  const char* getTitle() override;
  int32_t getSelectionKinds() const override;
  const char* getName() const override;
  // Leaves the object the only selected one (unless it was selected and makeOnly is false).
  virtual void selectObject(CmObject* object, bool makeOnly);

  void toggleObject(CmObject* object);
  // A new manipulator owned by the caller.
  GManipulator* clickObject(CmObject* object, bool toggle);
  void dragSelection();
};

class GSizeTool : public GTool {
  CM_CLASS(GSizeTool, GTool)
 public:
  // Edge mask: 1 left, 2 top, 4 right, 8 bottom.
  explicit GSizeTool(GViewer* target = nullptr, int32_t edgeMask = 0);
  GSizeTool(const GSizeTool& other);
  CmObject* clone() const override { return new GSizeTool(*this); }

  GManipulator* createManipulator(GViewer* viewer, const UPoint& point) override;
  UCursor* getCursor(const UPoint& point) override;
  UBitmap* getIcon() override;
  const char* getTitle() override;

  int32_t getEdgeMask() const { return edgeMask_; }

 private:
  int32_t edgeMask_;  // the edges it may move
};

class GDrawTool : public GTool {
  CM_CLASS(GDrawTool, GTool)
 public:
  explicit GDrawTool(GViewer* target = nullptr);
  GDrawTool(const GDrawTool& other) = default;
  CmObject* clone() const override { return new GDrawTool(*this); }

  GManipulator* createManipulator(GViewer* viewer, const UPoint& point) override;
  UCursor* getCursor(const UPoint& point) override;
  UBitmap* getIcon() override;
  const char* getTitle() override;
  int32_t getSelectionKinds() const override;
  bool reservedQuery2() const override;
  const char* getName() const override;
};

class GLineTool : public GTool {
  CM_CLASS(GLineTool, GTool)
 public:
  explicit GLineTool(GViewer* target = nullptr);
  GLineTool(const GLineTool& other) = default;
  CmObject* clone() const override { return new GLineTool(*this); }

  GManipulator* createManipulator(GViewer* viewer, const UPoint& point) override;
  UCursor* getCursor(const UPoint& point) override;
  UBitmap* getIcon() override;
  const char* getTitle() override;
  const char* getName() const override;
};

// The select tool's edit-modifier helpers.
const char* selectToolModifierSetName();
bool registerDragModifiers(int32_t copyKeys, int32_t sharedCopyKeys, int32_t constraintKeys);
void setSelectToolModifier(const char* entry, int32_t keys);
bool isSelectToolModifierHeld(const char* entry);
int32_t dragSharedCopyKeys();
int32_t dragCopyKeys();
int32_t dragConstraintKeys();
// (0, 0, width, height / 4) of the bitmap, or (0, 0, 30, 30) without one.
void toolButtonFrame(UBitmap* bitmap, URect& rect);

class GToolButton : public UIconSwitch {
  CM_CLASS(GToolButton, UIconSwitch)
 public:
  GToolButton() = default;
  // Takes a reference to the tool; follows its options when it has some now.
  GToolButton(const URect& frame, UBitmap* bitmap, GTool* tool, int32_t style, UValue* value);
  GToolButton(const GToolButton& other);
  ~GToolButton() override;
  CmObject* clone() const override { return new GToolButton(*this); }

  using UIconSwitch::update;
  void update(CmObject* changed, int32_t hint) override;
  bool onMouseDown(const UPoint& point) override;

  GTool* getTool() const { return tool_; }
  // The tool box lights the button under the mouse.
  void showHighlight(bool on);

 private:
  GTool* tool_ = nullptr;       // counted
  UBitmap* shownIcon_ = nullptr;  // the icon it shows, lent
  bool following_ = false;      // a dependant of the tool
};

class GToolPopup : public UPopupWindow {
  CM_CLASS_NAME(GToolPopup, UPopupWindow)
 public:
  // Opens itself; closing releases it. Keeps a reference to the controller until it goes.
  GToolPopup(GEditController* controller, bool passRelease);
  ~GToolPopup() override;

  using UPopupWindow::update;
  void update(CmObject* changed, int32_t hint) override;
  bool onMouseUp(const UPoint& point) override;
  bool onMouseMove(const UPoint& point) override;
  bool onMouseEnter(const UPoint& point) override;
  bool onMouseLeave(const UPoint& point) override;

  GEditController* getController() const { return controller_; }

 private:
  // Fits itself to its buttons, goes under the mouse inside the screen and opens.
  void place();
  // Lights the button under the point, none for null.
  void highlightAt(const UPoint* point);

 private:
  GEditController* controller_;  // counted while the box lives; receives "Select Tool"
  uint8_t passRelease_;          // a release goes to the button under the pointer first
};
