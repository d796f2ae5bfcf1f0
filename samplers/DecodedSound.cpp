#include "samplers/DecodedSound.h"

#include "engine/PerThread.h"
#include "engine/Platform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>

// bytes of pages; users counts the arrays cut from them, and the batch while it cuts there.
struct FrameChunk {
  char* base = nullptr;
  std::size_t bytes = 0;
  std::size_t backed = 0;  // bytes from base backed by the system, holes included
  std::atomic<int> users{1};
  // Threads backing part of a new chunk (batch lock): the discard of its unused end waits
  // for them, from discardAt when the batch moved on meanwhile.
  int backing = 0;
  std::size_t discardAt = SIZE_MAX;
  std::size_t ahead = SIZE_MAX;  // a new chunk's bytes from base backed or being backed
  // The arrays cut over each page (null: not counted). Once no cut comes (sealed), a page
  // none of them holds any more is given back by discardUnused (kHole then).
  std::unique_ptr<std::atomic<std::uint16_t>[]> uses;
  std::atomic<bool> sealed{false};
  // Under the chunk list's lock: bytes of the holes, the first one, the live chunks.
  std::size_t holes = 0;
  std::size_t firstHole = SIZE_MAX;
  FrameChunk* previous = nullptr;
  FrameChunk* next = nullptr;
};

namespace {

std::atomic<std::int64_t> heldBytes{0};
std::atomic<std::int64_t> peakBytes{0};
std::atomic<std::int64_t> liveRegions{0};
std::atomic<std::int64_t> takenRegions{0};
std::atomic<std::int64_t> backedBytes{0};

// Larger arrays take pages of their own: what a chunk cannot use at its end stays small.
constexpr std::size_t kLargestCut = std::size_t{1} << 20;
constexpr std::size_t kCutAlign = 64;
// A new chunk is backed this far past its last cut, in steps of it.
constexpr std::size_t kBackStep = std::size_t{1} << 20;

// backed: whether the system backs them at once (else as they are touched, or backPages).
void* takePages(std::size_t bytes, bool backed = true) noexcept {
  void* pages = backed ? platform::allocatePages(bytes) : platform::allocateUntouchedPages(bytes);
  if (pages) {
    ++liveRegions;
    ++takenRegions;
    backedBytes += static_cast<std::int64_t>(bytes);
  }
  return pages;
}

// backed: the bytes of them still backed (discardPages).
void givePages(void* pages, std::size_t bytes, std::size_t backed) noexcept {
  platform::releasePages(pages, bytes);
  --liveRegions;
  backedBytes -= static_cast<std::int64_t>(backed);
}

// Gives back the backing of a chunk's pages past its first used bytes, which no array was
// cut from: backed when the chunk was taken, they would stay so while any array of it lives.
// No cut comes after it.
void discardPast(FrameChunk& chunk, std::size_t used) noexcept {
  const std::size_t backed = platform::discardPages(chunk.base, chunk.bytes, used);
  backedBytes -= static_cast<std::int64_t>(chunk.backed - std::min(backed, chunk.backed));
  chunk.backed = std::min(backed, chunk.backed);
  chunk.sealed.store(true, std::memory_order_release);
}

// The chunks that arrays may still be cut from or held in (chunkListLock), so that the
// pages their released arrays leave can be given back while the others live.
std::mutex chunkListLock;
FrameChunk* liveChunks = nullptr;
constexpr std::uint16_t kHole = 0xffff;
std::size_t pageSize() noexcept {
  static const std::size_t bytes = platform::pageBytes();
  return bytes;
}

void listChunk(FrameChunk* chunk) noexcept {
  const std::lock_guard<std::mutex> guard(chunkListLock);
  chunk->next = liveChunks;
  if (liveChunks) liveChunks->previous = chunk;
  liveChunks = chunk;
}

// The pages of [at, at + bytes) of chunk, counted in (add 1) or out (add -1).
void countUses(FrameChunk& chunk, const void* at, std::size_t bytes, int add) noexcept {
  if (!chunk.uses || bytes == 0) return;
  const auto from = static_cast<std::size_t>(static_cast<const char*>(at) - chunk.base);
  for (std::size_t page = from / pageSize(); page <= (from + bytes - 1) / pageSize(); ++page) {
    if (add > 0) chunk.uses[page].fetch_add(1, std::memory_order_relaxed);
    else chunk.uses[page].fetch_sub(1, std::memory_order_release);
  }
}

// The batch that takes over released chunks, if any.
std::mutex takerLock;
FrameBatch* taker = nullptr;
constexpr std::size_t kMostSpare = 32;  // 256 MB

}  // namespace

void releaseChunk(FrameChunk* chunk) noexcept {
  if (chunk->users.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  void* pages = chunk->base;
  const std::size_t bytes = chunk->bytes;
  std::size_t backed = chunk->backed;
  bool reusable = true;
  {
    const std::lock_guard<std::mutex> guard(chunkListLock);
    if (chunk->previous) chunk->previous->next = chunk->next;
    else if (liveChunks == chunk) liveChunks = chunk->next;
    if (chunk->next) chunk->next->previous = chunk->previous;
    if (chunk->holes > 0) {
      // Backed from its start again, as a chunk given back trimmed: the pages past the first
      // hole go too.
      const std::size_t kept = platform::discardPages(pages, bytes, chunk->firstHole);
      const std::size_t still = backed - chunk->holes;
      reusable = kept <= still;  // else its holes stay: it goes back to the system
      backed = std::min(kept, still);
      backedBytes -= static_cast<std::int64_t>(still - backed);
    }
  }
  delete chunk;
  {
    const std::lock_guard<std::mutex> guard(takerLock);
    if (reusable && taker && taker->chunkBytes_ == bytes && taker->spare_.size() < std::min(kMostSpare, taker->spare_.capacity())) {
      taker->spare_.push_back({pages, backed});
      return;
    }
  }
  givePages(pages, bytes, backed);
}

namespace {

void countAllocated(std::size_t bytes) noexcept {
  const std::int64_t now = heldBytes.fetch_add(static_cast<std::int64_t>(bytes)) + static_cast<std::int64_t>(bytes);
  std::int64_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

std::int64_t frame_memory::held() noexcept { return heldBytes.load(); }
std::int64_t frame_memory::peak() noexcept { return peakBytes.load(); }
void frame_memory::resetPeak() noexcept { peakBytes.store(heldBytes.load()); }
std::int64_t frame_memory::regions() noexcept { return liveRegions.load(); }
std::int64_t frame_memory::regionsTaken() noexcept { return takenRegions.load(); }
std::int64_t frame_memory::backed() noexcept { return backedBytes.load(); }

std::int64_t frame_memory::discardUnused() noexcept {
  std::int64_t given = 0;
  const std::lock_guard<std::mutex> guard(chunkListLock);
  for (FrameChunk* chunk = liveChunks; chunk; chunk = chunk->next) {
    if (!chunk->uses || !chunk->sealed.load(std::memory_order_acquire)) continue;
    const std::size_t pages = chunk->backed / pageSize();  // a chunk's backed part ends on a page
    for (std::size_t page = 0; page < pages;) {
      if (chunk->uses[page].load(std::memory_order_acquire) != 0) {
        ++page;
        continue;
      }
      std::size_t end = page;
      while (end < pages && chunk->uses[end].load(std::memory_order_acquire) == 0) ++end;
      // Runs of released pages in one call each.
      const std::size_t bytes = (end - page) * pageSize();
      if (platform::discardPages(chunk->base + page * pageSize(), bytes, 0) == 0) {
        for (std::size_t p = page; p < end; ++p) chunk->uses[p].store(kHole, std::memory_order_relaxed);
        chunk->holes += bytes;
        chunk->firstHole = std::min(chunk->firstHole, page * pageSize());
        backedBytes -= static_cast<std::int64_t>(bytes);
        given += static_cast<std::int64_t>(bytes);
      }
      while (end < pages && chunk->uses[end].load(std::memory_order_relaxed) == kHole) ++end;
      page = end;
    }
  }
  return given;
}

FrameBatch::~FrameBatch() {
  const SpareChunks spare = leaveSpare();  // given back as it goes
  if (open_) {
    discardPast(*open_, used_);
    releaseChunk(open_);
  }
}

SpareChunks::~SpareChunks() { giveBack(); }

SpareChunks::SpareChunks(SpareChunks&& other) noexcept
    : chunkBytes_(other.chunkBytes_), chunks_(std::move(other.chunks_)) {
  other.chunks_.clear();
}

SpareChunks& SpareChunks::operator=(SpareChunks&& other) noexcept {
  if (this != &other) {
    giveBack();
    chunkBytes_ = other.chunkBytes_;
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
  }
  return *this;
}

void SpareChunks::giveBack() noexcept {
  for (const auto& [pages, backed] : chunks_) givePages(pages, chunkBytes_, backed);
  chunks_.clear();
}

SpareChunks FrameBatch::leaveSpare() {
  SpareChunks left;
  left.chunkBytes_ = chunkBytes_;
  const std::lock_guard<std::mutex> guard(takerLock);
  if (taker == this) taker = nullptr;
  left.chunks_.swap(spare_);
  return left;
}

void FrameBatch::adoptSpare(SpareChunks spare) {
  const std::lock_guard<std::mutex> guard(takerLock);
  if (taker != this || spare.chunkBytes_ != chunkBytes_) return;  // spare gives them back
  while (!spare.chunks_.empty() && spare_.size() < spare_.capacity()) {
    spare_.push_back(spare.chunks_.back());
    spare.chunks_.pop_back();
  }
}

bool FrameBatch::takeReleasedChunks() {
  const std::lock_guard<std::mutex> guard(takerLock);
  if (taker) return false;
  spare_.reserve(kMostSpare);  // pushed under the lock, never allocating there
  taker = this;
  return true;
}

FrameBatch::FrameBatch(std::size_t chunkBytes) noexcept
    : chunkBytes_((std::max(chunkBytes, kLargestCut) + kCutAlign - 1) / kCutAlign * kCutAlign) {}

std::size_t FrameBatch::largestCut() const noexcept { return std::min(kLargestCut, chunkBytes_ / 4); }

// The batch each thread inside a Use cuts from, in a place of its own held while it is
// inside one (a thread-local would be made on the heap at a thread's first touch, an audio
// thread's too).
struct FrameBatch::Use::Place {
  FrameBatch* batch = nullptr;
  int depth = 0;
};

namespace {

PerThread<FrameBatch::Use::Place, FrameBatch::kUsePlaces> batchPlaces;

}  // namespace

FrameBatch::Use::Use(FrameBatch* batch) noexcept : place_(batchPlaces.mine()) {
  if (!place_) return;
  ++place_->depth;
  previous_ = std::exchange(place_->batch, batch);
}

FrameBatch::Use::~Use() {
  if (!place_) return;
  place_->batch = previous_;
  if (--place_->depth == 0) batchPlaces.giveBack();
}

FrameBatch* FrameBatch::current() noexcept {
  const Use::Place* p = batchPlaces.ifMine();
  return p ? p->batch : nullptr;
}

void* FrameBatch::cut(std::size_t bytes, FrameChunk*& chunk) noexcept {
  const std::size_t size = (bytes + kCutAlign - 1) / kCutAlign * kCutAlign;
  if (size > chunkBytes_ || size < bytes) return nullptr;
  FrameChunk* toBack = nullptr;  // a new chunk's next step, backed once the lock is let go
  std::size_t backFrom = 0, backTo = 0;
  void* at = nullptr;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    if (!open_ || chunkBytes_ - used_ < size) {
      void* pages = nullptr;
      std::size_t backed = chunkBytes_;
      {
        const std::lock_guard<std::mutex> spareGuard(takerLock);
        if (!spare_.empty()) {
          std::tie(pages, backed) = spare_.back();
          spare_.pop_back();
        }
      }
      if (pages && backed < chunkBytes_) {
        // A chunk given back trimmed: its discarded pages are backed again before a cut.
        if (platform::backPages(pages, chunkBytes_, backed)) {
          backedBytes += static_cast<std::int64_t>(chunkBytes_ - backed);
          backed = chunkBytes_;
        } else {
          givePages(pages, chunkBytes_, backed);
          pages = nullptr;
          backed = chunkBytes_;
        }
      }
      const bool fresh = !pages;
      if (fresh) pages = takePages(chunkBytes_, false);
      if (!pages) return nullptr;
      auto* next = new (std::nothrow) FrameChunk;
      if (!next) {
        givePages(pages, chunkBytes_, backed);
        return nullptr;
      }
      next->base = static_cast<char*>(pages);
      next->bytes = chunkBytes_;
      next->backed = backed;
      next->uses.reset(new (std::nothrow) std::atomic<std::uint16_t>[(chunkBytes_ + pageSize() - 1) / pageSize()]());
      listChunk(next);
      if (open_) {
        if (open_->backing > 0) open_->discardAt = used_;
        else discardPast(*open_, used_);
        releaseChunk(open_);
      }
      open_ = next;
      used_ = 0;
      if (fresh) next->ahead = 0;
    }
    at = open_->base + used_;
    used_ += size;
    open_->users.fetch_add(1, std::memory_order_relaxed);
    countUses(*open_, at, size, 1);
    chunk = open_;
    // A new chunk is backed a step ahead of its cuts, not whole at once: a load that ends
    // early leaves no backed room behind. Backing takes long where first writes are dear,
    // so the other threads cut from it meanwhile (a page they touch first is backed as it is
    // touched).
    if (open_->ahead < used_) {
      backFrom = open_->ahead;
      backTo = std::min(chunkBytes_, (used_ + kBackStep - 1) / kBackStep * kBackStep + kBackStep);
      open_->ahead = backTo;
      open_->users.fetch_add(1, std::memory_order_relaxed);
      ++open_->backing;
      toBack = open_;
    }
  }
  if (toBack) {
    platform::backPages(toBack->base, backTo, backFrom);
    {
      const std::lock_guard<std::mutex> guard(lock_);
      if (--toBack->backing == 0 && toBack->discardAt != SIZE_MAX) discardPast(*toBack, toBack->discardAt);
    }
    releaseChunk(toBack);
  }
  return at;
}

template <class T>
void FrameRelease<T>::operator()(T* frames) const noexcept {
  heldBytes.fetch_sub(static_cast<std::int64_t>(bytes));
  if (chunk) {
    countUses(*chunk, frames, bytes, -1);
    releaseChunk(chunk);
  }
  else if (paged) givePages(frames, bytes, bytes);
  else delete[] frames;
}

template <class T>
FrameArray<T> allocateFrames(std::size_t n) noexcept {
  constexpr std::size_t kPagedFrom = 64 * 1024;
  const std::size_t bytes = n * sizeof(T);
  if (n > 0 && bytes / sizeof(T) == n && bytes >= kPagedFrom) {
    if (FrameBatch* batch = FrameBatch::current(); batch && bytes <= batch->largestCut()) {
      FrameChunk* chunk = nullptr;
      if (void* cut = batch->cut(bytes, chunk)) {
        countAllocated(bytes);
        return FrameArray<T>(static_cast<T*>(cut), FrameRelease<T>{bytes, true, chunk});
      }
    }
    void* pages = takePages(bytes);
    if (!pages) return nullptr;
    countAllocated(bytes);
    return FrameArray<T>(static_cast<T*>(pages), FrameRelease<T>{bytes, true, nullptr});
  }
  T* frames = new (std::nothrow) T[n ? n : 1];
  if (!frames) return nullptr;
  countAllocated((n ? n : 1) * sizeof(T));
  return FrameArray<T>(frames, FrameRelease<T>{(n ? n : 1) * sizeof(T), false, nullptr});
}

template <class T>
std::unique_ptr<T[]> releasePlainFrames(FrameArray<T>& frames) noexcept {
  if (!frames || frames.get_deleter().paged) return nullptr;
  heldBytes.fetch_sub(static_cast<std::int64_t>(frames.get_deleter().bytes));
  return std::unique_ptr<T[]>(frames.release());
}

template struct FrameRelease<float>;
template std::unique_ptr<float[]> releasePlainFrames<float>(FrameArray<float>&) noexcept;
template struct FrameRelease<std::int16_t>;
template FrameArray<float> allocateFrames<float>(std::size_t) noexcept;
template FrameArray<std::int16_t> allocateFrames<std::int16_t>(std::size_t) noexcept;
template struct FrameRelease<std::uint8_t>;
template FrameArray<std::uint8_t> allocateFrames<std::uint8_t>(std::size_t) noexcept;

namespace {

// The arrays of a sound that hold frames of type T.
template <class T>
struct ArraysOf;
template <>
struct ArraysOf<float> {
  static FrameArray<float>& left(DecodedSound& d) { return d.left; }
  static FrameArray<float>& right(DecodedSound& d) { return d.right; }
};
template <>
struct ArraysOf<std::int16_t> {
  static FrameArray<std::int16_t>& left(DecodedSound& d) { return d.left16; }
  static FrameArray<std::int16_t>& right(DecodedSound& d) { return d.right16; }
};

// Arrays of capacity frames holding the frames decoded so far; one array when oneSide.
template <class T>
bool allocatePair(DecodedSound& sound, int capacity, bool oneSide) noexcept {
  using A = ArraysOf<T>;
  FrameArray<T> left = allocateFrames<T>(static_cast<std::size_t>(capacity));
  FrameArray<T> right = oneSide ? nullptr : allocateFrames<T>(static_cast<std::size_t>(capacity));
  if (!left || (!oneSide && !right)) return false;
  const auto kept = static_cast<std::size_t>(sound.frames);
  if (kept > 0) {
    std::memcpy(left.get(), A::left(sound).get(), kept * sizeof(T));
    if (right) std::memcpy(right.get(), A::right(sound).get(), kept * sizeof(T));
  }
  A::left(sound) = std::move(left);
  A::right(sound) = std::move(right);
  sound.capacity = capacity;
  return true;
}

// The 16-bit value of a float, and whether it reads back bit for bit.
inline std::int16_t shortOf(float v, std::uint32_t& differs) noexcept {
  float scaled = v * 32768.0f;
  scaled = scaled >= -32768.0f ? scaled : -32768.0f;  // NaN lands here too
  scaled = scaled <= 32767.0f ? scaled : 32767.0f;
  const auto value = static_cast<std::int16_t>(static_cast<std::int32_t>(scaled));
  const float back = static_cast<float>(value) * kShortScale;
  std::uint32_t a, b;
  std::memcpy(&a, &back, sizeof a);
  std::memcpy(&b, &v, sizeof b);
  differs |= a ^ b;
  return value;
}

constexpr std::size_t kStretch = 1024;

// Whether every one of n floats has a 16-bit value that reads back bit for bit; stops at
// the first stretch that holds one without. Branch-free within a stretch (vector code).
bool allShort(const float* from, std::size_t n) noexcept {
  for (std::size_t start = 0; start < n; start += kStretch) {
    const std::size_t end = std::min(n, start + kStretch);
    std::uint32_t differs = 0;
    for (std::size_t i = start; i < end; ++i) shortOf(from[i], differs);
    if (differs != 0) return false;
  }
  return true;
}

// Fills to with the 16-bit values of n floats; false when one has none that reads back
// bit for bit.
bool packShorts(const float* from, std::int16_t* to, std::size_t n) noexcept {
  std::uint32_t differs = 0;
  for (std::size_t i = 0; i < n; ++i) to[i] = shortOf(from[i], differs);
  return differs == 0;
}

}  // namespace

void packWhenShort(DecodedSound& sound) noexcept {
  const auto n = static_cast<std::size_t>(sound.capacity);
  // Checked before anything is allocated: most sounds that come here (a balance applied)
  // do not pack, and arrays made for nothing would leave holes in a batch's chunks.
  if (!sound.left || !allShort(sound.left.get(), n) || (sound.right && !allShort(sound.right.get(), n))) return;
  FrameArray<std::int16_t> left = allocateFrames<std::int16_t>(n);
  if (!left || !packShorts(sound.left.get(), left.get(), n)) return;
  FrameArray<std::int16_t> right;
  if (sound.right) {
    right = allocateFrames<std::int16_t>(n);
    if (!right || !packShorts(sound.right.get(), right.get(), n)) return;
  }
  sound.left16 = std::move(left);
  sound.right16 = std::move(right);
  sound.left.reset();
  sound.right.reset();
}

SampleFrames DecodedSound::framesAt(int position) const {
  SampleFrames f;
  if (left16) {
    f.left16 = left16.get() + position;
    f.right16 = (right16 ? right16.get() : left16.get()) + position;
  } else if (left) {
    f.left = left.get() + position;
    f.right = (right ? right.get() : left.get()) + position;
  }
  return f;
}

std::size_t DecodedSound::heldBytes() const {
  const auto n = static_cast<std::size_t>(capacity);
  return n * ((left ? sizeof(float) : 0) + (right ? sizeof(float) : 0) + (left16 ? 2 : 0) + (right16 ? 2 : 0));
}

namespace {

template <class T>
std::shared_ptr<DecodedSound> decodeBoundedAs(std::int64_t expected, int spare, int maxStep,
                                              const DecodeStepOf<T>& next, bool oneSide) noexcept {
  using sample_limits::kMaxFrames;
  using A = ArraysOf<T>;
  if (expected > kMaxFrames || spare < 1 || maxStep < 1) return nullptr;
  try {
    auto sound = std::make_shared<DecodedSound>();
    const bool known = expected > 0;
    const std::int64_t limit = std::int64_t{kMaxFrames} + spare;
    if (!allocatePair<T>(*sound, static_cast<int>(known ? expected + spare : std::min<std::int64_t>(limit, 4 * std::int64_t{maxStep} + spare)), oneSide))
      return nullptr;
    for (;;) {
      int room = sound->capacity - sound->frames - 1;  // one frame stays for interpolation
      if (!known && room < maxStep) {
        if (sound->capacity >= limit) return nullptr;
        if (!allocatePair<T>(*sound, static_cast<int>(std::min<std::int64_t>(std::int64_t{sound->capacity} * 2, limit)), oneSide))
          return nullptr;
        room = sound->capacity - sound->frames - 1;
      }
      if (room <= 0) break;
      T* left = A::left(*sound).get() + sound->frames;
      const int n = next(left, oneSide ? left : A::right(*sound).get() + sound->frames, room);
      if (n <= 0) break;
      sound->frames += std::min(n, room);
    }
    if (!known && sound->frames > kMaxFrames) return nullptr;
    // What follows the frames reads as silence (a voice interpolates into it).
    auto silenceTail = [](DecodedSound& d) {
      std::fill(A::left(d).get() + d.frames, A::left(d).get() + d.capacity, T{});
      if (A::right(d)) std::fill(A::right(d).get() + d.frames, A::right(d).get() + d.capacity, T{});
    };
    // A length told but not there: give back what it reserved.
    if (sound->capacity - sound->frames > spare + 4096) {
      DecodedSound trimmed;
      trimmed.frames = sound->frames;
      A::left(trimmed) = std::move(A::left(*sound));
      A::right(trimmed) = std::move(A::right(*sound));
      auto exact = std::make_shared<DecodedSound>();
      exact->frames = 0;
      if (!allocatePair<T>(*exact, trimmed.frames + spare, oneSide)) return nullptr;
      const auto bytes = sizeof(T) * static_cast<std::size_t>(trimmed.frames);
      std::memcpy(A::left(*exact).get(), A::left(trimmed).get(), bytes);
      if (A::right(*exact)) std::memcpy(A::right(*exact).get(), A::right(trimmed).get(), bytes);
      exact->frames = trimmed.frames;
      silenceTail(*exact);
      return exact;
    }
    silenceTail(*sound);
    return sound;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

std::shared_ptr<DecodedSound> decodeBounded(std::int64_t expected, int spare, int maxStep,
                                            const DecodeStep& next, bool oneSide) noexcept {
  return decodeBoundedAs<float>(expected, spare, maxStep, next, oneSide);
}

std::shared_ptr<DecodedSound> decodeBoundedShort(std::int64_t expected, int spare, int maxStep,
                                                 const DecodeStepOf<std::int16_t>& next, bool oneSide) noexcept {
  return decodeBoundedAs<std::int16_t>(expected, spare, maxStep, next, oneSide);
}

bool sample_limits::allFinite(const float* values, std::size_t count) noexcept {
  for (std::size_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}
