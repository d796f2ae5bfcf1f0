// Component views across the framework border, through one plug-view interface:
// UPlugView puts a component's plug view into a framework view tree (a native child window of
// the class "UPlugViewWindowClass" in which the component draws); UHostPlugView offers a
// framework view to a component as a plug view inside a window the component owns.
// FPlugView / FPlugView2 / FPlugFrame (framework/skin/PlugInterfaces.h): the interfaces both
// sides implement.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"
#include "framework/skin/PlugInterfaces.h"
#include "framework/views/View.h"
#include "framework/views/Window.h"

class UChildWindow;

class UPlugView : public UView {
  CM_CLASS(UPlugView, UView)
 public:
  static constexpr const char* kWindowClassName = "UPlugViewWindowClass";

  UPlugView();
  // Takes over the creator's reference to plugView (may be null).
  UPlugView(const URect& frame, FPlugView* plugView);
  // Shares the plug view (a reference of its own); no native window.
  UPlugView(const UPlugView& other);
  ~UPlugView() override;  // releases the plug view
  CmObject* clone() const override { return new UPlugView(*this); }

  // The frame id: the frame interface (one reference); the rest as UView.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;

  int notify(FMessage& message) override;
  bool onKeyDown(const UKeyCode& key) override;
  bool onKeyUp(const UKeyCode& key) override;
  void focusGained() override;
  void focusLost() override;
  void resizeSubViews(const URect& oldBounds) override;
  bool moved() override;
  bool attachedToWindow(UView* parent) override;
  bool detachedFromWindow(UView* parent) override;

  // The frame interface's operation: the component asks for a new size.
  FResult resizeView(FPlugView* view, FPlugRect* newSize);

  // Borrowed; null without a plug view.
  FPlugView* getPlugView() const { return plugView_; }
  // The native child window, null while detached or when it could not be made.
  UNativeWindow getNativeChild() const { return child_; }
  // Whether the last attach to a shown window could not make the native child, and the
  // system's error code then (0 when the window's procedure refused to be made).
  bool nativeChildFailed() const { return childFailed_; }
  unsigned long getNativeChildError() const { return childError_; }

  // The window class's start-up and shut-down work (the "UPlugView" hooks call them).
  static bool registerWindowClass();
  static void unregisterWindowClass();

 private:
  class Frame : public FPlugFrame {
   public:
    explicit Frame(UPlugView* owner) : owner_(owner) {}
    FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
    uint32_t FW_COMCALL addRefThunk() override;
    uint32_t FW_COMCALL releaseThunk() override;
    FResult FW_COMCALL resizeView(FPlugView* view, FPlugRect* newSize) override;

   private:
    UPlugView* owner_;
  };

  // The component's extended interface (one reference for the caller), or null.
  FPlugView2* queryExtended() const;
  void placeNativeChild();
  // Tells the component it is removed (and takes the frame back when asked), then destroys the
  // native child; nothing while detached.
  void closeNativeChild(bool takeFrame);

  Frame frame_{this};
  FPlugView* plugView_ = nullptr;  // one reference
  UNativeWindow child_ = nullptr;
  bool childFailed_ = false;
  unsigned long childError_ = 0;
};

class UHostPlugView : public FPlugView2, public CmObject {
  CM_CLASS(UHostPlugView, CmObject)
 public:
  UHostPlugView();
  // view: one reference taken (may be null).
  explicit UHostPlugView(UView* view);
  // The same view and frame with references of its own; no window until attached.
  UHostPlugView(const UHostPlugView& other);
  ~UHostPlugView() override;  // closes a window still open, releases view and frame
  UHostPlugView& operator=(const UHostPlugView&) = delete;
  CmObject* clone() const override { return new UHostPlugView(*this); }

  // Both plug-view ids: this interface (one reference); the rest as CmObject.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return CmObject::addRefThunk(); }
  uint32_t FW_COMCALL releaseThunk() override { return CmObject::releaseThunk(); }

  FResult FW_COMCALL attached(void* parent) override;
  FResult FW_COMCALL removed() override;
  void FW_COMCALL idle() override {}
  FResult FW_COMCALL onWheel(float /*distance*/) override { return kResultOk; }
  FResult FW_COMCALL onKeyDown(char character, uint8_t keyCode, uint8_t modifiers) override;
  FResult FW_COMCALL onSize(FPlugRect* newSize) override;
  FResult FW_COMCALL onFocus(int32_t gained) override;
  FResult FW_COMCALL getSize(FPlugRect* size) override;
  FResult FW_COMCALL setFrame(FPlugFrame* frame) override;
  FResult FW_COMCALL onKeyUp(char character, uint8_t keyCode, uint8_t modifiers) override;

  UView* getView() const { return view_; }           // borrowed
  UChildWindow* getWindow() const { return window_; }  // borrowed; null while not attached
  FPlugFrame* getFrame() const { return frame_; }      // borrowed

 private:
  UChildWindow* window_ = nullptr;
  UView* view_ = nullptr;       // one reference
  FPlugFrame* frame_ = nullptr;  // one reference
};

// fw_shell's registration: the classes, the window-class hooks and the skin service's wrapper.
void registerPlugViewClasses();
