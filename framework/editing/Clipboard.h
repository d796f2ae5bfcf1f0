// UClipboard: a data package whose items also go to the system clipboard as plain text, and
// the moves of plain and rich text between CmString objects and the system clipboard.
#pragma once

#include "framework/editing/DropTarget.h"

class CmString;

class UClipboard : public UDataPackage {
  CM_CLASS(UClipboard, UDataPackage)
 public:
  enum Type : int32_t { kPlainText = 0, kRichText = 1, kBitmap = 2 };

  UClipboard() = default;
  UClipboard(const UClipboard& other) = default;
  CmObject* clone() const override { return new UClipboard(*this); }

  // The framework's clipboard, one for the program (lent).
  static UClipboard& instance();

  // Empties the system clipboard, then the package.
  void removeAll() override;
  // An item that writes as text replaces the system clipboard's contents with that text
  // (CF_TEXT, ending with a zero; the controller's frame window owns it); then the package
  // keeps the item. False, the item not kept, when the system clipboard could not be had
  // (another program held it past the retry) or did not take the text: the caller says so.
  bool add(CmObject* item) override;
  // Tells the user (an alert through the modal seam) that a copy did not reach the system
  // clipboard.
  static void reportNotCopied();

  // A CmString's text (types 0 and 1) set as the type's format, with its zero; the clipboard is
  // not emptied first. False for other objects or types, or when the clipboard cannot be had.
  static bool putText(CmObject* object, int32_t type);
  static bool hasFormat(int32_t type);
  // A new CmString (the caller owns it) of the type's text, read no further than its block;
  // null for none or for type 2.
  static CmString* getText(int32_t type);
  // Opens the system clipboard for the owner window (an HWND, or null), trying again for up to
  // kOpenWaitMs while another program holds it open (a clipboard manager reads every change,
  // slowly on a busy machine); false after that. The caller closes it when this answers true.
  static bool openSystemClipboard(void* owner);
  static constexpr uint32_t kOpenWaitMs = 1000;
  // The system format of a type: CF_TEXT, the registered "Rich Text Format", CF_BITMAP; 0 for
  // others.
  static uint32_t systemFormat(int32_t type);
};
