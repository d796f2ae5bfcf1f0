// Files dropped on the program's frame window: each is offered to the application to open.
#pragma once

struct HDROP__;
using UDropHandle = HDROP__*;

// The application side of a drop; tests answer it.
class UFileOpener {
 public:
  virtual bool canOpenFile(const char* path) = 0;
  virtual bool openFile(const char* path, int flags) = 0;

 protected:
  ~UFileOpener() = default;
};

class UDesktopDrop {
 public:
  enum Effect { kNone = 0, kMove = 1, kCopy = 2 };
  // True at the first file the application can open.
  static bool dragOver(UDropHandle drop, UFileOpener& opener);
  // Opens every file (bringing the frame window forward first); copy when one opened.
  static int drop(UDropHandle drop, UFileOpener& opener, void* frameWindow);
};
