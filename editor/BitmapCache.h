// BitmapCache: the cache of film strips and pictures of the editors of one thread, one
// bitmap per name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class KgBitmapEx;

class BitmapCache {
 public:
  BitmapCache() = default;
  ~BitmapCache() { clear(false); }
  BitmapCache(const BitmapCache&) = delete;
  BitmapCache& operator=(const BitmapCache&) = delete;

  // The cached or newly loaded bitmap (frame count 1), or null when it cannot be loaded.
  KgBitmapEx* getBitmap(const std::string& name);
  // A strip whose frame count is the three characters before a four-character
  // extension ("knob-060.bmp": 60); null, after a "Missing Image: " box, when no count
  // can be read, and null without a box when the bitmap cannot be loaded.
  KgBitmapEx* getFilmStrip(const std::string& name, int32_t& frameCount, int32_t& frameWidth,
                           int32_t& frameHeight);
  // The cache holds one reference per bitmap; clearing drops it. A bitmap still held
  // by a control lives on. deleteBitmaps is kept for callers and changes nothing.
  void clear(bool deleteBitmaps);
  size_t size() const { return bitmaps_.size(); }

 private:
  std::map<std::string, KgBitmapEx*> bitmaps_;
};

// The calling thread's cache, created empty on its first call there; the caller's hold keeps
// it while it uses it. Any thread.
std::shared_ptr<BitmapCache> getBitmapCache();
// The cache of `thread` (0: the calling thread's) is forgotten: the next call there starts a
// new one; the bitmaps it held live on in the controls that hold them.
void destroyBitmapCache(bool deleteBitmaps, unsigned long thread = 0);
// The caches' list goes with the caches left in it; the library's detach at a host's free only
// (nothing of the library runs any more).
void freeBitmapCaches();
