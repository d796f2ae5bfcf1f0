// UBaseView: the root view of a piece of window content. It lives docked in a host view or is
// put into a window of its own ("windowized") of a kind remembered under "State" in its
// defaults group. UContextMenuItems: what a context menu offers the views it is built for.
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/views/Brushes.h"
#include "framework/views/View.h"
#include "framework/views/Window.h"

class FAttributes;
class FMessage;
class UHandlerBase;

// The item interface of a context menu (UContextMenu implements it); messages carry the menu as
// the object attribute "ContextMenu".
class UContextMenuItems {
 public:
  static constexpr uint32_t kChecked = 0x1;
  // Adds an item with its command id for the target view; true when added.
  virtual bool addItem(const char* text, int32_t commandId, CmObject* target, uint32_t flags) = 0;

 protected:
  ~UContextMenuItems() = default;
};

class UBaseView : public UView, private UWindowCloseListener {
  CM_CLASS(UBaseView, UView)
 public:
  // Window kinds: 0 docked, 1 document window, 2 panel, 3 pop-up window, 5 dialog; 4 asks for
  // the kind saved under "State".
  enum Kind { kDocked = 0, kDocument = 1, kPanel = 2, kPopup = 3, kSaved = 4, kDialog = 5 };
  // View flags.
  static constexpr uint32_t kFromSavedKind = 0x1;
  // Flags.
  static constexpr uint32_t kPositionSet = 0x1;
  static constexpr uint32_t kOwnBackground = 0x2;
  // The "Always on Top" command of the context menu.
  static constexpr int32_t kAlwaysOnTopCommand = 111000;

  // Makes the window of a kind: frame (screen, the client area), style flags, title. Hands out a
  // reference the caller releases, whatever the window holds of itself.
  using WindowCreator = UWindow* (*)(const URect& frame, uint32_t style, const char* title);
  // The region (an HRGN the caller owns) of the window shape of the skin template of that name
  // for the window, or null when the template has none.
  using TemplateShapeLookup = void* (*)(const char* templateName, UWindow* window);

  UBaseView(const URect& frame = URect(), int32_t windowStyle = 0, const char* name = nullptr);
  UBaseView(const UBaseView& other);
  ~UBaseView() override;
  CmObject* clone() const override { return new UBaseView(*this); }

  // Registers the creator of a window kind under the class name it makes (null removes it).
  static void registerWindowCreator(int kind, const char* className, WindowCreator creator);
  // The class name registered for the kind; null when it has no creator.
  static const char* getWindowCreatorName(int kind);
  static void setTemplateShapeLookup(TemplateShapeLookup lookup);
  static TemplateShapeLookup getTemplateShapeLookup();

  // Puts the view into a new window of the kind (0 docks it back into nothing): the window, or
  // null when docked or when no window could be made. A kind without a creator opens as 1.
  UWindow* windowize(int kind, bool center, bool open);
  // Closes the window the view is hosted in; a window windowize made is released. A window
  // windowize made that closes by other ways is released with the next loop step too.
  virtual void closeWindow();
  virtual void setHelpTopic(const char* topic);

  // The only sub-view of a window.
  bool isHosted() const;
  int getWindowKind() const { return kind_; }
  uint32_t getViewFlags() const { return viewFlags_; }
  uint32_t getBaseFlags() const { return baseFlags_; }
  int32_t getWindowStyle() const { return windowStyle_; }
  void setWindowStyle(int32_t style) { windowStyle_ = style; }

  // Keeps the new controller (retainHandler) and gives up the old one; a plain UBaseView without
  // a state key takes the class name of the controller's object.
  void setController(UHandlerBase* controller);
  UHandlerBase* getController() const { return controller_; }
  void setStateKey(const char* key) { stateKey_.assign(key ? key : ""); }
  const CmText& getStateKey() const { return stateKey_; }
  const CmText& getHelpTopic() const { return helpTopic_; }
  void setTemplateName(const char* name) { templateName_.assign(name ? name : ""); }
  const CmText& getTemplateName() const { return templateName_; }
  void setZoomFrame(const URect& frame) { zoomFrame_ = frame; }
  const URect& getZoomFrame() const { return zoomFrame_; }
  void setSizeLimits(const URect& limits);
  const URect& getSizeLimits() const { return sizeLimits_; }
  // Counted; null: the parent's scheme.
  void setScheme(UScheme* scheme);
  // The window's position when hosted (a panel's in MDI-client coordinates), else the frame's.
  void setWindowPosition(const UPoint& position);
  UPoint getWindowPosition() const;
  // The window's client size when hosted, else the frame's size.
  void setWindowSize(const UPoint& size);

  // A hosted view lets its window save or load when the window's controller belongs to
  // another object; true.
  bool saveAttributes(FAttributes& attributes);
  bool loadAttributes(FAttributes& attributes);

  int notify(FMessage& message) override;
  bool show() override;
  bool hide() override;
  UScheme* getScheme() const override;
  void setName(const char* text) override;
  bool setSubViewFrame(UView* subView, const URect& rect, bool redraw) override;
  bool attachedToWindow(UView* parent) override;

 private:
  UWindow* hostWindow() const;
  UWindow* makeWindow(int& kind, const URect& frame);
  // Out of its window (closed, and released when windowize made it) to where the window was.
  void dock();
  // The controller's answer to a message it takes part in, else 0.
  int forward(FMessage& message, bool skipEditUnits);
  bool controllerTakesPart() const;
  int addAlwaysOnTop(FMessage& message);
  // The window windowize made, no longer watched; the caller releases it. Null when none.
  UWindow* takeMadeWindow();
  void FW_COMCALL windowClosed(FUnknown* window) override;

  int32_t windowStyle_ = 0;
  int kind_ = kDocked;
  uint32_t viewFlags_ = 0;
  CmText stateKey_;
  CmText helpTopic_;
  UHandlerBase* controller_ = nullptr;
  CmText templateName_;
  URect zoomFrame_;
  URect sizeLimits_{80, 20, 10000, 10000};
  UBrush background_;
  uint32_t baseFlags_ = 0;
  UScheme* scheme_ = nullptr;
  // The window windowize made, still hosting the view (one reference; watched until closed).
  UWindow* madeWindow_ = nullptr;
};
