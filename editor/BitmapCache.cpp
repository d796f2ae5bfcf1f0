#include "editor/BitmapCache.h"

#include "editor/toolkit/KgBitmap.h"
#include "engine/Platform.h"
#include "plugin/LibraryObject.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace {
// One cache for each thread that builds editors, shared by that thread's editors: editors on
// two threads draw at once, and a bitmap is selected into one device context at a time. Made
// at the first use; freed at the library's free only (editors may go in another library's
// detach at exit).
struct Caches {
  SlimLock lock;
  std::vector<std::pair<DWORD, std::shared_ptr<BitmapCache>>> byThread;
};
LibraryObject<Caches> caches;

// Longest name the loader accepts; shorter than 7 leaves no room for the count.
constexpr size_t kMaxName = 999, kMinName = 7;

KgBitmapEx* load(const std::string& name) {
  auto* bitmap = new KgBitmapEx;
  if (bitmap->loadNamed(name.c_str(), false)) return bitmap;
  bitmap->release();
  return nullptr;
}
}  // namespace

std::shared_ptr<BitmapCache> getBitmapCache() {
  Caches& all = caches.get();
  const std::lock_guard<SlimLock> guard(all.lock);
  const DWORD me = GetCurrentThreadId();
  for (const auto& entry : all.byThread)
    if (entry.first == me) return entry.second;
  all.byThread.emplace_back(me, std::make_shared<BitmapCache>());
  return all.byThread.back().second;
}

void destroyBitmapCache(bool deleteBitmaps, unsigned long thread) {
  // Goes as its last holder lets it go: now, unless a call of its thread uses it this moment.
  std::shared_ptr<BitmapCache> going;
  {
    Caches* made = caches.made();
    if (!made) return;
    Caches& all = *made;
    const std::lock_guard<SlimLock> guard(all.lock);
    const DWORD of = thread ? static_cast<DWORD>(thread) : GetCurrentThreadId();
    auto it = std::find_if(all.byThread.begin(), all.byThread.end(),
                           [of](const auto& e) { return e.first == of; });
    if (it == all.byThread.end()) return;
    going = std::move(it->second);
    all.byThread.erase(it);
  }
  if (going.use_count() == 1) going->clear(deleteBitmaps);
}

void freeBitmapCaches() { caches.free(); }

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
