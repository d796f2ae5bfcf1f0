// Files dropped on the program's frame window: each is offered to the application to open.
#pragma once

class CmObject;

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
  // The same over the path items of a drag package.
  static bool dragOverPackage(CmObject* package, UFileOpener& opener);
  static int dropPackage(CmObject* package, UFileOpener& opener, void* frameWindow);

  // The application's opener of files dropped on the frame window (not owned; null: none).
  static void setFileOpener(UFileOpener* opener);
  static UFileOpener* getFileOpener();
  // Makes the desktop answer drops on the frame window through the opener.
  static void installDesktopHandler();
};
