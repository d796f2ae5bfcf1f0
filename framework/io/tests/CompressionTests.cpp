/*
 * Tests the compressing stream, the whole-stream copy functions, the ratio estimate and the
 * in-memory view, all with the zlib engine. Helpers build repeatable sample data and wrap it in
 * memory streams, which the tests compress, read back and compare with the original. Streams and
 * engines are reference counted, so a test releases what it created or was handed. Positions
 * matter as well: a stream that was written or read to its end must be rewound before its next
 * use. Damaged, truncated and misreported data must end in a reported failure, not in a short but
 * successful read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "framework/io/Compression.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Progress.h"
#include "framework/io/Registration.h"
#include "framework/io/StreamAdapters.h"

namespace compression_test {

// The seed is fixed, so a given size yields the same bytes on each run, and the unsigned
// multiplication is meant to wrap. Of each 97 positions, the first 60 hold letters from a to g and
// the other 37 hold the generator's top byte. Position 59 gives 'd', since 59 % 7 is 3, and
// position 60 is pseudo-random.
std::vector<uint8_t> sample(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = 12345;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = uint8_t((i % 97 < 60) ? 'a' + (i % 7) : (state >> 24));  // half compressible
  }
  return bytes;
}

// The caller owns the returned stream and must release it. Writing leaves the position at the end,
// hence the rewind before it is handed out.
FMemoryStream* streamOf(const std::vector<uint8_t>& bytes) {
  auto* stream = new FMemoryStream;
  stream->write(bytes.data(), int64_t(bytes.size()));
  stream->rewind();
  return stream;
}

// The bytes compressed by the default engine, rewound.
FMemoryStream* packedOf(const std::vector<uint8_t>& bytes, FCompressionEngine* engine) {
  // The engine is the one passed in and is only borrowed. The source is released here, while the
  // packed stream passes to the caller.
  FMemoryStream* source = streamOf(bytes);
  auto* packed = new FMemoryStream;
  compressStream(*source, *packed, engine, 0.5f, nullptr);
  source->release();
  packed->rewind();
  return packed;
}

// Counts the values it was given and cancels once a value passes a limit.
class Progress : public UProgressIndicator {
 public:
  // The default limit never cancels, because no int32_t value is greater than INT32_MAX.
  explicit Progress(int32_t cancelAbove = INT32_MAX) : cancelAbove_(cancelAbove) {}
  void setValue(int32_t value) override {
    // The base class stores the value that isAborted() reads back through getValue(), so dropping
    // this call would disable cancelling.
    UProgressIndicator::setValue(value);
    ++updates;
  }
  bool isAborted() const override { return getValue() > cancelAbove_; }
  int updates = 0;

 private:
  int32_t cancelAbove_;
};

class Compression : public ::testing::Test {
 protected:
  // Runs before each test body, so the framework's classes are registered by the time a test looks
  // for an engine.
  Compression() { registerFrameworkIo(); }
};

TEST_F(Compression, ZlibRoundTripThroughTheStreamIncludingABackwardSeek) {
  std::vector<uint8_t> original = sample(200000);
  auto* packed = new FMemoryStream;
  {
    // A null engine makes the stream find one itself, and the check below shows that it is the
    // zlib engine.
    auto* writer = new FCompressionStream(packed, nullptr);
    ASSERT_TRUE(writer->openForWrite(0.5f));
    ASSERT_NE(writer->getEngine(), nullptr);
    EXPECT_TRUE(writer->getEngine()->hasClassId(FZlibEngine::kClassId));
    EXPECT_EQ(writer->write(original.data(), int64_t(original.size())), int64_t(original.size()));
    // No other call finishes the compressed data, so the writer has to go before the packed size
    // is checked and the data read. The test's own reference keeps packed alive.
    writer->release();
  }
  EXPECT_LT(packed->getSize(), int64_t(original.size()));
  packed->rewind();
  auto* reader = new FCompressionStream(packed, nullptr);
  ASSERT_TRUE(reader->openForRead(int64_t(original.size())));
  std::vector<uint8_t> back(original.size());
  ASSERT_EQ(reader->read(back.data(), 20), 20);
  // Position 20 has been reached, so going to 10 means decompressing again from the start. The
  // byte read next proves that the data, and not just the reported position, went back.
  EXPECT_EQ(reader->seek(10, FStream::seekFromStart), 10) << "rewinds and reads forward";
  uint8_t byte = 0;
  ASSERT_EQ(reader->read(&byte, 1), 1);
  EXPECT_EQ(byte, original[10]);
  EXPECT_EQ(reader->seek(30, FStream::seekFromStart), 30);
  // Relative to position 30, so 30 + 1000 gives 1030.
  EXPECT_EQ(reader->seek(1000, FStream::seekFromCurrent), 1030);
  reader->rewind();
  EXPECT_EQ(reader->read(back.data(), int64_t(back.size())), int64_t(back.size()));
  EXPECT_EQ(back, original);
  // At the proper end a read returns 0, which callers can tell apart from the -1 of a failure.
  EXPECT_EQ(reader->read(&byte, 1), 0);
  reader->release();
  packed->release();
}

TEST_F(Compression, CopiesWithProgressAndCancel) {
  std::vector<uint8_t> original = sample(300000);
  FCompressionEngine* engine = FCompressionStream::findDefaultEngine();
  ASSERT_NE(engine, nullptr);
  FMemoryStream* source = streamOf(original);
  auto* packed = new FMemoryStream;
  Progress progress;
  ASSERT_TRUE(compressStream(*source, *packed, engine, 0.5f, &progress));
  // Four full blocks cover 262144 bytes and a fifth takes the remaining 37856. The value reported
  // is the running count of source bytes, so it ends at 300000.
  EXPECT_EQ(progress.updates, 5) << "one update per 65536-byte block";
  EXPECT_EQ(progress.getValue(), 300000);

  packed->rewind();
  auto* unpacked = new FMemoryStream;
  Progress decompressing;
  ASSERT_TRUE(decompressStream(*packed, *unpacked, engine, &decompressing, 0));
  ASSERT_EQ(unpacked->getSize(), int64_t(original.size()));
  EXPECT_TRUE(std::equal(original.begin(), original.end(), unpacked->getBuffer()));

  // The earlier copies left both streams at their ends, and without rewinding the cancelled copies
  // would find nothing to read.
  source->rewind();
  packed->rewind();
  Progress cancelling(100000);
  auto* scratch = new FMemoryStream;
  EXPECT_FALSE(compressStream(*source, *scratch, engine, 0.5f, &cancelling));
  // The first block reports 65536, which is below the limit of 100000. The second reports 131072,
  // and the copy stops there with a false result.
  EXPECT_EQ(cancelling.getValue(), 131072) << "stopped after the block that passed the limit";
  Progress cancellingRead(100000);
  // Drops the partial output of the cancelled compression so that the stream can serve as the next
  // target.
  scratch->setSize(0);
  EXPECT_FALSE(decompressStream(*packed, *scratch, engine, &cancellingRead, 0));
  for (FStream* stream : {static_cast<FStream*>(source), static_cast<FStream*>(packed),
                          static_cast<FStream*>(unpacked), static_cast<FStream*>(scratch)})
    stream->release();
  // findDefaultEngine() hands out a reference that the caller has to release.
  engine->release();
}

TEST_F(Compression, EstimateReadsAtMostTheFirst8192Bytes) {
  FCompressionEngine* engine = FCompressionStream::findDefaultEngine();
  ASSERT_NE(engine, nullptr);
  std::vector<uint8_t> text(20000, 'x');
  FMemoryStream* big = streamOf(text);
  float ratio = estimateCompressionRatio(*big, engine, 0.5f);
  // The estimate leaves the stream where its reading stopped, so a caller that wants to copy the
  // data afterwards must rewind first.
  EXPECT_EQ(big->tell(), 8192);
  // One repeated byte shrinks to almost nothing, so a low ratio means data that compresses well.
  EXPECT_LT(ratio, 0.1f);
  FMemoryStream* small = streamOf(std::vector<uint8_t>(100, 'y'));
  estimateCompressionRatio(*small, engine, 0.5f);
  EXPECT_EQ(small->tell(), 100);
  FMemoryStream* empty = streamOf({});
  // With no bytes there is nothing to divide by, and 1.0 stands for no gain.
  EXPECT_EQ(estimateCompressionRatio(*empty, engine, 0.5f), 1.0f);
  auto* packed = new FMemoryStream;
  EXPECT_TRUE(compressStream(*empty, *packed, engine, 0.5f, nullptr));
  EXPECT_GT(packed->getSize(), 0) << "the engine's form of empty data";
  for (FMemoryStream* stream : {big, small, empty, packed}) stream->release();
  engine->release();
}

TEST_F(Compression, WithoutAnEngineNothingOpensAndTheCopiesFail) {
  auto* data = new FMemoryStream;
  // No engine is registered under this id. The constructor still yields a usable object, and the
  // lack shows in getEngine() and in the refused openings.
  auto* stream = new FCompressionStream(data, FUID(1, 2, 3, 4));
  EXPECT_EQ(stream->getEngine(), nullptr);
  EXPECT_FALSE(stream->openForWrite(0.5f));
  EXPECT_FALSE(stream->openForRead(-1));
  stream->release();
  data->release();
}

TEST_F(Compression, BadDataEndsTheReadWithoutHanging) {
  std::vector<uint8_t> original = sample(50000);
  FCompressionEngine* engine = FCompressionStream::findDefaultEngine();
  FMemoryStream* packed = packedOf(original, engine);
  // Starts at byte 10, so the two-byte zlib header stays intact and the damage falls into the data
  // after it. An exclusive or with a nonzero value is sure to change each byte it touches.
  for (int64_t i = 10; i < packed->getSize(); i += 97) packed->getBuffer()[i] ^= 0x5A;
  auto* out = new FMemoryStream;
  EXPECT_FALSE(decompressStream(*packed, *out, engine, nullptr, 1000));
  // The failed copy may leave partial output, but not more than the original held.
  EXPECT_LE(out->getSize(), int64_t(original.size()));
  for (FMemoryStream* stream : {packed, out}) stream->release();
  engine->release();
}

// Damage that leaves the data looking whole to a reader that stops early: a changed byte, a
// wrong check sum at the end, the end cut off. Each is a failure of the copy and of a read
// with the size told, never a quiet end.
TEST_F(Compression, DamagedDataIsReportedAsAFailure) {
  const std::vector<uint8_t> original = sample(50000);
  FCompressionEngine* engine = FCompressionStream::findDefaultEngine();
  FMemoryStream* whole = packedOf(original, engine);
  // Copied out so that each case below starts from undamaged bytes.
  const std::vector<uint8_t> packed(whole->getBuffer(), whole->getBuffer() + whole->getSize());
  whole->release();
  struct Case {
    const char* what;
    size_t at;     // byte changed (from the end when fromEnd)
    bool fromEnd;
    size_t cut;    // bytes taken off the end
  };
  // zlib data ends in a four-byte Adler-32 check sum. The byte two before the last lies inside it,
  // and cutting six bytes removes the sum together with the last two bytes of compressed data.
  const Case cases[] = {
      {"a byte in the middle", packed.size() / 2, false, 0},
      {"the check sum", 2, true, 0},
      {"the last bytes cut off", 0, false, 6},
      {"half cut off", 0, false, packed.size() / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> damaged(packed.begin(), packed.end() - std::ptrdiff_t(c.cut));
    // Cases that cut the end change no byte. With fromEnd, an offset of 2 in 100 bytes would
    // select index 97.
    if (c.cut == 0) damaged[c.fromEnd ? damaged.size() - 1 - c.at : c.at] ^= 0x41;
    FMemoryStream* source = streamOf(damaged);
    auto* out = new FMemoryStream;
    EXPECT_FALSE(decompressStream(*source, *out, engine, nullptr, 0));
    // The copy above has consumed the source, and the reader must meet the same damage from the
    // start.
    source->rewind();
    auto* reader = new FCompressionStream(source, engine);
    ASSERT_TRUE(reader->openForRead(int64_t(original.size())));
    std::vector<uint8_t> block(4096);
    int64_t got = 0, total = 0;
    while ((got = reader->read(block.data(), int64_t(block.size()))) > 0) total += got;
    // Blocks decoded before the damage may still be delivered, so the failure shows in the value
    // that ends the loop: -1, not 0.
    EXPECT_EQ(got, -1) << "after " << total << " bytes";
    EXPECT_TRUE(reader->hasFailed());
    EXPECT_EQ(reader->read(block.data(), 1), -1) << "the failure stays";
    {
      // A view made from a reader that has already failed must report the failure too, and not
      // present an empty stream as good data.
      FUncompressedView view(reader);
      EXPECT_TRUE(view.failed());
    }
    reader->release();
    for (FMemoryStream* stream : {source, out}) stream->release();
  }
  // The same reads of the undamaged data succeed, the end checked.
  FMemoryStream* source = streamOf(packed);
  auto* reader = new FCompressionStream(source, engine);
  ASSERT_TRUE(reader->openForRead(int64_t(original.size())));
  std::vector<uint8_t> back(original.size() + 10);
  int64_t total = 0, got = 0;
  while ((got = reader->read(back.data() + total, 4096)) > 0) total += got;
  // Here the loop ends with 0, the counterpart of the -1 that the damaged cases give.
  EXPECT_EQ(got, 0);
  EXPECT_EQ(total, int64_t(original.size()));
  EXPECT_TRUE(std::equal(original.begin(), original.end(), back.begin()));
  reader->release();
  auto* out = new FMemoryStream;
  source->rewind();
  EXPECT_TRUE(decompressStream(*source, *out, engine, nullptr, 0));
  EXPECT_EQ(out->getSize(), int64_t(original.size()));
  for (FMemoryStream* stream : {source, out}) stream->release();
  engine->release();
}

// A told size smaller than the data is damage too: the data holds more than its owner said.
TEST_F(Compression, DataLongerThanItsToldSizeFails) {
  const std::vector<uint8_t> original = sample(5000);
  FCompressionEngine* engine = FCompressionStream::findDefaultEngine();
  FMemoryStream* packed = packedOf(original, engine);
  auto* reader = new FCompressionStream(packed, engine);
  // 4000 is told for data that expands to 5000 bytes. The buffer has room for all of it, so the
  // failure comes from the told size and not from a lack of space.
  ASSERT_TRUE(reader->openForRead(4000));
  std::vector<uint8_t> block(8192);
  EXPECT_EQ(reader->read(block.data(), int64_t(block.size())), -1);
  reader->release();
  packed->release();
  engine->release();
}

TEST_F(Compression, UncompressedViewReadsAStreamOfKnownSizeIntoMemory) {
  std::vector<uint8_t> original = sample(5000);
  FCompressionEngine* engine = FCompressionStream::findDefaultEngine();
  FMemoryStream* packed = packedOf(original, engine);
  FMemoryStream* source = streamOf(original);
  auto* reader = new FCompressionStream(packed, engine);
  ASSERT_TRUE(reader->openForRead(5000));
  {
    // The reader knows its size, so the view expands it into a memory stream. The inner scope ends
    // the view before the reader is released.
    FUncompressedView view(reader);
    ASSERT_TRUE(view.getStream()->isKindOf("FMemoryStream"));
    auto* memory = static_cast<FMemoryStream*>(view.getStream());
    ASSERT_EQ(memory->getSize(), 5000);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), memory->getBuffer()));
  }
  // An ordinary stream needs no expanding, so the view passes on the very same object.
  FUncompressedView plain(source);
  EXPECT_EQ(plain.getStream(), source);
  for (FStream* stream : {static_cast<FStream*>(reader), static_cast<FStream*>(source),
                          static_cast<FStream*>(packed)})
    stream->release();
  engine->release();
}

TEST_F(Compression, UncompressedViewRefusesSizesOverItsLimitAndKeepsOnlyWhatWasRead) {
  std::vector<uint8_t> original = sample(5000);
  FCompressionEngine* engine = FCompressionStream::findDefaultEngine();
  FMemoryStream* packed = packedOf(original, engine);
  struct Case {
    int64_t reported;
    int64_t limit;
    bool failed;
    int64_t held;
  };
  // The limit is inclusive: 5000 passes and 5001 is refused. The third case claims 2^40 bytes
  // against a limit of 2^28. The last is within its limit, but the data ends after 5000 bytes.
  const Case cases[] = {
      {5000, 5000, false, 5000},
      {5001, 5000, true, 0},
      {int64_t(1) << 40, int64_t(256) << 20, true, 0},
      {200000, int64_t(256) << 20, true, 0},  // a size that lies: refused, nothing kept
  };
  for (const Case& c : cases) {
    // The reader of the case before has moved the position of the shared packed stream.
    packed->rewind();
    auto* reader = new FCompressionStream(packed, engine);
    ASSERT_TRUE(reader->openForRead(c.reported));
    {
      FUncompressedView view(reader, c.limit);
      EXPECT_EQ(view.failed(), c.failed) << c.reported;
      // The held size is compared only when the view succeeded, so the zeros in the failing cases
      // are not checked.
      if (!c.failed) {
        ASSERT_TRUE(view.getStream()->isKindOf("FMemoryStream"));
        auto* memory = static_cast<FMemoryStream*>(view.getStream());
        EXPECT_EQ(memory->getSize(), c.held);
        EXPECT_TRUE(std::equal(original.begin(), original.end(), memory->getBuffer()));
      }
    }
    reader->release();
  }
  packed->release();
  engine->release();
}

TEST(FZlibEngine, ParameterMapsToALevel) {
  struct Case {
    float parameter;
    int level;
  };
  // Values below 0 are treated like 0 and give level 1, and 0.8 already reaches the top level, 9.
  // The middle value 0.5 maps to 6, which is also zlib's default level.
  for (Case c : {Case{0.5f, 6}, Case{0.0f, 1}, Case{-1.0f, 1}, Case{0.1f, 2}, Case{0.8f, 9},
                 Case{1.0f, 9}})
    EXPECT_EQ(FZlibEngine::levelOf(c.parameter), c.level) << c.parameter;
}

}  // namespace compression_test
