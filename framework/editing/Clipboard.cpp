/*
 * Keeps a program's data package and the system clipboard in step, and moves text between the two.
 * An item passed to add is written as text first, placed on the system clipboard, and then handed
 * to the base package, so a failed write leaves the package as it was. The static text calls
 * bypass the package and talk to the system directly. System access goes through
 * openSystemClipboard, and a successful open must be matched by CloseClipboard on each way out,
 * since other programs are locked out meanwhile.
 */
#include "framework/editing/Clipboard.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/String.h"
#include "framework/editing/TextItems.h"
#include "framework/views/Controller.h"

CM_REGISTER_CLASS(UClipboard, UDataPackage, 0);

namespace {

// Movable global memory holding the bytes, or null.
HGLOBAL globalCopy(const char* bytes, size_t size, UINT flags) {
  // Callers pass the text length plus one, so size is at least 1 here. A movable block of size 0
  // could not be locked.
  HGLOBAL memory = GlobalAlloc(flags | GMEM_MOVEABLE, size);
  if (!memory) return nullptr;
  void* into = GlobalLock(memory);
  if (!into) {
    GlobalFree(memory);
    return nullptr;
  }
  if (size) std::memcpy(into, bytes, size);
  GlobalUnlock(memory);
  return memory;
}

// Sets the data; on failure the memory is freed here.
bool setClipboardMemory(UINT format, HGLOBAL memory) {
  // After success the system owns the block, so the caller must neither free it nor write to it
  // again.
  if (SetClipboardData(format, memory)) return true;
  GlobalFree(memory);
  return false;
}

}  // namespace

uint32_t UClipboard::systemFormat(int32_t type) {
  switch (type) {
    case kPlainText: return CF_TEXT;
    case kRichText: {
      static const UINT rich = RegisterClipboardFormatA("Rich Text Format");
      return rich;
    }
    case kBitmap: return CF_BITMAP;
    default: return 0;
  }
}

bool UClipboard::openSystemClipboard(void* owner) {
  const DWORD start = GetTickCount();
  while (!OpenClipboard(static_cast<HWND>(owner))) {
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
    // gives 0x20, or 32 ms.
    if (GetTickCount() - start >= kOpenWaitMs) return false;
    Sleep(10);
  }
  return true;
}

UClipboard& UClipboard::instance() {
  static UClipboard clipboard;
  return clipboard;
}

void UClipboard::removeAll() {
  if (openSystemClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
  // The package is emptied even when the system clipboard could not be opened in time.
  UDataPackage::removeAll();
}

// An item that does not write as text leaves the system clipboard alone and goes straight to the
// package. One that writes an empty text still empties the system clipboard, but sets nothing.
bool UClipboard::add(CmObject* item) {
  std::string text;
  if (writeItemText(item, text)) {
    UController* controller = UController::get();
    // Held by another program past the retry: other programs would paste the old contents.
    if (!openSystemClipboard(controller ? controller->getFrameWindow() : nullptr)) return false;
    // EmptyClipboard also makes the window that opened the clipboard its owner, so it must come
    // before the data is set.
    bool put = EmptyClipboard() != 0;
    if (put && !text.empty()) {
      // Readers of CF_TEXT stop at the zero: it goes with the text.
      HGLOBAL memory = globalCopy(text.c_str(), text.size() + 1, 0);
      put = memory && setClipboardMemory(CF_TEXT, memory);
    }
    CloseClipboard();
    if (!put) return false;
  }
  return UDataPackage::add(item);
}

void UClipboard::reportNotCopied() {
  showAlert(translateText(
      "Nothing was copied: another program is using the clipboard. Please try again."));
}

bool UClipboard::putText(CmObject* object, int32_t type) {
  const bool isText = (type == kPlainText || type == kRichText) && object &&
                      object->isKindOf("CmString");
  const bool isBitmap = type == kBitmap && object && object->isKindOf("UBitmap");
  if (!isText && !isBitmap) return false;
  if (!openSystemClipboard(nullptr)) return false;
  if (!isText) {
    CloseClipboard();
    return false;
  }
  const char* text = static_cast<CmString*>(object)->text();
  if (!text) text = "";
  const size_t length = std::strlen(text);
  HGLOBAL memory = globalCopy(text, length + 1, GMEM_ZEROINIT | GMEM_SHARE);
  const bool set = memory && setClipboardMemory(systemFormat(type), memory);
  CloseClipboard();
  return set;
}

bool UClipboard::hasFormat(int32_t type) {
  UINT format = systemFormat(type);
  // The call answers 0 for an empty clipboard and -1 when it holds other formats, so a positive
  // result alone means a match.
  return format != 0 && GetPriorityClipboardFormat(&format, 1) > 0;
}

CmString* UClipboard::getText(int32_t type) {
  if (!openSystemClipboard(nullptr)) return nullptr;
  CmString* result = nullptr;
  if (type == kPlainText || type == kRichText) {
    // The handle stays the clipboard's: it is unlocked but not freed, and the text is copied out
    // before the clipboard closes.
    if (HANDLE data = GetClipboardData(systemFormat(type))) {
      if (const void* bytes = GlobalLock(data)) {
        // Another program's block need not hold a zero: read no further than it.
        result = readItemText(bytes, GlobalSize(data));
        GlobalUnlock(data);
      }
    }
  }
  CloseClipboard();
  return result;
}
