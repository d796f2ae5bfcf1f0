// PackedFlac: a FLAC stream held as its compressed bytes with the place of every FLAC
// frame, decoded one frame at a time into 16-bit values on any thread, without allocating,
// locking or throwing: a phrase sample that stays compressed while it plays.
//
// Why not libFLAC fed a frame's byte offset: a voice path plays many sounds at once, and
// libFLAC needs either a decoder for each sound held (83 KB each: 18 MB for one style's
// 224 phrases, more than their 15.3 MB of compressed bytes) or one decoder re-pointed to
// each voice's sound before each frame (reset and fed that sound's STREAMINFO, since a frame
// may leave its depth or rate to it). The re-pointed decoder remakes its arrays whenever a
// frame has more channels or samples than any before: a heap call on the audio thread
// unless it was first warmed with a stereo frame of the largest block any loaded sound
// holds. This decoder keeps nothing per stream and never touches the heap after make(),
// whatever is loaded, and is 1.1 times as fast on the voice path (16 voices of 16 sounds:
// 69.3 against 62.1 to 62.8 million frames a second, BM_PackedFlacMixedVoices against
// BM_LibFlacPerSoundMixedVoices and BM_LibFlacRepointMixedVoices, samplers/tests/
// SampleBench.cpp). A load as a style's phrases load, in a frame batch, takes 0.92 to 0.98
// times the processor time of libFLAC's index-and-check where the batch cuts from pages a
// style before gave back, 1.9 to 2.1 times where it maps new ones (an instrument's first
// load; libFLAC's copy in the benchmark reuses the heap's pages): BM_PackedFlacLoad/1 and
// /0 against BM_LibFlacAtOffsetLoad, docs/performance.md.
// Its price is a second decoder to keep safe: every frame is checked in make(), it is
// fuzzed (packed_flac_fuzzer), and every coding the format has is tested against libFLAC.
#pragma once

#include "samplers/DecodedSound.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class PackedFlac {
 public:
  // Metadata blocks past STREAMINFO are skipped; more than this many bytes of them refuse.
  static constexpr std::size_t kMaxMetadataBytes = std::size_t{8} << 20;

  // Loading thread. Reads a FLAC stream from data/size (copied: the caller keeps its bytes):
  // STREAMINFO, the other metadata blocks skipped, then every frame indexed and decoded
  // once to check it. Null (never throws) unless: STREAMINFO comes first, once, and gives
  // 1 or 2 channels, 4..16 bits and a rate; every frame has good CRCs, agrees with
  // STREAMINFO (rate, bits, channels, block sizes within its bounds, at most 65535), is
  // numbered in order and decodes within the format's bounds to values of the stream's
  // bits; in a stream of fixed-size blocks STREAMINFO's bounds are one size, which every
  // block but the last has; there are 1 to sample_limits::kMaxFrames frames in all and
  // (when STREAMINFO gives a total) as many as it says. The last frame must end the data:
  // bytes after it (a tag, garbage) refuse the stream.
  static std::shared_ptr<const PackedFlac> make(const unsigned char* data, std::size_t size) noexcept;

  int frames() const { return frames_; }
  int channels() const { return channels_; }
  int rate() const { return rate_; }
  int bits() const { return bits_; }
  int maxBlock() const { return maxBlock_; }  // the largest block of the stream, in frames
  int blockCount() const { return blockCount_; }
  // Index of the block holding sample frame; -1 outside the stream.
  int blockAt(int frame) const noexcept;
  // First sample frame of a block (frames() for blockCount(), -1 outside).
  int blockStart(int block) const noexcept;
  int blockFrames(int block) const noexcept;
  // Compressed bytes plus the index.
  std::size_t heldBytes() const;

  // Work room for decode: two arrays of maxBlock() frames. The caller owns it and makes it
  // on the loading thread (makeScratch allocates).
  struct Scratch {
    std::unique_ptr<std::int32_t[]> a, b;
    int frames = 0;
    // Room for blocks of up to frames frames; empty when memory runs out.
    static Scratch of(int frames) noexcept;
  };
  Scratch makeScratch() const { return Scratch::of(maxBlock_); }

  // Any thread, no allocation: decodes block into left/right (room >= blockFrames(block)),
  // a one-channel stream on both sides (one array for both sides takes the first channel);
  // a stream of fewer than 16 bits is moved up to 16, as MyFlacDecoder::decodeFrame16 does.
  // Frames written; 0 when the block does not decode (it decoded at load: only a fault,
  // a block outside the stream, too little room or scratch gives 0).
  int decode(int block, std::int16_t* left, std::int16_t* right, int room, Scratch& scratch) const noexcept;

 private:
  // Where a FLAC frame starts in bytes_ and the first sample frame of its block.
  struct Place {
    std::uint32_t offset;
    std::uint32_t start;
  };

  PackedFlac() = default;

  // The frames, then zero bytes the bit reader may load: memory of frames, so that the
  // bytes of a style's phrases are cut from its batch and go back to the system with it.
  FrameArray<std::uint8_t> bytes_;
  std::size_t byteCount_ = 0;        // bytes of the frames
  std::unique_ptr<Place[]> places_;  // blockCount_ + 1: the last one is the end
  int frames_ = 0;
  int channels_ = 0;
  int rate_ = 0;
  int bits_ = 0;
  int maxBlock_ = 0;
  int blockCount_ = 0;
};
