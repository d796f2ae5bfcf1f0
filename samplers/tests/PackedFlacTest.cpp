// PackedFlac against libFLAC (MyFlacDecoder::decodeFrame16) on the packed fixtures, the
// streams it refuses, and what the fixtures hold.
#include "samplers/PackedFlac.h"
#include "samplers/tests/FlacChecksums.h"

#include "samplers/FlacDecoder.h"
#include "samplers/tests/SampleTestKit.h"

#include <FLAC++/decoder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace packed_flac_test {

using Bytes = std::vector<unsigned char>;

// The bytes come out unsigned, so the shifts and masks of the edits below work on values 0 to 255
// with no sign extension.
Bytes fixture(const std::string& name) {
  const std::string s = sample_test_kit::readBytes(sample_fixtures::path(name));
  return Bytes(s.begin(), s.end());
}

// Declared ahead because HoldsTheCompressedBytes uses it before its definition. A stream of n
// frames gives n + 1 places, so the size of frame k is places[k + 1] - places[k].
std::vector<std::size_t> framePlaces(const Bytes& bytes);

// libFLAC over bytes in memory: the byte place of every frame, and what the frames hold.
class FrameWalker : public FLAC::Decoder::Stream {
 public:
  explicit FrameWalker(const Bytes& bytes) : bytes_(bytes) {}

  // Where each frame starts, and the end of the last; empty when a frame does not decode.
  std::vector<std::size_t> walk() {
    // The read position and the libFLAC state are not rewound, so a walker serves one walk; kinds
    // is filled along the way by write_callback.
    std::vector<std::size_t> places;
    FLAC__uint64 at = 0;
    if (init() != FLAC__STREAM_DECODER_INIT_STATUS_OK || !process_until_end_of_metadata() ||
        !get_decode_position(&at))
      return {};
    // With the metadata consumed and no frame decoded yet, the decode position is the first byte
    // of the first frame.
    places.push_back(static_cast<std::size_t>(at));
    // The position after a frame is where the next one starts. The call that meets the end of the
    // input decodes no frame and only changes the state, so testing the state here keeps the end
    // from being entered twice.
    while (process_single() && get_state() != FLAC__STREAM_DECODER_END_OF_STREAM) {
      if (failed_ || !get_decode_position(&at)) return {};
      places.push_back(static_cast<std::size_t>(at));
    }
    // The error may have come in the very call that ended the loop, which the test inside it did
    // not see.
    return failed_ ? std::vector<std::size_t>{} : places;
  }

  std::set<std::string> kinds;  // subframe kinds, stereo codings and residual codings met

 protected:
  ::FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], std::size_t* bytes) override {
    // position_ grows by at most what is left, so it stays within the size and this subtraction
    // cannot wrap.
    const std::size_t n = std::min(*bytes, bytes_.size() - position_);
    // libFLAC goes to its end-of-stream state on this answer, and that state is what stops the
    // loop in walk.
    if (n == 0) {
      *bytes = 0;
      return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }
  ::FLAC__StreamDecoderTellStatus tell_callback(FLAC__uint64* offset) override {
    *offset = position_;
    // get_decode_position starts from this offset and takes off what libFLAC has read but not yet
    // decoded. The offset must therefore count the bytes handed over by read_callback, or the
    // frame places would be wrong.
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  }
  ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame,
                                                  const FLAC__int32* const[]) override {
    // Indexed by libFLAC's channel assignment values 0 to 3, so the order of the names must stay
    // that of its enum.
    static const char* const kCodings[] = {"independent", "left/side", "side/right", "mid/side"};
    kinds.insert(kCodings[frame->header.channel_assignment]);
    for (unsigned c = 0; c < frame->header.channels; ++c) {
      const FLAC__Subframe& s = frame->subframes[c];
      if (s.wasted_bits > 0) kinds.insert("wasted bits");
      // Stays null for constant and verbatim subframes, which have no residual; the loop then goes
      // on to the next channel before anything is read through it.
      const FLAC__EntropyCodingMethod* residual = nullptr;
      unsigned order = 0;
      if (s.type == FLAC__SUBFRAME_TYPE_CONSTANT) kinds.insert("constant");
      if (s.type == FLAC__SUBFRAME_TYPE_VERBATIM) kinds.insert("verbatim");
      if (s.type == FLAC__SUBFRAME_TYPE_FIXED) {
        kinds.insert("fixed " + std::to_string(s.data.fixed.order));
        residual = &s.data.fixed.entropy_coding_method;
        order = s.data.fixed.order;
      }
      if (s.type == FLAC__SUBFRAME_TYPE_LPC) {
        // Three bands of the predictor order: 8 counts as "LPC 1..12", 20 as "LPC 13..31", and the
        // format's highest order, 32, stands alone.
        kinds.insert(s.data.lpc.order == 32 ? "LPC 32" : s.data.lpc.order > 12 ? "LPC 13..31" : "LPC 1..12");
        residual = &s.data.lpc.entropy_coding_method;
        order = s.data.lpc.order;
      }
      if (!residual) continue;
      if (residual->type == FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE2)
        kinds.insert("5-bit Rice parameters");
      const auto& rice = residual->data.partitioned_rice;
      // The first partition holds that many residuals less the predictor order, as the warm-up
      // samples take their places. With 16 samples, partition order 2 and predictor order 4, 16 >>
      // 2 is 4 and nothing is left for it.
      if ((frame->header.blocksize >> rice.order) == order) kinds.insert("an empty first partition");
      // The partition order is a power of two: order 3 means 8 partitions. raw_bits is zero for a
      // partition coded with a Rice parameter.
      for (unsigned p = 0; p < (1u << rice.order); ++p)
        if (rice.contents->raw_bits[p] > 0) kinds.insert("escaped partition");
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  // libFLAC may look for the next frame after an error and carry on, so the error is kept here and
  // walk asks for it after each frame.
  void error_callback(::FLAC__StreamDecoderErrorStatus) override { failed_ = true; }

 private:
  // Held by reference: the bytes must outlive the walker, so pass a named Bytes and not a
  // temporary.
  const Bytes& bytes_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

// The streams PackedFlac must read as libFLAC does: libFLAC's encoder at several levels,
// block sizes, rates and depths, and pk_crafted_st16 and pk_empty_partition_mo16 (written
// by rxsample) with what that encoder never writes.
const char* const kStreams[] = {
    "f16_st.flac",
    "f16_mo.flac",
    "f8_st.flac",
    "f16_nototal.flac",
    "pk_drum_st16.flac",
    "pk_sections_st16.flac",
    "pk_drum_mo12.flac",
    "pk_sines_mo10.flac",
    "pk_coarse_st16.flac",
    "pk_sections_st8.flac",
    "pk_drum_st16_long.flac",
    "pk_crafted_st16.flac",
    "pk_empty_partition_mo16.flac",
};

TEST(PackedFlac, EveryBlockDecodesAsLibFlacDecodesIt) {
  for (const char* name : kStreams) {
    SCOPED_TRACE(name);
    const Bytes bytes = fixture(name);
    ASSERT_FALSE(bytes.empty());
    // Made from a copy that is gone before anything decodes.
    Bytes copy = bytes;
    const auto flac = PackedFlac::make(copy.data(), copy.size());
    // Overwritten before the memory is given up, so that a PackedFlac still pointing into the copy
    // would decode wrong samples even where freed memory keeps its contents.
    std::fill(copy.begin(), copy.end(), 0x5A);
    copy.clear();
    copy.shrink_to_fit();
    ASSERT_TRUE(flac);

    MyFlacDecoder reference(bytes.data(), bytes.size());
    ASSERT_TRUE(reference.prepare(false));
    EXPECT_EQ(flac->channels(), reference.getChannelCount());
    EXPECT_EQ(flac->rate(), reference.getRate());
    EXPECT_EQ(flac->bits(), reference.getBitsPerSample());
    // A total of 0 in STREAMINFO means unknown. For such a stream frames() is still checked below,
    // against the sum of the decoded blocks.
    if (reference.getTotalFrames() > 0) {
      EXPECT_EQ(flac->frames(), reference.getTotalFrames());
    }

    PackedFlac::Scratch scratch = flac->makeScratch();
    std::vector<std::int16_t> left(static_cast<std::size_t>(flac->maxBlock())), right(left.size());
    // A FLAC block has at most 65535 samples, so the reference has room for whatever block comes,
    // independently of what maxBlock says.
    std::vector<std::int16_t> expectLeft(65536), expectRight(65536);
    int frame = 0, largest = 0;
    for (int block = 0; block < flac->blockCount(); ++block) {
      SCOPED_TRACE(block);
      const int n = flac->blockFrames(block);
      // An assertion that ends the test, because with n at 0 the last-frame lookup below would ask
      // about the block before.
      ASSERT_GT(n, 0);
      EXPECT_EQ(flac->blockStart(block), frame);
      // Both ends of the block must lead back to it: if blocks 0 and 1 have 4096 frames each,
      // frames 4096 and 8191 both belong to block 1.
      EXPECT_EQ(flac->blockAt(frame), block);
      EXPECT_EQ(flac->blockAt(frame + n - 1), block);
      // Given exactly n frames of room, the least that decode accepts;
      // DecodeAnswersNothingWithoutRoomOrScratch shows that n - 1 is refused.
      ASSERT_EQ(flac->decode(block, left.data(), right.data(), n, scratch), n);
      // The reference has no block index and gives the next frame at each call, so the blocks must
      // be visited in order, with one reference call for each.
      ASSERT_EQ(reference.decodeFrame16(expectLeft.data(), expectRight.data(), 65536), n);
      ASSERT_TRUE(std::equal(left.begin(), left.begin() + n, expectLeft.begin()));
      // Compared for mono streams too: what decode leaves on the right side must be what
      // decodeFrame16 leaves there.
      ASSERT_TRUE(std::equal(right.begin(), right.begin() + n, expectRight.begin()));
      frame += n;
      largest = std::max(largest, n);
    }
    // The reference must be at its end as well, or PackedFlac would have dropped blocks from the
    // tail unnoticed.
    EXPECT_EQ(reference.decodeFrame16(expectLeft.data(), expectRight.data(), 65536), 0);
    EXPECT_EQ(frame, flac->frames());
    // One past the last block is a valid question to blockStart and gives the end of the stream,
    // unlike blockFrames, which gives 0 there.
    EXPECT_EQ(flac->blockStart(flac->blockCount()), flac->frames());
    // The largest block that occurs, which need not be the largest that STREAMINFO allows.
    EXPECT_EQ(flac->maxBlock(), largest);
    EXPECT_EQ(flac->blockAt(-1), -1);
    EXPECT_EQ(flac->blockAt(flac->frames()), -1);
  }
}

// The equal decode above reaches every kind of subframe and residual the format has.
TEST(PackedFlac, TheStreamsHoldEveryCodingTheFormatHas) {
  // Gathered over the whole list, since no single stream has to hold all codings. If a fixture is
  // dropped or made anew without its rare coding, this test fails where the decode test would
  // still pass.
  std::set<std::string> kinds;
  for (const char* name : kStreams) {
    const Bytes bytes = fixture(name);
    FrameWalker walker(bytes);
    // The walk has to come before kinds is read, as decoding is what fills it.
    EXPECT_FALSE(walker.walk().empty()) << name;
    kinds.insert(walker.kinds.begin(), walker.kinds.end());
  }
  // These names must match, letter for letter, the ones FrameWalker::write_callback inserts.
  for (const char* kind : {"independent", "left/side", "side/right", "mid/side", "constant", "verbatim",
                           "fixed 0", "fixed 1", "fixed 2", "fixed 3", "fixed 4", "LPC 1..12", "LPC 13..31",
                           "LPC 32", "wasted bits", "5-bit Rice parameters", "escaped partition",
                           "an empty first partition"})
    EXPECT_EQ(kinds.count(kind), 1u) << kind;
}

TEST(PackedFlac, HoldsTheCompressedBytes) {
  const Bytes bytes = fixture("pk_drum_st16.flac");
  const auto flac = PackedFlac::make(bytes.data(), bytes.size());
  ASSERT_TRUE(flac);
  const std::vector<std::size_t> places = framePlaces(bytes);
  ASSERT_FALSE(places.empty());
  // Everything from the first frame's place to the end of the file is frame data, so holding less
  // would mean that something was lost.
  EXPECT_GE(flac->heldBytes(), bytes.size() - places[0]);  // the frames
  // The upper bound is the size of the decoded 16-bit samples: 1000 stereo frames would be 4000
  // bytes. Reaching it would mean that the samples are no longer kept compressed.
  EXPECT_LT(flac->heldBytes(),
            static_cast<std::size_t>(flac->frames() * flac->channels()) * sizeof(std::int16_t));
}

// A stereo stream given one array for both sides yields its first channel there; a block
// outside the stream, too little room or scratch yields nothing.
TEST(PackedFlac, DecodeAnswersNothingWithoutRoomOrScratch) {
  const Bytes bytes = fixture("pk_sections_st16.flac");
  const auto flac = PackedFlac::make(bytes.data(), bytes.size());
  ASSERT_TRUE(flac);
  PackedFlac::Scratch scratch = flac->makeScratch();
  // Block 1, decoded with no block 0 before it, also shows that decode can start inside the
  // stream.
  const int n = flac->blockFrames(1);
  std::vector<std::int16_t> left(static_cast<std::size_t>(flac->maxBlock())), right(left.size()),
      both(left.size());
  ASSERT_EQ(flac->decode(1, left.data(), right.data(), n, scratch), n);
  // The sides must differ, or the comparison of both with left could not tell which channel was
  // written.
  ASSERT_NE(left, right);
  EXPECT_EQ(flac->decode(1, both.data(), both.data(), n, scratch), n);
  // Whole arrays are compared. They start as zeros, so this also covers the frames past n when the
  // block is shorter than maxBlock.
  EXPECT_EQ(both, left);

  PackedFlac::Scratch none;
  PackedFlac::Scratch small = flac->makeScratch();
  // Scratch that says it holds one frame fewer than the block needs, unlike none, which was never
  // prepared.
  small.frames = n - 1;
  // Each of these five calls breaks one condition of the decode that succeeded above, so the 0 can
  // be put down to that condition.
  EXPECT_EQ(flac->decode(-1, left.data(), right.data(), n, scratch), 0);
  EXPECT_EQ(flac->decode(flac->blockCount(), left.data(), right.data(), n, scratch), 0);
  EXPECT_EQ(flac->decode(1, left.data(), right.data(), n - 1, scratch), 0);
  EXPECT_EQ(flac->decode(1, left.data(), right.data(), n, none), 0);
  EXPECT_EQ(flac->decode(1, left.data(), right.data(), n, small), 0);
  EXPECT_EQ(flac->blockFrames(flac->blockCount()), 0);
  EXPECT_EQ(flac->blockStart(-1), -1);
}

std::vector<std::size_t> framePlaces(const Bytes& bytes) {
  FrameWalker walker(bytes);
  return walker.walk();
}

using flac_checksums::crc;

// f16_st.flac with frame k changed by edit (given the frame's first byte) and its checksums
// made good again (the CRC-8 unless told not to). Its frames have 6-byte headers (4 fixed,
// a 1-byte number, the CRC-8); the first subframe follows.
Bytes withFrame(int k, const std::function<void(unsigned char*)>& edit, bool goodHeaderCrc = true) {
  Bytes b = fixture("f16_st.flac");
  const std::vector<std::size_t> places = framePlaces(b);
  // Frame k needs its own place and the next one, which gives its size: k = 1 takes at least three
  // places.
  if (places.size() < static_cast<std::size_t>(k) + 2) return {};
  unsigned char* frame = b.data() + places[static_cast<std::size_t>(k)];
  const std::size_t size = places[static_cast<std::size_t>(k) + 1] - places[static_cast<std::size_t>(k)];
  edit(frame);
  // The CRC-8 goes in first because the CRC-16 covers the whole frame up to its own two bytes,
  // this header byte included.
  if (goodHeaderCrc) frame[5] = static_cast<unsigned char>(crc(frame, 5, 8, 0x07));
  const unsigned c16 = crc(frame, size - 2, 16, 0x8005);
  frame[size - 2] = static_cast<unsigned char>(c16 >> 8);
  frame[size - 1] = static_cast<unsigned char>(c16);
  return b;
}

// The fixture name (f16_st.flac unless given) with a STREAMINFO field of bits bits at bit
// place at (from the block's start) set to value.
Bytes withInfo(int at, int bits, std::uint64_t value, const char* name = "f16_st.flac") {
  Bytes b = fixture(name);
  for (int i = 0; i < bits; ++i) {
    // The first 8 bytes are the marker and the block's header. The rate, at 80, starts at bit 144,
    // the top bit of byte 18. Channels (at 100) and depth (at 103) are stored less one, so 0 means
    // mono and 11 means 12 bits.
    const std::size_t bit = static_cast<std::size_t>(8 * 8 + at + i);
    // Highest bit first, as FLAC stores its fields; bits outside the field keep their value.
    const bool one = ((value >> (bits - 1 - i)) & 1) != 0;
    const auto mask = static_cast<unsigned char>(0x80 >> (bit % 8));
    b[bit / 8] = static_cast<unsigned char>(one ? b[bit / 8] | mask : b[bit / 8] & ~mask);
  }
  return b;
}

// pk_crafted_st16.flac, whose only metadata is STREAMINFO, with metadata blocks (type,
// length; zeros or, unless present, nothing) after it.
Bytes withMetadata(const std::vector<std::pair<unsigned char, std::size_t>>& blocks, bool present = true) {
  Bytes b = fixture("pk_crafted_st16.flac");
  const bool infoLast = (b[4] & 0x80) != 0;
  Bytes inserted;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const std::size_t length = blocks[i].second;
    // The last-block flag moves from STREAMINFO to the last inserted block. Without that a reader
    // would take the inserted blocks for frames, or look for more metadata in the first frame.
    const bool last = infoLast && i + 1 == blocks.size();
    inserted.push_back(static_cast<unsigned char>(blocks[i].first | (last ? 0x80 : 0)));
    for (int s = 16; s >= 0; s -= 8) inserted.push_back(static_cast<unsigned char>(length >> s));
    if (present) inserted.insert(inserted.end(), length, 0);
  }
  b[4] &= 0x7F;
  // 42 is the marker (4), the block header (4) and the STREAMINFO body (34), so the new blocks
  // land between it and what followed.
  b.insert(b.begin() + 42, inserted.begin(), inserted.end());
  return b;
}

TEST(PackedFlac, RefusesDamagedAndUnsupportedStreams) {
  using sample_signals::kFlacFrames;
  const Bytes good = fixture("f16_st.flac");
  const std::vector<std::size_t> places = framePlaces(good);
  // At least two frames, which the edits of frame 1 below depend on.
  ASSERT_GT(places.size(), 2u);
  const std::size_t first = places[0];
  auto changed = [&good](std::size_t at, unsigned char x) {
    Bytes b = good;
    // Flips bits and repairs no checksum; withFrame is for edits that must get past the CRCs.
    b[at] ^= x;
    return b;
  };
  auto cut = [&good](std::size_t size) {
    return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
  };
  Bytes trailing = good;
  for (const char c : std::string("TAG")) trailing.push_back(static_cast<unsigned char>(c));
  // With the three letters this makes 128 bytes, the size of an ID3v1 tag.
  trailing.resize(trailing.size() + 125, 0);

  // The withFrame cases carry a good CRC-16, so they reach the check they name instead of ending
  // at that checksum. Two edits work on the STREAMINFO block header: flipping bit 0 of byte 4
  // turns type 0 into type 1, and 0xFF in byte 5 turns the length 34 into 0xFF0022.
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"a subframe byte of the first frame changed", changed(first + 100, 0x10)},
      {"the last frame's CRC-16 changed", changed(good.size() - 1, 0x01)},
      {"the first frame's block size code changed", changed(first + 2, 0x10)},
      {"the first frame's sync lost", changed(first, 0x01)},
      {"cut inside the first frame", cut(first + 50)},
      {"cut inside the last frame", cut(good.size() - 10)},
      {"cut after the metadata", cut(first)},
      {"bytes after the last frame", trailing},
      {"24 bits", fixture("f24_st.flac")},
      {"3 channels", fixture("pk_drum_3ch.flac")},
      {"values past the stream's bits", fixture("pk_past_bits_mo16.flac")},
      {"a side coding that yields values past the stream's bits", fixture("pk_past_bits_side_st16.flac")},
      {"STREAMINFO's total larger", fixture("crafted_total_half_past.flac")},
      {"STREAMINFO's total smaller", withInfo(108, 36, kFlacFrames - 1)},
      {"STREAMINFO's total 2^31", fixture("crafted_total_7fff0000.flac")},
      {"STREAMINFO's rate not the frames'", withInfo(80, 20, 48000)},
      {"STREAMINFO's depth not the frames'", withInfo(103, 5, 11)},
      {"STREAMINFO's rate 0", withInfo(80, 20, 0)},
      {"STREAMINFO's channels not the frames'", withInfo(100, 3, 0)},
      {"STREAMINFO's block sizes differ in a fixed-size stream", withInfo(0, 16, 1024)},
      {"STREAMINFO's largest block below a fixed-size stream's", withInfo(0, 32, 0x04000400)},
      {"STREAMINFO's largest block below a variable-size stream's",
       withInfo(16, 16, 4608, "pk_crafted_st16.flac")},
      {"STREAMINFO's smallest block above a variable-size stream's",
       withInfo(0, 16, 256, "pk_crafted_st16.flac")},
      {"STREAMINFO not first", changed(4, 0x01)},
      {"STREAMINFO of 16 MB", changed(5, 0xFF)},
      {"a metadata block past the end", withMetadata({{1, 0xFFFFFF}}, false)},
      {"metadata past the bound",
       withMetadata({{1, PackedFlac::kMaxMetadataBytes / 2}, {1, PackedFlac::kMaxMetadataBytes / 2 + 1}})},
      {"a second STREAMINFO", withMetadata({{0, 34}})},
      {"a metadata block of the invalid type", withMetadata({{127, 8}})},
      {"empty", {}},
      {"the marker alone", Bytes{'f', 'L', 'a', 'C'}},
      {"the second frame numbered 2", withFrame(1, [](unsigned char* f) { f[4] = 2; })},
      {"the first frame at 48 kHz",
       withFrame(0, [](unsigned char* f) { f[2] = static_cast<unsigned char>((f[2] & 0xF0) | 10); })},
      {"the first frame of 12 bits",
       withFrame(0, [](unsigned char* f) { f[3] = static_cast<unsigned char>((f[3] & 0xF1) | (2 << 1)); })},
      {"the first frame's channel coding reserved",
       withFrame(0, [](unsigned char* f) { f[3] = static_cast<unsigned char>((f[3] & 0x0F) | (11 << 4)); })},
      {"the first frame's header reserved bit", withFrame(0, [](unsigned char* f) { f[3] |= 1; })},
      {"a subframe's padding bit", withFrame(0, [](unsigned char* f) { f[6] |= 0x80; })},
      {"a subframe of a reserved type",
       withFrame(0, [](unsigned char* f) { f[6] = static_cast<unsigned char>((f[6] & 0x81) | (2 << 1)); })},
      // 44.1 kHz from STREAMINFO instead of the table: the same header but for its CRC-8.
      {"a header whose CRC-8 is not its own", withFrame(
                                                  0, [](unsigned char* f) { f[2] &= 0xF0; }, false)},
      {"an LPC precision of 16 bits", fixture("pk_bad_lpc_precision.flac")},
      {"a negative LPC shift", fixture("pk_bad_lpc_shift.flac")},
      {"partitions that do not divide the block", fixture("pk_bad_partitions_uneven.flac")},
      {"a first partition shorter than the order", fixture("pk_bad_first_partition.flac")},
      {"as many wasted bits as the subframe has", fixture("pk_bad_wasted.flac")},
      {"a Rice value past 32 bits", fixture("pk_bad_rice_33_bits.flac")},
      {"a reserved residual coding", fixture("pk_bad_residual_method.flac")},
      {"an LPC order past the block", fixture("pk_bad_order_above_block.flac")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(PackedFlac::make(c.bytes.data(), c.bytes.size()));
  }
  // A null pointer with a size that is not zero must be refused before it is read.
  EXPECT_FALSE(PackedFlac::make(nullptr, 100));
  // The edits above change nothing else: the same stream with no edit reads.
  EXPECT_TRUE(PackedFlac::make(good.data(), good.size()));
  // Controls for withFrame, which returns nothing when it finds too few frames, and that would
  // pass for a refusal above. sameRate makes the same edit as the CRC-8 case but repairs the
  // checksum, so there the CRC-8 alone causes the refusal.
  const Bytes unchanged = withFrame(1, [](unsigned char*) {}),
              sameRate = withFrame(0, [](unsigned char*f) { f[2] &= 0xF0; });
  EXPECT_TRUE(PackedFlac::make(unchanged.data(), unchanged.size()));
  EXPECT_TRUE(PackedFlac::make(sameRate.data(), sameRate.size()));
  // Controls for withInfo. The block sizes 192 to 40000 are accepted where a smallest of 256 or a
  // largest of 4608 is refused: for a variable-size stream the limits may be wider than its
  // blocks, but not narrower.
  const Bytes sameInfo = withInfo(80, 20, 44100),
              sameBlocks = withInfo(0, 32, 192u << 16 | 40000u, "pk_crafted_st16.flac");
  EXPECT_TRUE(PackedFlac::make(sameInfo.data(), sameInfo.size()));
  EXPECT_TRUE(PackedFlac::make(sameBlocks.data(), sameBlocks.size()));
}

TEST(PackedFlac, SkipsMetadataUpToItsBound) {
  // Two halves of the bound still read; the refusal case with one byte more in the second block
  // marks the other side of the limit.
  const Bytes within =
      withMetadata({{1, PackedFlac::kMaxMetadataBytes / 2}, {4, PackedFlac::kMaxMetadataBytes / 2}});
  const Bytes plain = fixture("pk_crafted_st16.flac");
  const auto flac = PackedFlac::make(within.data(), within.size()),
             plainFlac = PackedFlac::make(plain.data(), plain.size());
  ASSERT_TRUE(flac);
  ASSERT_TRUE(plainFlac);
  EXPECT_EQ(flac->frames(), plainFlac->frames());
  // Equal sizes show that the skipped metadata is not kept in memory with the frames.
  EXPECT_EQ(flac->heldBytes(), plainFlac->heldBytes());
}

}  // namespace packed_flac_test
