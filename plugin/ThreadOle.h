// ThreadOle: OLE initialised by the plug-in for the thread that makes it, and a drop target it
// registers for a window of that thread, both undone on that thread and once. What the thread is
// owed lives with a hidden window of the thread: ended there, outside a call of the system's,
// it is undone at once; ended on another thread (or inside such a call), at that thread's next
// message, the keeper holding the library until the window is gone; never when that thread has
// gone first. No other thread's OLE is touched. An initialisation that fails (a thread of another
// apartment) is owed nothing; S_OK and S_FALSE are each owed one OleUninitialize.
#pragma once

#include <windows.h>
#include <ole2.h>

class ThreadOle {
 public:
  // Initialises OLE for the calling thread. `with`: a window of this thread the hidden window goes
  // with (its child: whichever of the two ends first, a drop registration of `with` is revoked
  // while it still exists), or null. Without a hidden window nothing is kept initialised.
  explicit ThreadOle(HWND with = nullptr);
  ~ThreadOle();  // end(false), when not ended yet
  ThreadOle(const ThreadOle&) = delete;
  ThreadOle& operator=(const ThreadOle&) = delete;

  bool initialized() const;
  // Registers target as the drop target of window (this thread's); the registration takes a
  // reference of its own, given back on this thread by revokeDrop or at the end, and at once when
  // it is not made (a new target at no reference goes then). True when registered; one at a time.
  bool registerDrop(HWND window, IDropTarget* target);
  void revokeDrop();  // on this thread
  // `fenced`: the caller is inside a call of the system on this thread (a close that call
  // finishes): the thread undoes it at its next message. Any thread.
  void end(bool fenced);

 private:
  struct Owed;
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static const char* windowClassName();

  Owed* owed_ = nullptr;  // the hidden window's user data; deleted once that window is gone
  HWND window_ = nullptr;
  bool ended_ = false;
};
