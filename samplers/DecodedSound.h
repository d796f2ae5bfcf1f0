// DecodedSound, decodeBounded, SharedDecodes: a sound decoded whole, the bounded decode
// that makes one, and the process-wide table that lets every sampler share one decode of
// an archive entry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// Frames of a sound decoded whole; nothing changes it once made.
struct DecodedSound {
  std::unique_ptr<float[]> left;
  std::unique_ptr<float[]> right;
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
}  // namespace sample_limits

// Decodes with next(left, right, room) -> frames written (0 or less at the end). A known
// length (expected > 0) is decoded into expected + spare frames and no further; an unknown
// one grows its arrays, keeping at least maxStep frames of room. The arrays are trimmed
// to what decoded. Null for a length past sample_limits::kMaxFrames or when memory runs
// out; never throws.
using DecodeStep = std::function<int(float* left, float* right, int room)>;
std::shared_ptr<DecodedSound> decodeBounded(std::int64_t expected, int spare, int maxStep,
                                            const DecodeStep& next) noexcept;

// Decodes of archive entries by key (entry name and balance), held weakly: a decode lives
// while a sample uses it. Loading threads only; a lock guards the table.
class SharedDecodes {
 public:
  static SharedDecodes& instance();

  // The live decode stored under key, or null.
  std::shared_ptr<const DecodedSound> find(const std::string& key);
  // Stores sound under key unless a live one is there already; answers the one kept.
  std::shared_ptr<const DecodedSound> store(const std::string& key, std::shared_ptr<const DecodedSound> sound);
  // Live decodes in the table.
  int liveCount();
  // Decodes stored so far (not counting those that found a live one).
  int getStores();

 private:
  std::mutex lock_;
  std::unordered_map<std::string, std::weak_ptr<const DecodedSound>> table_;
  int storesSinceSweep_ = 0;
  int stores_ = 0;
};
