// KgFrame: the root of a view tree and its native child window in the host's
// window; IMouseObserver: told when the mouse enters or leaves a view.
#pragma once

#include "editor/toolkit/KgView.h"
#include "plugin/KzoEditorBase.h"

#include <windows.h>

#include <functional>
#include <memory>

class ThreadOle;
struct WindowEntry;

class IMouseObserver {
 public:
  virtual void mouseEnteredView(KgView* view, KgFrame* frame) = 0;
  virtual void mouseExitedView(KgView* view, KgFrame* frame) = 0;

 protected:
  ~IMouseObserver() = default;
};

class KgFrame : public KgViewContainer, public KzoFrame {
 public:
  KgFrame(const ViewRect& size, HWND systemWindow, KZOGUIEditorInterface* editor);
  ~KgFrame() override;

  void draw(KgDrawContext* context) override;
  void drawRect(KgDrawContext* context, const ViewRect& updateRect) override;
  void invalidateRect(const ViewRect& rect) override;
  void invalidate() override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseUp(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseMoved(ViewPoint where, MouseButtons buttons) override;
  bool wheelOnAxis(ViewPoint where, int32_t axis, float distance, MouseButtons buttons) override;
  int32_t keyDown(const KzoKeyPress& key) override;
  int32_t keyUp(const KzoKeyPress& key) override;
  void setSize(const ViewRect& rect, bool invalidate = true) override;
  KZOGUIEditorInterface* editor() const override { return editor_; }
  bool isTypeOf(const char* name) const override;
  bool removeView(KgView* view, bool alsoRelease = true) override;
  bool removeAllViews(bool alsoRelease = true) override;
  bool focusNext(KgView* oldFocus, bool reverse) override;

  virtual bool openHostWindow(ViewPoint) { return false; }
  virtual bool closeHostWindow() { return false; }
  virtual bool isOpen() const { return open_; }
  void idle() override;  // also the editor base's idle
  virtual void doIdleHook();
  virtual int32_t getKnobMode() const;
  virtual bool setPosition(int32_t, int32_t) { return false; }
  virtual bool position(int32_t& x, int32_t& y) const;
  virtual bool setWindowSize(int32_t width, int32_t height);
  virtual bool copyWindowSize(ViewRect& out) const { return windowSize(out); }
  virtual bool windowSize(ViewRect& out) const;
  virtual bool setModalView(KgView* view);
  virtual KgView* modalView() const { return modalView_; }
  // A user's input: input() handles it, as the editor has it handled (handleInput).
  void handleInput(const std::function<void()>& input);
  virtual void beginEdit(int32_t tag);
  virtual void endEdit(int32_t tag);
  virtual bool currentMouseLocation(ViewPoint& out) const;
  virtual MouseButtons currentMouseButtons() const;
  virtual void setCursor(int32_t type);
  virtual void setFocusView(KgView* view);
  virtual KgView* focusView() const { return focusView_; }
  virtual void viewRemoved(KgView* view);
  virtual bool setDropActive(bool active);
  virtual bool isDropActive() const { return dropActive_; }
  virtual void setOpen(bool open) { open_ = open; }
  virtual bool isOpenFlag() const { return open_; }
  virtual void setDirtyIn(const ViewRect& rect);
  virtual IMouseObserver* mouseObserver() const { return mouseObserver_; }
  virtual void setMouseObserver(IMouseObserver* observer) { mouseObserver_ = observer; }

  // A new context on the frame window; the caller releases it.
  KgDrawContext* frameContext();
  // The back buffer, made when first asked.
  KgOffscreenContext* backBuffer();
  HWND window() const { return window_; }
  HWND systemWindow() const { return systemWindow_; }
  KgView* mouseOverView() const { return mouseOverView_; }
  KgView* mouseDownView() const { return mouseDownView_; }

  // KzoFrame, as the editor base drives it.
  int onKeyDown(const KzoKeyPress& key) override { return keyDown(key); }
  int onKeyUp(const KzoKeyPress& key) override { return keyUp(key); }
  bool onWheel(const KzoFramePoint& where, float distance, long buttons) override;
  KzoFramePoint getMousePosition() override;
  long getMouseButtons() override { return currentMouseButtons(); }
  KzoFrameRect getSize() override;
  void drawArea(const KzoFrameRect& area) override;

  // Window class "Plugin%p" of this module; shared by every frame (and a frame's window that
  // ends on its own thread after the frame).
  static const char* windowClassName();
  static int classRegistrations();

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT onPaint();
  void forgetMouseOver(ViewPoint where, MouseButtons buttons);
  // The pointer left the window or another window took it: the mouse-over view and what the
  // observer waits to show go (a press being tracked keeps its view).
  void pointerLeft();
  void forgetHover();  // the same inside a user's input
  // Asks the system for the window's leave message while the pointer is inside it.
  void watchLeave(ViewPoint where);

  KZOGUIEditorInterface* editor_;
  IMouseObserver* mouseObserver_ = nullptr;
  HWND systemWindow_;
  KgView* modalView_ = nullptr;
  KgView* focusView_ = nullptr;
  KgView* mouseOverView_ = nullptr;
  bool firstDraw_ = true;
  bool open_ = true;
  bool dropActive_ = false;
  HWND window_ = nullptr;
  HMODULE blendLibrary_ = nullptr;
  KgOffscreenContext* backBuffer_ = nullptr;
  HCURSOR defaultCursor_ = nullptr;
  bool cursorChanged_ = false;
  // OLE and the drop registration for the frame's thread, undone on that thread.
  std::unique_ptr<ThreadOle> ole_;
  bool countedClass_ = false;
  std::unique_ptr<WindowEntry> entry_;  // the window's user data; with it while it exists
};
