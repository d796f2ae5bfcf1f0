/*
 * Checks the streams on memory alone: the exact bytes of typed values in both byte orders, the
 * answers to short or damaged input, sized chunks, lines, copies and the component interface. Most
 * tests fill a stream, move its single position back and read, since reading and writing share
 * that position. Two helpers carry bytes between vectors and streams, and two subclasses override
 * the primitive calls to record block sizes, run out of room or hide the length. The byte order
 * belongs to the stream, not to the data, so it has to be set before the first value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "framework/base/Buffer.h"
#include "framework/base/Text.h"
#include "framework/io/MemoryStream.h"

namespace stream_test {

using Bytes = std::vector<uint8_t>;

// Takes everything from the first byte to the size, wherever the position stands, so it can follow
// a write directly.
Bytes bytesOf(FMemoryStream& stream) {
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

// The stream gets its bytes by writing them and is rewound, so that the first read starts at byte
// 0. The caller owns the result.
FMemoryStream* streamOf(const Bytes& bytes) {
  auto* stream = new FMemoryStream;
  if (!bytes.empty()) stream->write(bytes.data(), int64_t(bytes.size()));
  stream->rewind();
  return stream;
}

// A memory stream that takes at most `room` more bytes and counts its primitive calls.
class LimitedStream : public FMemoryStream {
 public:
  // The default room is practically endless, for tests that only want the recorded calls.
  explicit LimitedStream(int64_t room = INT64_MAX) : room_(room) {}
  int64_t write(const void* bytes, int64_t count) override {
    // The count is noted before it is cut, so the list shows what the caller asked for and not
    // what fitted.
    writes.push_back(count);
    if (count > room_) count = room_;
    room_ -= count;
    return FMemoryStream::write(bytes, count);
  }
  int64_t read(void* bytes, int64_t count) override {
    reads.push_back(count);
    return FMemoryStream::read(bytes, count);
  }
  std::vector<int64_t> writes, reads;

 private:
  int64_t room_;
};

TEST(StreamEncoding, TypedValuesHaveTheirBytesInBothByteOrders) {
  struct Case {
    const char* what;
    std::function<bool(FStream&)> write;
    Bytes little;
  };
  // A string's count includes its terminator. That is how null (count 0, no bytes) and empty
  // (count 1, one zero byte) stay distinct. A bool takes two bytes.
  const Case cases[] = {
      {"int8", [](FStream& s) { return s.writeInt8(-2); }, {0xFE}},
      {"uint8", [](FStream& s) { return s.writeUInt8(0x81); }, {0x81}},
      {"int16", [](FStream& s) { return s.writeInt16(0x1234); }, {0x34, 0x12}},
      {"uint16", [](FStream& s) { return s.writeUInt16(0xFFFE); }, {0xFE, 0xFF}},
      {"int32 1", [](FStream& s) { return s.writeInt32(1); }, {1, 0, 0, 0}},
      {"uint32", [](FStream& s) { return s.writeUInt32(0xA1B2C3D4u); }, {0xD4, 0xC3, 0xB2, 0xA1}},
      {"int64", [](FStream& s) { return s.writeInt64(-2); },
       {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"uint64", [](FStream& s) { return s.writeUInt64(0x0102030405060708ull); },
       {8, 7, 6, 5, 4, 3, 2, 1}},
      {"float 1", [](FStream& s) { return s.writeFloat(1.0f); }, {0, 0, 0x80, 0x3F}},
      {"double -2", [](FStream& s) { return s.writeDouble(-2.0); }, {0, 0, 0, 0, 0, 0, 0, 0xC0}},
      {"bool true", [](FStream& s) { return s.writeBool(true); }, {1, 0}},
      {"bool false", [](FStream& s) { return s.writeBool(false); }, {0, 0}},
      {"null string", [](FStream& s) { return s.writeString(nullptr); }, {0, 0, 0, 0}},
      {"empty string", [](FStream& s) { return s.writeString(""); }, {1, 0, 0, 0, 0}},
      {"string ab", [](FStream& s) { return s.writeString("ab"); }, {3, 0, 0, 0, 'a', 'b', 0}},
      {"int16 array", [](FStream& s) { int16_t v[2] = {1, -1}; return s.writeInt16Array(v, 2); },
       {1, 0, 0xFF, 0xFF}},
      {"block", [](FStream& s) { return s.writeBlock("xy", 2); }, {2, 0, 0, 0, 'x', 'y'}},
  };
  for (const Case& c : cases) {
    for (uint16_t swap : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (swap ? " swapped" : ""));
      FMemoryStream stream;
      stream.setByteSwap(swap);
      ASSERT_TRUE(c.write(stream));
      Bytes expected = c.little;
      // Only whole values turn round: the multi-byte numbers of one value, and the count of a
      // string or block (its bytes stay).
      if (swap) {
        // The row's name picks the rule, so a new string row must have "string" in its name, and a
        // new array or block row needs its own branch.
        std::string what = c.what;
        if (what == "int16 array") {
          // Each element turns by itself: 1 becomes 0, 1, while -1 looks the same both ways.
          // Reversing all four bytes would also swap the elements.
          expected = {0, 1, 0xFF, 0xFF};
        } else if (what.find("string") != std::string::npos || what == "block") {
          // For "ab", 3, 0, 0, 0 becomes 0, 0, 0, 3 and the text behind it stays as it is.
          std::reverse(expected.begin(), expected.begin() + 4);
        } else {
          std::reverse(expected.begin(), expected.end());
        }
      }
      EXPECT_EQ(bytesOf(stream), expected);
    }
  }
}

TEST(StreamEncoding, ValuesReadBackInBothByteOrders) {
  for (uint16_t swap : {0, 1}) {
    SCOPED_TRACE(swap);
    FMemoryStream stream;
    stream.setByteSwap(swap);
    const double doubles[3] = {0.5, -1e300, 3.25};
    // The stream stores no types, so the reads below must follow exactly this order.
    ASSERT_TRUE(stream.writeInt8(-5) && stream.writeUInt16(65000) && stream.writeInt32(-123456) &&
                stream.writeUInt64(0xFEDCBA9876543210ull) && stream.writeFloat(-0.75f) &&
                stream.writeBool(true) && stream.writeDoubleArray(doubles, 3) &&
                stream.writeString("text") && stream.writeString(nullptr) && stream.writeString(""));
    stream.rewind();
    int8_t i8 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint64_t u64 = 0;
    float f = 0;
    bool b = false;
    double d[3] = {};
    // The second text starts as "x", so it can only end up without a buffer if the read of the
    // null string cleared it.
    CmText text, null("x"), empty;
    ASSERT_TRUE(stream.readInt8(i8) && stream.readUInt16(u16) && stream.readInt32(i32) &&
                stream.readUInt64(u64) && stream.readFloat(f) && stream.readBool(b) &&
                stream.readDoubleArray(d, 3) && stream.readString(text) &&
                stream.readString(null) && stream.readString(empty));
    EXPECT_EQ(i8, -5);
    EXPECT_EQ(u16, 65000);
    EXPECT_EQ(i32, -123456);
    EXPECT_EQ(u64, 0xFEDCBA9876543210ull);
    EXPECT_EQ(f, -0.75f);
    EXPECT_TRUE(b);
    EXPECT_EQ(d[1], -1e300);
    EXPECT_EQ(d[2], 3.25);
    EXPECT_STREQ(text.text(), "text");
    EXPECT_FALSE(null.hasBuffer());  // null text
    EXPECT_TRUE(empty.hasBuffer());  // empty, not null
    EXPECT_TRUE(empty.isEmpty());
  }
}

// Writes values with write, reads them back with read into as many slots, and compares.
template <class T, class Write, class Read>
void expectArrayRoundTrip(const std::vector<T>& values, Write write, Read read) {
  for (uint16_t swap : {0, 1}) {
    SCOPED_TRACE(swap);
    FMemoryStream stream;
    stream.setByteSwap(swap);
    // A failed ASSERT leaves only this helper; the calling test still goes on to its next width.
    ASSERT_TRUE((stream.*write)(values.data(), int32_t(values.size())));
    EXPECT_EQ(stream.getSize(), int64_t(values.size() * sizeof(T))) << "no count is written";
    stream.rewind();
    // One slot more than is read, filled with 7, shows a read that runs past its count. Three
    // values give four slots.
    std::vector<T> back(values.size() + 1, T(7));
    ASSERT_TRUE((stream.*read)(back.data(), int32_t(values.size())));
    EXPECT_EQ(std::vector<T>(back.begin(), back.end() - 1), values);
    EXPECT_EQ(back.back(), T(7)) << "nothing past the count";
    // The position is at the end, so this read of one element fails and must set its slot to zero.
    EXPECT_FALSE((stream.*read)(back.data(), 1)) << "at the end";
    EXPECT_EQ(back[0], T(0));
  }
}

// A round trip says nothing about the bytes in between, as an equal change in both directions
// cancels out. The byte table above fixes the layout.
TEST(StreamEncoding, ArraysOfEveryWidthReadBackInBothByteOrders) {
  expectArrayRoundTrip<uint16_t>({1, 0xFFFE, 0x1234}, &FBinaryIO::writeUInt16Array, &FBinaryIO::readUInt16Array);
  expectArrayRoundTrip<uint32_t>({0xA1B2C3D4u, 0, 5}, &FBinaryIO::writeUInt32Array, &FBinaryIO::readUInt32Array);
  expectArrayRoundTrip<int64_t>({-2, INT64_MAX, 0x0102030405060708ll}, &FBinaryIO::writeInt64Array,
                                &FBinaryIO::readInt64Array);
  expectArrayRoundTrip<uint64_t>({0xFEDCBA9876543210ull, 1}, &FBinaryIO::writeUInt64Array,
                                 &FBinaryIO::readUInt64Array);
  expectArrayRoundTrip<float>({-0.75f, 1e-30f, 3.5f}, &FBinaryIO::writeFloatArray, &FBinaryIO::readFloatArray);
}

// Like a connection: no length to tell, and a short read fails it for good.
class ConnectionStream : public FMemoryStream {
 public:
  int64_t read(void* bytes, int64_t count) override {
    const int64_t got = FMemoryStream::read(bytes, count);
    // Nothing resets this, so the stream stays bad even after it is rewound.
    if (got < count) broken_ = true;
    return got;
  }
  int64_t seek(int64_t offset, int32_t mode) override {
    // Refusing to seek from the end is what hides the length; the other modes work as usual.
    return mode == seekFromEnd ? -1 : FMemoryStream::seek(offset, mode);
  }
  bool isGood() override { return !broken_ && FMemoryStream::isGood(); }

 private:
  bool broken_ = false;
};

TEST(StreamLength, WhatIsAvailableNeverExceedsWhatTheStreamCanStillGive) {
  const Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
  std::unique_ptr<FMemoryStream> known(streamOf(eight));
  int32_t value = 0;
  ASSERT_TRUE(known->readInt32(value));
  EXPECT_EQ(known->bytesAvailable(), 4) << "a stream that knows its end tells the rest";
  ConnectionStream connection;
  // Only four bytes go in: the first readInt32 uses them up, and the second falls short and breaks
  // the stream.
  connection.write(eight.data(), 4);
  connection.rewind();
  EXPECT_EQ(connection.bytesAvailable(), FBinaryIO::kMaxUnknownLength) << "unknown: the cap";
  ASSERT_TRUE(connection.readInt32(value));
  EXPECT_FALSE(connection.readInt32(value));
  EXPECT_FALSE(connection.isGood());
  EXPECT_EQ(connection.bytesAvailable(), 0) << "a failed stream gives nothing more";
}

TEST(StreamEncoding, ShortReadsFailAndZeroTheValue) {
  std::unique_ptr<FMemoryStream> stream(streamOf({1, 2, 3}));
  int32_t i32 = 7;
  // Three bytes cannot fill four. The value becomes 0 and keeps neither its old 7 nor the bytes
  // that were there.
  EXPECT_FALSE(stream->readInt32(i32));
  EXPECT_EQ(i32, 0);
  stream->rewind();
  uint8_t u8 = 9;
  stream->seek(3, FBinaryIO::seekFromStart);
  EXPECT_FALSE(stream->readUInt8(u8));
  EXPECT_EQ(u8, 9);  // one-byte reads leave the value
  stream->rewind();
  // The bytes 1, 2, 3 hold one whole int16, 0x0201, and half of another, so the array read stops
  // at its second element.
  int16_t values[3] = {5, 5, 5};
  EXPECT_FALSE(stream->readInt16Array(values, 3));
  EXPECT_EQ(values[0], 0x0201);
  EXPECT_EQ(values[1], 0);  // the failed one
  EXPECT_EQ(values[2], 5);  // never reached
  // A count of zero succeeds even though the elements before it failed.
  EXPECT_TRUE(stream->readInt16Array(values, 0));
  bool flag = true;
  stream->seek(0, FBinaryIO::seekFromEnd);
  EXPECT_FALSE(stream->readBool(flag));
  EXPECT_FALSE(flag);
}

TEST(StreamEncoding, StringLengthLimitSkipsTooLongStringsWhole) {
  struct Case {
    int32_t length;
    bool ok;
    int64_t positionAfter;
  };
  // The length includes the terminator, so 50000 gives 49999 characters. One more is refused, yet
  // its body is still passed over, which leaves the position at 50005. A negative length has no
  // body to skip, so the position stays right behind the count.
  const Case cases[] = {{50000, true, 4 + 50000}, {50001, false, 4 + 50001}, {-3, false, 4}};
  for (const Case& c : cases) {
    for (uint16_t swap : {0, 1}) {
      SCOPED_TRACE(c.length);
      FMemoryStream stream;
      stream.setByteSwap(swap);
      stream.writeInt32(c.length);
      if (c.length > 0) {
        std::string body(size_t(c.length), 'q');
        // The last byte is not zero on purpose: the length of c.length - 1 checked below comes out
        // only if reading replaces it with the terminator.
        body.back() = 'Z';  // forced to NUL on reading
        stream.write(body.data(), c.length);
      }
      // A marker behind the string shows whether the next field is still found in its place.
      stream.writeInt32(0x0BADF00D);
      stream.rewind();
      CmText text("before");
      EXPECT_EQ(stream.readString(text), c.ok);
      EXPECT_EQ(stream.tell(), c.positionAfter);
      if (c.ok) {
        EXPECT_EQ(text.length(), c.length - 1);
        int32_t next = 0;
        EXPECT_TRUE(stream.readInt32(next));
        EXPECT_EQ(next, 0x0BADF00D);  // a record reader goes on with the next field
      }
    }
  }
}

TEST(StreamEncoding, TruncatedStringFails) {
  // The count promises six bytes, but only two follow.
  std::unique_ptr<FMemoryStream> stream(streamOf({6, 0, 0, 0, 'a', 'b'}));
  CmText text;
  EXPECT_FALSE(stream->readString(text));
}

TEST(StreamEncoding, BlocksReadWholeOrNotAtAll) {
  std::unique_ptr<FMemoryStream> stream(streamOf({3, 0, 0, 0, 'x', 'y', 'z'}));
  int32_t count = 0;
  // The block is a new array that the caller frees with delete[].
  uint8_t* block = stream->readBlock(&count);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::memcmp(block, "xyz", 3), 0);
  delete[] block;

  // In turn: a count larger than what follows, a zero count, -1, and a count that is itself cut
  // short.
  const Bytes bad[] = {{9, 0, 0, 0, 'x'}, {0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, {1, 0}};
  for (const Bytes& b : bad) {
    std::unique_ptr<FMemoryStream> s(streamOf(b));
    EXPECT_EQ(s->readBlock(&count), nullptr);
    // The good block left 3 here, so the first failing read has to set the zero itself.
    EXPECT_EQ(count, 0);
  }
  // Four bytes of count, three characters and the terminator.
  EXPECT_EQ(FStream::stringSize("abc"), 8);
}

TEST(SizedChunk, CountsItsBodyAndSkipsWhatWasNotRead) {
  for (uint16_t swap : {0, 1}) {
    SCOPED_TRACE(swap);
    FMemoryStream stream;
    stream.setByteSwap(swap);
    // One byte in front puts the chunk at offset 1, so a chunk that assumed it starts at 0 would
    // fail.
    stream.writeInt8(0x55);
    FSizedChunk chunk(&stream);
    EXPECT_EQ(chunk.endWrite(), 0);  // without beginWrite nothing is written
    EXPECT_EQ(stream.getSize(), 1);
    ASSERT_TRUE(chunk.beginWrite());
    stream.write("0123456789", 10);
    EXPECT_EQ(chunk.endWrite(), 10);
    stream.writeInt8(0x66);
    Bytes count = swap ? Bytes{0, 0, 0, 10} : Bytes{10, 0, 0, 0};
    EXPECT_EQ(Bytes(stream.getBuffer() + 1, stream.getBuffer() + 5), count);
    // One byte in front, four of count, ten of body and one behind. endWrite must therefore return
    // to the end after filling in the count, or 0x66 would land elsewhere.
    EXPECT_EQ(stream.tell(), 16);

    // Back to the chunk's count, which is where beginRead has to start.
    stream.seek(1, FBinaryIO::seekFromStart);
    FSizedChunk reader;
    reader.init(&stream);
    EXPECT_EQ(reader.beginRead(), 10);
    int16_t part = 0;
    stream.readInt16(part);  // reads only part of the body
    // Only two of the ten bytes were read. The skip goes to the end of the body, 1 + 4 + 10 = 15,
    // where 0x66 stands.
    ASSERT_TRUE(reader.skipToEnd());
    int8_t after = 0;
    EXPECT_TRUE(stream.readInt8(after));
    EXPECT_EQ(after, 0x66);
  }
}

TEST(SizedChunk, UnreadableOrNegativeCountGivesAnEmptyChunk) {
  // The first count has only two of its four bytes; the second is -10 in little-endian order.
  const Bytes cases[] = {{1, 2}, {0xF6, 0xFF, 0xFF, 0xFF, 7}};
  for (const Bytes& b : cases) {
    std::unique_ptr<FMemoryStream> stream(streamOf(b));
    FSizedChunk chunk(stream.get());
    EXPECT_EQ(chunk.beginRead(), 0);
    // The answer is 4 in both cases, even where the stream holds just two bytes.
    EXPECT_EQ(chunk.getPosition(), 4);
  }
}

TEST(StreamLines, ReadLineCases) {
  struct Case {
    std::string bytes;
    int64_t size;
    std::string text;
  };
  // The size includes the terminator, so size 2 leaves one character of "abc". The pair \r\n is
  // dropped, but a lone \n stays in the text, as does a \r at the end of the data. A zero byte
  // ends the line, and the explicit length 3 keeps that byte in the test string.
  const Case cases[] = {{"ab\r\ncd", 100, "ab"},     {"ab\ncd", 100, "ab\n"}, {"abc", 2, "a"},
                        {"", 10, ""},                {"x\r", 10, "x\r"},      {"ab\r\n", 4, "ab"},
                        {std::string("a\0b", 3), 10, "a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::unique_ptr<FMemoryStream> stream(streamOf(Bytes(c.bytes.begin(), c.bytes.end())));
    char buffer[100];
    // The fill leaves no zero bytes in the buffer, so the terminator has to come from readLine.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(stream->readLine(buffer, c.size), int64_t(c.text.size()));
    EXPECT_EQ(std::string(buffer), c.text);
  }
}

TEST(StreamLines, ReadTextLineTrimsAndSkipsEmptyLines) {
  std::string bytes = "  a b \r\n\r\nnext line\n";
  std::unique_ptr<FMemoryStream> stream(streamOf(Bytes(bytes.begin(), bytes.end())));
  CmBuffer line;
  // With 1, the blanks around "a b" go but the inner one stays, and the empty line behind it is
  // consumed too: 6 characters, \r\n and \r\n make position 10.
  ASSERT_TRUE(stream->readTextLine(line, 1));
  EXPECT_EQ(line.getSize(), 3u);
  EXPECT_STREQ(reinterpret_cast<char*>(line.data()), "a b");
  EXPECT_EQ(stream->tell(), 10);
  ASSERT_TRUE(stream->readTextLine(line, 0));
  EXPECT_STREQ(reinterpret_cast<char*>(line.data()), "next line");
  EXPECT_FALSE(stream->readTextLine(line, 0));  // at the end: unchanged
  EXPECT_STREQ(reinterpret_cast<char*>(line.data()), "next line");

  // A line of nothing but blanks still counts as a line: the answer is true with size 0, and the
  // position stops before the z.
  std::unique_ptr<FMemoryStream> blanks(streamOf({' ', '\t', '\n', 'z'}));
  ASSERT_TRUE(blanks->readTextLine(line, 1));
  EXPECT_EQ(line.getSize(), 0u);
  EXPECT_EQ(line.data()[0], 0);
  EXPECT_EQ(blanks->tell(), 3);
}

TEST(StreamCopy, CountedCopyUsesKilobyteBlocks) {
  Bytes data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  std::unique_ptr<FMemoryStream> source(streamOf(data));
  LimitedStream destination;
  EXPECT_TRUE(destination.copyFrom(*source, 2500));
  // 2500 = 1024 + 1024 + 452, so the last block is cut to what is left and does not take more from
  // the source.
  EXPECT_EQ(destination.writes, (std::vector<int64_t>{1024, 1024, 452}));
  EXPECT_EQ(Bytes(destination.getBuffer(), destination.getBuffer() + 2500),
            Bytes(data.begin(), data.begin() + 2500));

  LimitedStream reader;
  reader.write(data.data(), 3000);
  reader.rewind();
  FMemoryStream target;
  EXPECT_TRUE(reader.copyTo(target, 2048));
  // An exact multiple of the block size ends without a further empty read.
  EXPECT_EQ(reader.reads, (std::vector<int64_t>{1024, 1024}));
}

TEST(StreamCopy, CopiesThatMoveLessAnswerFalse) {
  Bytes data(2000, 0x5A);
  std::unique_ptr<FMemoryStream> source(streamOf(data));
  LimitedStream full(1500);
  EXPECT_FALSE(full.copyFrom(*source));  // the second block is cut short
  source->rewind();
  LimitedStream counted(1500);
  // The first 1024 bytes fit and leave room for 476, so the second block of 976 is written only in
  // part.
  EXPECT_FALSE(counted.copyFrom(*source, 2000));
  source->rewind();
  FMemoryStream enough;
  EXPECT_FALSE(enough.copyFrom(*source, 2100));  // the source ends early
  // A false answer does not undo the copy: the 2000 bytes that were there have arrived.
  EXPECT_EQ(enough.getSize(), 2000);

  // The whole-stream copy rewinds its source first and ends after a short read.
  source->seek(100, FBinaryIO::seekFromStart);
  FMemoryStream copy;
  EXPECT_TRUE(source->writeTo(copy));
  EXPECT_EQ(bytesOf(copy), data);
  EXPECT_TRUE(copy.equals(*source));
  copy.seek(5, FBinaryIO::seekFromStart);
  // This overwrites one byte in place and keeps the size at 2000, so only a comparison of the
  // contents can tell the streams apart.
  copy.writeInt8(1);
  EXPECT_FALSE(copy.equals(*source));
  // The same bytes but one fewer: a matching beginning is not enough.
  std::unique_ptr<FMemoryStream> shorter(streamOf(Bytes(1999, 0x5A)));
  EXPECT_FALSE(shorter->equals(*source));
}

TEST(StreamInterface, AnswersThroughTheComponentInterface) {
  FMemoryStream stream;
  FStreamInterface* face = nullptr;
  ASSERT_EQ(stream.queryInterface(FStreamInterface::kInterfaceId, reinterpret_cast<void**>(&face)),
            kResultOk);
  ASSERT_NE(face, nullptr);
  // The query adds a reference for the caller, which releaseThunk gives back at the end.
  EXPECT_EQ(stream.getRefCount(), 2);
  int32_t done = -1;
  EXPECT_EQ(face->writeBytes("hello", 5, &done), kResultOk);
  EXPECT_EQ(done, 5);
  int64_t position = -1;
  EXPECT_EQ(face->seekTo(1, 7, &position), kResultOk);  // unknown modes seek from the start
  EXPECT_EQ(position, 1);
  char bytes[8] = {};
  done = -1;
  // Four of the five bytes lie behind position 1. A short read still answers kResultOk and reports
  // the 4; only a read that gets nothing answers kResultFalse.
  EXPECT_EQ(face->readBytes(bytes, 8, &done), kResultOk);
  EXPECT_EQ(done, 4);
  EXPECT_STREQ(bytes, "ello");
  done = -1;
  EXPECT_EQ(face->readBytes(bytes, 8, &done), kResultFalse);
  EXPECT_EQ(done, -1);  // untouched
  EXPECT_EQ(face->tellPosition(nullptr), kInvalidArgument);
  EXPECT_EQ(face->tellPosition(&position), kResultOk);
  EXPECT_EQ(position, 5);
  EXPECT_EQ(face->seekTo(-9, 1, &position), kResultFalse);

  // Typed I/O on the interface a component hands in.
  face->seekTo(0, 0, nullptr);
  // This works on the same stream through the interface, so its four bytes overwrite the start of
  // "hello". It must be finished before the interface is released.
  FInterfaceIO io(face);
  io.setByteSwap(1);
  EXPECT_TRUE(io.writeInt32(1));
  EXPECT_EQ(io.tell(), 4);
  EXPECT_EQ(Bytes(stream.getBuffer(), stream.getBuffer() + 4), (Bytes{0, 0, 0, 1}));
  face->releaseThunk();
  EXPECT_EQ(stream.getRefCount(), 1);
}

TEST(StreamText, WriteTextWithAndWithoutTerminator) {
  FMemoryStream stream;
  // The result is the number of bytes written, with the terminator included when one is asked for.
  // Unlike writeString, no count goes in front.
  EXPECT_EQ(stream.writeText("ab", false), 2);
  EXPECT_EQ(stream.writeText("cd", true), 3);
  EXPECT_EQ(bytesOf(stream), (Bytes{'a', 'b', 'c', 'd', 0}));
}

}  // namespace stream_test
