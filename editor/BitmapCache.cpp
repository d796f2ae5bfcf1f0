#include "editor/BitmapCache.h"

#include "editor/toolkit/KgBitmap.h"
#include "engine/Platform.h"

#include <cstdio>

namespace {
BitmapCache* processCache = nullptr;

// Longest name the loader accepts; shorter than 7 leaves no room for the count.
constexpr size_t kMaxName = 999, kMinName = 7;

KgBitmapEx* load(const std::string& name) {
  auto* bitmap = new KgBitmapEx;
  if (bitmap->loadNamed(name.c_str(), false)) return bitmap;
  bitmap->release();
  return nullptr;
}
}  // namespace

BitmapCache* getBitmapCache() {
  if (!processCache) processCache = new BitmapCache;
  return processCache;
}

void destroyBitmapCache(bool deleteBitmaps) {
  if (!processCache) return;
  processCache->clear(deleteBitmaps);
  delete processCache;
  processCache = nullptr;
}

KgBitmapEx* BitmapCache::getBitmap(const std::string& name) {
  auto it = bitmaps_.find(name);
  if (it != bitmaps_.end()) return it->second;
  KgBitmapEx* bitmap = load(name);
  if (bitmap) bitmaps_[name] = bitmap;
  return bitmap;
}

KgBitmapEx* BitmapCache::getFilmStrip(const std::string& name, int32_t& frameCount, int32_t& frameWidth,
                                      int32_t& frameHeight) {
  auto it = bitmaps_.find(name);
  if (it != bitmaps_.end()) {
    KgBitmapEx* bitmap = it->second;
    frameCount = bitmap->frameCount();
    frameWidth = bitmap->width() / frameCount;
    frameHeight = bitmap->height();
    return bitmap;
  }
  int count = 0;
  bool readable = name.size() >= kMinName && name.size() <= kMaxName;
  if (readable) {
    const std::string digits = name.substr(name.size() - 7, 3);
    readable = std::sscanf(digits.c_str(), "%d", &count) == 1 && count > 0;
  }
  if (!readable) {
    platform::messageBox(("Missing Image: " + name).c_str(), "Error");
    return nullptr;
  }
  frameCount = count;
  KgBitmapEx* bitmap = load(name);
  if (!bitmap) return nullptr;
  bitmap->setFrameCount(count);
  bitmap->setTransparentColor(ViewColor{0, 0, 0, 255});
  frameWidth = bitmap->width() / count;
  frameHeight = bitmap->height();
  bitmaps_[name] = bitmap;
  return bitmap;
}

void BitmapCache::clear(bool) {
  for (auto& entry : bitmaps_) entry.second->release();
  bitmaps_.clear();
}
