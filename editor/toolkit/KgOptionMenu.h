// KgOptionMenu: a text display that opens a native pop-up menu and takes the chosen
// entry's index as its value; KgMyOptionMenu: the same, for the page menus.
#pragma once

#include "editor/toolkit/KgControl.h"

#include <windows.h>

#include <memory>
#include <vector>

// Tracks a pop-up menu and answers the chosen command id (0: nothing chosen).
// Tests install their own so that nothing modal runs.
using KgMenuTracker = UINT (*)(HMENU menu, HWND owner, int x, int y, UINT flags);
KgMenuTracker kgSetMenuTracker(KgMenuTracker tracker);

class KgOptionMenu : public KgParamDisplay {
 public:
  static constexpr int32_t kMaxEntries = 1024;
  static constexpr int32_t kTextSize = 256;
  static constexpr int32_t kMultipleCheck = 0x1, kPopupAtTop = 0x200, kCheckCurrent = 0x400;

  KgOptionMenu(const ViewRect& size, KgControlListener* listener, int32_t tag, KgBitmap* background = nullptr,
               KgBitmap* focusBitmap = nullptr, int32_t style = 0);
  ~KgOptionMenu() override;

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  void focusLost() override;
  void focusTaken() override;
  bool isTypeOf(const char* name) const override;
  void setValue(float value) override;

  virtual bool addEntry(const char* text, int32_t index = -1);
  virtual bool addSubmenu(KgOptionMenu* submenu, const char* text);
  virtual int32_t current(char* text = nullptr, bool countSeparators = true) const;
  virtual bool setCurrent(int32_t index, bool countSeparators = true);
  virtual bool entry(int32_t index, char* text) const;
  virtual bool setEntry(int32_t index, const char* text);
  virtual bool removeEntry(int32_t index);
  virtual bool removeAllEntries();
  virtual int32_t entryCount() const { return static_cast<int32_t>(texts_.size()); }
  virtual int32_t indexOf(const char* text) const;
  virtual bool checkEntry(int32_t index, bool state);
  virtual bool checkEntryAlone(int32_t index);
  virtual bool isChecked(int32_t index) const;
  virtual void setEntriesPerColumn(int32_t n) { entriesPerColumn_ = n; }
  virtual int32_t entriesPerColumn() const { return entriesPerColumn_; }
  virtual void* entryPainter() const { return nullptr; }
  virtual void setPrefixWidth(int32_t width) { prefixWidth_ = width; }

  KgOptionMenu* lastChosenMenu() const { return lastChosen_; }
  int32_t submenuCount() const { return static_cast<int32_t>(submenus_.size()); }
  // The submenu whose entry sits at index, or null.
  KgOptionMenu* submenuAt(int32_t index) const;
  // The command of the last pop-up, -1 when nothing was chosen.
  int32_t lastCommand() const { return lastCommand_; }
  int32_t prefixWidth() const { return prefixWidth_; }

 private:
  bool inRange(int32_t index) const { return index >= 0 && index < entryCount(); }
  void formatEntry(char* out, const char* text, int32_t position, bool submenu) const;
  // Native menus: this menu takes the next entryCount() numbers, then its submenus theirs.
  HMENU build(int32_t& counter) const;
  bool findCommand(int32_t& counter, int32_t command, KgOptionMenu*& owner, int32_t& index);
  ViewPoint popupPosition() const;

  HMENU popup_ = nullptr;
  std::vector<std::unique_ptr<char[]>> texts_;
  std::vector<KgOptionMenu*> submenus_;
  std::vector<uint8_t> checks_;
  int32_t current_ = -1;
  KgBitmap* focusBitmap_;
  int32_t buttonsAtPress_ = 8;
  int32_t entriesPerColumn_ = -1;
  int32_t lastCommand_ = -1;
  int32_t prefixWidth_ = 0;
  KgOptionMenu* lastChosen_ = nullptr;
};

class KgMyOptionMenu : public KgOptionMenu {
 public:
  using KgOptionMenu::KgOptionMenu;
};
