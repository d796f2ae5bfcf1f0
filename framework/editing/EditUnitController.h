// GEditUnitController: one edit unit: its frame, its viewers and its tools.
// GEditFrame: the view area of one edited object.
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Text.h"
#include "framework/views/View.h"
#include "framework/views/values/Handler.h"

class FDefaults;
class FMessage;
class GEditController;
class GEditFrame;
class GTool;
class GViewer;
class UWindow;

// The first object, then the others of the list in order: the first 1 or -1 answers at once
// until someone answered 2; from then on everybody hears the message and the answer is 2.
int passMessageAround(CmObject* first, const CmLinkedList& list, FMessage& message);

class GEditUnitController : public CmObject {
  CM_CLASS(GEditUnitController, CmObject)
 public:
  GEditUnitController();
  // The tool (a reference of its own) and the tool list; no controller, frame or views.
  GEditUnitController(const GEditUnitController& other);
  GEditUnitController& operator=(const GEditUnitController&) = delete;
  ~GEditUnitController() override;
  CmObject* clone() const override { return new GEditUnitController(*this); }

  void update(CmObject* sender, int32_t hint) override;
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  int notify(FMessage& message) override;

  // Owned by the caller, or null.
  virtual UView* createMainView(const URect& rect);
  virtual int32_t getPreferredSize();
  virtual bool getMinSize(int32_t& minHeight, int32_t& minWidth);
  // Lent, or null.
  virtual UView* getToolbar();
  virtual bool getTitle(CmTextBase& text);
  virtual bool getHelpTopic(CmTextBase& text);
  virtual bool getSettingsName(CmTextBase& text, int32_t& instance);
  virtual void currentChanged(bool current);
  virtual void makeCurrent();
  virtual bool isCurrent() const;
  virtual void activate(bool on);
  virtual void bringViewToFront(GViewer* view);
  virtual bool canClose();
  // Takes its own reference.
  virtual void setTool(GTool* tool);
  virtual bool addView(GViewer* view);
  virtual bool removeView(GViewer* view);
  // Lent, or null.
  virtual GViewer* getView(int index) const;
  virtual GViewer* getFocusableView() const;
  virtual bool invalidateViews();
  virtual GEditFrame* getFrame() const;
  virtual GEditController* getEditController() const;
  virtual void setEditController(GEditController* controller);
  virtual void setFrame(GEditFrame* frame);
  virtual bool showCrossHairInOtherViews(GViewer* view, const UPoint& point, CmObject* context);
  virtual bool moveCrossHairInOtherViews(GViewer* view, const UPoint& point, CmObject* context);
  virtual bool hideCrossHairInOtherViews(GViewer* view);
  // Lent, or null.
  virtual UWindow* getWindow() const;

  // Appended in toolbar order; no reference taken.
  void addTool(GTool* tool);
  // Lent, or null.
  FDefaults* getSettingsGroup();
  UHandlerBase* getHandler() { return &handler_; }
  GTool* getTool() const { return tool_; }
  const CmLinkedList& getTools() const { return tools_; }
  const CmLinkedList& getViews() const { return views_; }

 private:
  GViewer* viewAt(int index) const;
  // The view gets its own clone of the unit's tool, or no tool.
  void giveToolClone(GViewer* view);

  // The controller interface; its handleMessage is the unit's notify.
  class Handler : public UHandlerBase {
   public:
    explicit Handler(GEditUnitController* owner) : owner_(owner) {}
    void retainHandler() override;
    void releaseHandler() override;
    CmObject* getObject() override;
    int handleMessage(FMessage& message) override;
    UValue* findValue(const char* name) override;

   private:
    GEditUnitController* owner_;
  };

  Handler handler_;
  GEditController* editController_ = nullptr;  // not counted, the owner
  GEditFrame* frame_ = nullptr;                 // not counted
  CmLinkedList views_;                          // not owning: GViewer, the front one first
  CmLinkedList tools_;                          // not owning: GTool, in toolbar order
  GTool* tool_ = nullptr;                       // counted; the current tool
};

class GEditFrame : public UView {
  CM_CLASS(GEditFrame, UView)
 public:
  GEditFrame();
  // Tells the unit that this is its frame.
  GEditFrame(const URect& frame, GEditUnitController* unit);
  GEditFrame(const GEditFrame& other);
  CmObject* clone() const override { return new GEditFrame(*this); }

  int notify(FMessage& message) override;
  bool onMouseDown(const UPoint& point) override;

  // Lent, or null.
  GEditController* getEditController() const;
  // The unit's first viewer whose visible rectangle holds the mouse (lent), or null.
  GViewer* findViewUnderMouse() const;
  GEditUnitController* getUnit() const { return unit_; }

 private:
  GEditUnitController* unit_ = nullptr;  // not counted
};
