// DecodedSound, decodeBounded, SharedDecodes: a sound decoded whole, the bounded decode
// that makes one, and the process-wide tables that let every sampler share one decode (or
// one packed form) of an archive entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The float a 16-bit frame value stands for: value * kShortScale, exactly what a decode
// of 16-bit PCM gives.
constexpr float kShortScale = 1.0f / 32768.0f;

// Frames handed to a voice: float frames, or 16-bit values read through kShortScale. One
// of the two pairs is set.
struct SampleFrames {
  const float* left = nullptr;
  const float* right = nullptr;
  const std::int16_t* left16 = nullptr;
  const std::int16_t* right16 = nullptr;

  bool isShort() const { return left16 != nullptr; }
  float leftAt(int i) const { return left16 ? static_cast<float>(left16[i]) * kShortScale : left[i]; }
  float rightAt(int i) const { return right16 ? static_cast<float>(right16[i]) * kShortScale : right[i]; }
};

struct FrameChunk;

// Releases a frame array of bytes bytes: its share of a chunk when it was cut from one,
// pages of their own when paged, else delete[].
template <class T>
struct FrameRelease {
  std::size_t bytes = 0;
  bool paged = false;
  FrameChunk* chunk = nullptr;
  void operator()(T* frames) const noexcept;
};
template <class T>
using FrameArray = std::unique_ptr<T[], FrameRelease<T>>;
// n frames (uninitialised, or zero), none when memory runs out. Arrays of 64 KB and more
// take pages of their own, so that a sound's memory goes back to the system with it; while
// a FrameBatch is in use on the calling thread, those up to 1 MB are cut from its chunks.
template <class T>
FrameArray<T> allocateFrames(std::size_t n) noexcept;

// The array of frames made by new[] as a plain one, out of frames (which is then empty);
// null for none or for paged frames, which frames keeps.
template <class T>
std::unique_ptr<T[]> releasePlainFrames(FrameArray<T>& frames) noexcept;

// Bytes the frame arrays of the process take now, and the most they took since
// resetPeak: an array's bytes leave the count when it is released.
namespace frame_memory {
std::int64_t held() noexcept;
std::int64_t peak() noexcept;
void resetPeak() noexcept;
// Regions of pages taken from the system for frames and not yet given back.
std::int64_t regions() noexcept;
// Regions of pages taken from the system for frames since the process started.
std::int64_t regionsTaken() noexcept;
// Bytes of the pages of frames that the system backs now.
std::int64_t backed() noexcept;
// Gives back to the system the pages of batch chunks that no array holds any more while
// others cut from the same chunk live (a kit that went beside one that stays); answers
// their bytes. Loading threads, not while arrays are cut from a chunk they sealed.
std::int64_t discardUnused() noexcept;
// Runs discardUnused as it goes: made before a load's batch, it runs once the batch and
// what the load left have gone.
struct DiscardUnusedAfter {
  DiscardUnusedAfter() = default;
  DiscardUnusedAfter(const DiscardUnusedAfter&) = delete;
  DiscardUnusedAfter& operator=(const DiscardUnusedAfter&) = delete;
  ~DiscardUnusedAfter() { discardUnused(); }
};
}  // namespace frame_memory

// Chunks of pages a batch took over and did not cut from, handed out of it (FrameBatch::
// leaveSpare): given back to the system when this goes, or lent to a later batch.
class SpareChunks {
 public:
  SpareChunks() = default;
  ~SpareChunks();
  SpareChunks(SpareChunks&& other) noexcept;
  SpareChunks& operator=(SpareChunks&& other) noexcept;
  SpareChunks(const SpareChunks&) = delete;
  SpareChunks& operator=(const SpareChunks&) = delete;

  std::size_t count() const noexcept { return chunks_.size(); }

 private:
  friend class FrameBatch;
  void giveBack() noexcept;

  std::size_t chunkBytes_ = 0;
  std::vector<std::pair<void*, std::size_t>> chunks_;  // pages, bytes of them backed
};

// The pages of sounds that are made together and go together (a style's phrases): their
// arrays are cut from chunks of 8 MB, each given back to the system when the batch and
// the last array cut from it are gone. Thousands of page releases, each of which makes
// every core drop its address translations, become a few. Any thread may cut from a
// batch; an array may outlive it. A chunk's pages past its last cut are no longer backed
// once the batch moves on to its next chunk or goes (backed again when a batch cuts from
// the chunk anew), so a style or kit kept holds backed pages for its frames alone.
class FrameBatch {
 public:
  static constexpr std::size_t kChunkBytes = std::size_t{8} << 20;
  // Chunks of chunkBytes (at least 1 MB); an array of more than a quarter of them takes
  // pages of its own.
  explicit FrameBatch(std::size_t chunkBytes = kChunkBytes) noexcept;
  // Gives back the chunks it took over and cut nothing from.
  ~FrameBatch();
  FrameBatch(const FrameBatch&) = delete;
  FrameBatch& operator=(const FrameBatch&) = delete;

  // From now until the batch goes, chunks whose last array goes (on any thread) are taken
  // over by this batch for its next cuts instead of going back to the system: a style
  // that replaces another reuses its pages, already backed. One batch of the process at a
  // time takes them; false (and nothing changes) while another does.
  bool takeReleasedChunks();

  // The chunks taken over and not cut from, which the batch would otherwise give back as it
  // goes: the caller gives them back later, at a time it chooses. The batch no longer
  // takes released chunks over.
  SpareChunks leaveSpare();
  // Cuts from spare's chunks before taking any from the system, when they are of its size
  // and it takes released chunks over; else they are given back now.
  void adoptSpare(SpareChunks spare);

  // Makes batch (lent, may be null) the one the calling thread's arrays are cut from, for
  // the life of the Use; the one before comes back after. The threads' batches sit in a
  // fixed table (engine/PerThread.h) of kUsePlaces: a thread that finds no place cuts
  // from none, each array of its own pages.
  static constexpr int kUsePlaces = 64;
  class Use {
   public:
    explicit Use(FrameBatch* batch) noexcept;
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    struct Place;  // a thread's, held while it is inside a Use

   private:
    Place* place_;
    FrameBatch* previous_ = nullptr;
  };

  // The batch in use on the calling thread, or null.
  static FrameBatch* current() noexcept;
  // bytes from the open chunk (a new one when they do not fit), counted as one array of
  // it; null when memory runs out.
  void* cut(std::size_t bytes, FrameChunk*& chunk) noexcept;
  // The largest array cut from a chunk.
  std::size_t largestCut() const noexcept;

 private:
  friend void releaseChunk(FrameChunk* chunk) noexcept;

  const std::size_t chunkBytes_;
  std::mutex lock_;
  FrameChunk* open_ = nullptr;  // the batch holds one count of it
  std::size_t used_ = 0;
  // Chunks taken over, with the bytes of them still backed; guarded by the process's
  // taker lock.
  std::vector<std::pair<void*, std::size_t>> spare_;
};

// Frames of a sound decoded whole; nothing changes it once made. A sound whose two sides
// are the same frames (one channel, no balance) holds them once: the right array is then
// null. A sound whose every frame is a 16-bit value holds them as such (left16/right16,
// the float arrays null): half the memory, the same floats read back.
struct DecodedSound {
  FrameArray<float> left;
  FrameArray<float> right;
  FrameArray<std::int16_t> left16;
  FrameArray<std::int16_t> right16;
  // The frames from position on, lent for as long as the sound lives.
  SampleFrames framesAt(int position) const;
  // Bytes the frame arrays take.
  std::size_t heldBytes() const;
  int frames = 0;
  int capacity = 0;  // frames the arrays hold (at least frames + 1)
  int sampleRate = 44100;
  int channels = 0;
};

namespace sample_limits {
// The longest sound a sample may hold: 2^24 frames (6 min 20 s at 44.1 kHz, 128 MB as
// float pairs). A header claiming more, or a stream decoding to more, is refused.
constexpr int kMaxFrames = 1 << 24;
// At most this many frames of on-demand decode buffers for one library (64 MB).
constexpr std::int64_t kPoolFrames = std::int64_t{1} << 23;
// At most this many layers of packed samples of one sampler sound at once (each decodes
// into a window of its own: about 20 KB for blocks of 4096 frames).
constexpr int kPackedWindows = 64;
// Whether all count values are finite. A sample holding NaN or an infinity is refused:
// one such value would poison every filter after the sampler.
bool allFinite(const float* values, std::size_t count) noexcept;
}  // namespace sample_limits

// Decodes with next(left, right, room) -> frames written (0 or less at the end). A known
// length (expected > 0) is decoded into expected + spare frames and no further; an unknown
// one grows its arrays, keeping at least maxStep frames of room. The arrays are trimmed
// to what decoded. Null for a length past sample_limits::kMaxFrames or when memory runs
// out; never throws. With oneSide, one array is held and next is given it as both sides.
template <class T>
using DecodeStepOf = std::function<int(T* left, T* right, int room)>;
using DecodeStep = DecodeStepOf<float>;
std::shared_ptr<DecodedSound> decodeBounded(std::int64_t expected, int spare, int maxStep,
                                            const DecodeStep& next, bool oneSide = false) noexcept;
// The same into 16-bit arrays (left16/right16), for a source of 16-bit values.
std::shared_ptr<DecodedSound> decodeBoundedShort(std::int64_t expected, int spare, int maxStep,
                                                 const DecodeStepOf<std::int16_t>& next,
                                                 bool oneSide = false) noexcept;

// Holds a float sound as 16-bit values when every frame of its capacity is one (bit for
// bit); keeps the floats otherwise, or when memory runs out.
void packWhenShort(DecodedSound& sound) noexcept;

// What loads made of archive entries, by key (entry name and balance), held weakly: one
// lives while a sample uses it, and every sample made meanwhile shares it. Loading threads
// only; a lock guards the table.
template <class T>
class SharedByKey {
 public:
  static SharedByKey& instance() {
    static SharedByKey table;
    return table;
  }

  // The live one stored under key, or null.
  std::shared_ptr<const T> find(const std::string& key) {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto it = table_.find(key);
    return it == table_.end() ? nullptr : it->second.lock();
  }
  // Stores made under key unless a live one is there already; answers the one kept.
  std::shared_ptr<const T> store(const std::string& key, std::shared_ptr<const T> made) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (++storesSinceSweep_ >= 256) {
      storesSinceSweep_ = 0;
      for (auto it = table_.begin(); it != table_.end();) it = it->second.expired() ? table_.erase(it) : std::next(it);
    }
    std::weak_ptr<const T>& slot = table_[key];
    if (auto live = slot.lock()) return live;
    slot = made;
    ++stores_;
    return made;
  }
  // Live ones in the table.
  int liveCount() {
    const std::lock_guard<std::mutex> hold(lock_);
    int n = 0;
    for (const auto& entry : table_) n += entry.second.expired() ? 0 : 1;
    return n;
  }
  // Stores so far (not counting those that found a live one).
  int getStores() {
    const std::lock_guard<std::mutex> hold(lock_);
    return stores_;
  }

 private:
  std::mutex lock_;
  std::unordered_map<std::string, std::weak_ptr<const T>> table_;
  int storesSinceSweep_ = 0;
  int stores_ = 0;
};

// Whole decodes of archive entries.
using SharedDecodes = SharedByKey<DecodedSound>;
