// ThreadOle: the plug-in's OLE initialisation of a thread and its drop registration there, undone
// on that thread by a hidden window of it.
#include "plugin/ThreadOle.h"

#include "plugin/ThreadKeeper.h"

#include <cstdio>
#include <new>
#include <string>

// What the thread is owed. Touched on the thread only, and deleted once its window is gone.
struct ThreadOle::Owed {
  bool ole = false;
  HWND dropWindow = nullptr;
  IDropTarget* target = nullptr;  // the registration's reference

  void revokeDrop() {
    if (dropWindow) RevokeDragDrop(dropWindow);
    if (target) target->Release();
    dropWindow = nullptr;
    target = nullptr;
  }
  // The registration first: it needs OLE.
  void settle() {
    revokeDrop();
    if (ole) OleUninitialize();
    ole = false;
  }
};

const char* ThreadOle::windowClassName() {
  // Plain bytes: a close in another library's detach at exit may come after this library's
  // static objects are gone.
  static char name[48];
  static const bool made = std::snprintf(name, sizeof(name), "RhyvexOle%p", static_cast<void*>(libraryInstance())) > 0;
  (void)made;
  return name;
}

ThreadOle::ThreadOle(HWND with) {
  if (FAILED(OleInitialize(nullptr))) return;  // another apartment's thread: nothing owed
  owed_ = new (std::nothrow) Owed;
  if (owed_ && ThreadKeeper::instance().useClass(windowClassName(), &ThreadOle::windowProc)) {
    window_ = CreateWindowExA(0, windowClassName(), "", with ? WS_CHILD : 0, 0, 0, 0, 0, with ? with : HWND_MESSAGE,
                              nullptr, libraryInstance(), nullptr);
    if (!window_) ThreadKeeper::instance().releaseClass(windowClassName());
  }
  if (!window_) {
    // Nothing would undo it on this thread later.
    delete owed_;
    owed_ = nullptr;
    OleUninitialize();
    return;
  }
  owed_->ole = true;
  SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owed_));
}

ThreadOle::~ThreadOle() { end(false); }

bool ThreadOle::initialized() const { return owed_ && owed_->ole; }

bool ThreadOle::registerDrop(HWND window, IDropTarget* target) {
  if (!target) return false;
  target->AddRef();
  if (!initialized() || !window || owed_->target || RegisterDragDrop(window, target) != S_OK) {
    target->Release();
    return false;
  }
  owed_->dropWindow = window;
  owed_->target = target;
  return true;
}

void ThreadOle::revokeDrop() {
  if (owed_) owed_->revokeDrop();
}

void ThreadOle::end(bool fenced) {
  if (ended_) return;
  ended_ = true;
  if (!window_) return;
  Owed* owed = owed_;
  owed_ = nullptr;
  // The window keeps this library's procedure (the keeper holds the library until it is gone):
  // as it goes, on its thread, it undoes what is owed.
  auto gone = [owed] {
    delete owed;
    ThreadKeeper::instance().releaseClass(windowClassName());
  };
  ThreadKeeper::instance().endWindow(window_, std::string(), fenced, gone, false);
  window_ = nullptr;
}

LRESULT CALLBACK ThreadOle::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY)
    if (auto* owed = reinterpret_cast<Owed*>(GetWindowLongPtrA(window, GWLP_USERDATA))) owed->settle();
  return DefWindowProcA(window, message, wParam, lParam);
}
