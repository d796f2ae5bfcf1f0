// UCursor: a native cursor (resource, system or read from ".cur" data) with the shared cache
// of resource cursors and the skins' cursor keywords. UCursorView: shows its cursor on hover.
#pragma once

#include <cstdint>

#include "framework/views/View.h"

class FStream;
class FResourceRef;
struct HICON__;
using UNativeCursor = HICON__*;

class UCursor : public CmObject {
  CM_CLASS(UCursor, CmObject)
 public:
  static constexpr int kKeywordCount = 19;
  static constexpr int kResourceBase = 1000;

  UCursor() = default;
  // A cursor resource (kind 1; a null module is the program's); other kinds load nothing.
  explicit UCursor(const FResourceRef& resource);
  ~UCursor() override;

  UNativeCursor getHandle() const { return handle_; }
  // Takes ownership of a handle made by CreateCursor.
  void adoptCreated(UNativeCursor created);
  void setShared(UNativeCursor handle) { handle_ = handle; }

 private:
  UNativeCursor handle_ = nullptr;
  UNativeCursor created_ = nullptr;
};

// The cached cursor for the id (0 the arrow, else resource 1000 + id), with a new reference.
UCursor* getResourceCursor(int id);
int getCursorId(const char* keyword);  // -1 for an unknown keyword (exact comparison)
const char* getCursorKeyword(int id);  // null outside 0..18
UCursor* getNamedCursor(const char* keyword);
void registerCursor(int id, UCursor* cursor);
UCursor* createSystemCursor(int index);
// A new cursor from ".cur" data: null handle when it is no cursor file or is cut short, the
// arrow when it has no 32 x 32 image.
UCursor* createCursorFromStream(FStream& stream);
// Releases every cached cursor (the "UCursor" terminator).
void releaseCursorCache();

class UCursorView : public UView {
  CM_CLASS(UCursorView, UView)
 public:
  UCursorView(const URect& frame = URect(), UCursor* cursor = nullptr, const char* name = nullptr);
  ~UCursorView() override;
  bool onMouseEnter(const UPoint& point) override;

 private:
  UCursor* cursor_ = nullptr;
};
