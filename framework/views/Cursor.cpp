/*
 * Keeps native cursors as counted objects, with a shared cache keyed by id. Lookups by keyword
 * turn the word into its index in the table and go through the same cache, which loads a cursor on
 * first request and keeps one reference until the entry is replaced or the terminator runs.
 * Cursors can also be built outside the cache, from a system cursor index or from ".cur" data. A
 * hover view holds its own reference to a cursor and hands it to the controller when the mouse
 * enters.
 */
#include "framework/base/MetaClass.h"
#include "framework/views/Cursor.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "framework/base/Hooks.h"
#include "framework/io/Registry.h"
#include "framework/io/Stream.h"
#include "framework/views/Controller.h"

CM_REGISTER_CLASS(UCursor, CmObject, 0);
CM_REGISTER_CLASS(UCursorView, UView, 0);

namespace {

// The position of a word is its cursor id, so the order must match the resources: "beam" is 2 and
// loads resource 1002.
const char* const kKeywords[UCursor::kKeywordCount] = {
    "arrow", "thin-cross", "beam", "cross", "pointhand", "movehand", "size-horizontal",
    "size-vertical", "split-horizontal", "split-vertical", "wait", "pencil", "erasor", "scissor",
    "brush", "magnifier", "paint", "mute", "speaker"};

struct CacheEntry {
  int32_t id;
  void* module;
  UCursor* cursor;
};

std::vector<CacheEntry>& cache() {
  static std::vector<CacheEntry> entries;
  return entries;
}

bool releaseCacheHook() {
  releaseCursorCache();
  return true;
}

FTerminator cursorTerminator(&releaseCacheHook, "UCursor");

}  // namespace

UCursor::UCursor(const FResourceRef& resource)
    : handle_(static_cast<UNativeCursor>(resource.loadCursor())) {}

// Only a handle taken through adoptCreated is destroyed; loaded and shared handles stay in handle_
// alone and are left to the system.
UCursor::~UCursor() {
  if (created_) DestroyCursor(reinterpret_cast<HCURSOR>(created_));
}

void UCursor::adoptCreated(UNativeCursor created) {
  if (created_) DestroyCursor(reinterpret_cast<HCURSOR>(created_));
  created_ = created;
  handle_ = created;
}

void releaseCursorCache() {
  std::vector<CacheEntry> entries;
  // The list is emptied before anything is released, so code that reaches the cache during a
  // release finds no entry that is about to go.
  entries.swap(cache());
  for (CacheEntry& entry : entries) entry.cursor->release();
}

// The creation reference stays with the cache and the caller gets one more, which it must release.
UCursor* getResourceCursor(int id) {
  for (CacheEntry& entry : cache()) {
    if (entry.id == id && entry.module == nullptr) {
      entry.cursor->addRef();
      return entry.cursor;
    }
  }
  UCursor* cursor;
  // Id 0 has no resource of its own and takes the system arrow, while id 5 loads resource 1005.
  if (id == 0) {
    cursor = new UCursor;
    cursor->setShared(reinterpret_cast<UNativeCursor>(LoadCursorA(nullptr, IDC_ARROW)));
  } else {
    cursor = new UCursor(FResourceRef(UCursor::kResourceBase + id, FResourceRef::kCursor));
  }
  cache().push_back(CacheEntry{id, nullptr, cursor});
  cursor->addRef();
  return cursor;
}

int getCursorId(const char* keyword) {
  if (!keyword) return -1;
  for (int i = 0; i < UCursor::kKeywordCount; ++i) {
    if (std::strcmp(keyword, kKeywords[i]) == 0) return i;
  }
  return -1;
}

const char* getCursorKeyword(int id) {
  return id >= 0 && id < UCursor::kKeywordCount ? kKeywords[id] : nullptr;
}

UCursor* getNamedCursor(const char* keyword) {
  const int id = getCursorId(keyword);
  return id < 0 ? nullptr : getResourceCursor(id);
}

// Replaces the cached cursor for the id; a null cursor just removes the entry. The old entry is
// released before the new reference is taken, so the caller must hold its own reference, above all
// when registering the same cursor again.
void registerCursor(int id, UCursor* cursor) {
  auto& entries = cache();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].id == id && entries[i].module == nullptr) {
      entries[i].cursor->release();
      entries.erase(entries.begin() + long(i));
      break;
    }
  }
  if (!cursor) return;
  cursor->addRef();
  entries.push_back(CacheEntry{id, nullptr, cursor});
}

// An index outside the table gives a cursor with a null handle, not a null pointer.
UCursor* createSystemCursor(int index) {
  static const LPCSTR kSystem[] = {IDC_ARROW,    IDC_CROSS,    IDC_NO,       IDC_HELP,
                                   IDC_IBEAM,    IDC_SIZEWE,   IDC_SIZENS,   IDC_SIZENWSE,
                                   IDC_SIZENESW, IDC_SIZEALL,  IDC_WAIT,     IDC_ARROW};
  UCursor* cursor = new UCursor;
  if (index >= 0 && index < int(sizeof kSystem / sizeof *kSystem))
    cursor->setShared(reinterpret_cast<UNativeCursor>(LoadCursorA(nullptr, kSystem[index])));
  return cursor;
}

UCursor* createCursorFromStream(FStream& stream) {
  UCursor* cursor = new UCursor;
  // The numbers in ".cur" data are little-endian, so they are read unswapped.
  stream.setByteSwap(0);
  uint16_t reserved = 1, type = 0, count = 0;
  if (!stream.readUInt16(reserved) || !stream.readUInt16(type) || !stream.readUInt16(count) ||
      reserved != 0 || type != 2)
    return cursor;
  bool found = false;
  uint16_t hotX = 0, hotY = 0;
  uint32_t offset = 0;
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t head[4];
    uint16_t x, y;
    uint32_t size, dataOffset;
    // A directory entry takes 16 bytes: 4 for the head, 2 + 2 for the hot spot, 4 for the size and
    // 4 for the offset. The loop runs on after a match so that a directory cut short later still
    // counts as a failure; the first 32 x 32 entry wins.
    if (stream.read(head, 4) != 4 || !stream.readUInt16(x) || !stream.readUInt16(y) ||
        !stream.readUInt32(size) || !stream.readUInt32(dataOffset))
      return cursor;  // the directory is cut short
    if (!found && head[0] == 32 && head[1] == 32) {
      found = true;
      hotX = x;
      hotY = y;
      offset = dataOffset;
    }
  }
  if (!found) {
    UCursor* arrow = getResourceCursor(0);
    // The handle is only borrowed here, so the new cursor will not destroy it.
    cursor->setShared(arrow->getHandle());
    arrow->release();
    return cursor;
  }
  // The 40-byte bitmap header and the two-colour palette come first.
  uint8_t masks[256];
  // 40 + 8 bytes are skipped: with the image at offset 22 the masks start at 70, and 256 bytes
  // follow, 128 for each mask.
  if (stream.seek(int64_t(offset) + 48, 0) != int64_t(offset) + 48 ||
      stream.read(masks, sizeof masks) != int64_t(sizeof masks))
    return cursor;
  uint8_t xorMask[128], andMask[128];
  for (int row = 0; row < 32; ++row) {
    // Bitmap rows are stored bottom up but CreateCursor wants them top down. A row of 32 one-bit
    // pixels is 4 bytes, so row 0 comes from bytes 124 to 127 and, for the AND mask, from 252 to
    // 255.
    std::memcpy(xorMask + row * 4, masks + (31 - row) * 4, 4);
    std::memcpy(andMask + row * 4, masks + 128 + (31 - row) * 4, 4);
  }
  HCURSOR created = CreateCursor(GetModuleHandleA(nullptr), hotX, hotY, 32, 32, andMask, xorMask);
  cursor->adoptCreated(reinterpret_cast<UNativeCursor>(created));
  return cursor;
}

UCursorView::UCursorView(const URect& frame, UCursor* cursor, const char* name)
    : UView(frame, name), cursor_(cursor) {
  if (cursor_) cursor_->addRef();
}

UCursorView::~UCursorView() {
  if (cursor_) cursor_->release();
}

bool UCursorView::onMouseEnter(const UPoint& /*point*/) {
  UController* controller = UController::get();
  if (!cursor_ || !controller) return false;
  // This reference is taken for the call and is not released here.
  cursor_->addRef();
  controller->setCursor(cursor_, this);
  return true;
}
