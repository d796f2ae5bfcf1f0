/*
 * Checks that brushes and pens come back unchanged from their stored forms, and that brushes count
 * references to their pattern bitmap correctly. The binary tests write to a memory stream, seek
 * back to the start and read through a second archive whose version the test picks. The attribute
 * test goes through a set of named values, where absent names must leave fields alone.
 */
#include <gtest/gtest.h>

#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Brushes.h"
#include "framework/views/tests/StreamArchive.h"

namespace brush_test {

class VersionedArchive : public StreamArchive {
 public:
  VersionedArchive(FBinaryIO& stream, bool writing, int16_t version)
      : StreamArchive(stream, writing) {
    version_ = version;
  }
};

// The negative pattern shows that the sign survives storage, and 0.25 is exact in a float.
UBrush sampleBrush() {
  UBrush brush(UColor::UColorFromRGB(0x123456));
  brush.mode = 3;
  brush.pattern = -2;
  brush.alpha = 0.25f;
  brush.antialias = 1;
  return brush;
}

TEST(UBrush, BinaryFormRoundTripsAndVersionOneKeepsAntialias) {
  FMemoryStream stream;
  UBrush written = sampleBrush();
  VersionedArchive out(stream, true, 2);
  ASSERT_TRUE(written.writeBinary(out));
  // Six bytes for the colour and ten for the other four fields, 16 in all.
  EXPECT_EQ(stream.getSize(), 6 + 2 + 2 + 4 + 2);

  // Both passes read the same 16 bytes. As version 1 the last two are not taken, so antialias
  // keeps the 7 set below, which differs from the stored 1.
  for (int16_t version : {2, 1}) {
    stream.seek(0, FBinaryIO::seekFromStart);
    VersionedArchive in(stream, false, version);
    UBrush read;
    read.antialias = 7;
    ASSERT_TRUE(read.readBinary(in));
    EXPECT_EQ(read.color.toRGB(), 0x123456u);
    EXPECT_EQ(read.mode, 3);
    EXPECT_EQ(read.pattern, -2);
    EXPECT_FLOAT_EQ(read.alpha, 0.25f);
    EXPECT_EQ(read.antialias, version >= 2 ? 1 : 7) << version;
  }

  // A short record fails and leaves the fields after the colour unchanged.
  FMemoryStream shortStream(stream.getBuffer(), 9);
  // Nine bytes hold the whole colour and three of the ten bytes after it, so the read runs out
  // partway.
  VersionedArchive in(shortStream, false, 2);
  UBrush read;
  EXPECT_FALSE(read.readBinary(in));
  EXPECT_EQ(read.pattern, 1);
}

TEST(UBrush, AttributeFormRoundTripsAndKeepsMissingFields) {
  FAttributes attributes;
  UBrush written = sampleBrush();
  ASSERT_TRUE(written.storeState(attributes));
  EXPECT_EQ(attributes.getInt64("Pattern"), -2);
  ASSERT_NE(attributes.getMember("Color"), nullptr);
  UBrush read;
  ASSERT_TRUE(read.restoreState(attributes));
  EXPECT_EQ(read.color.toRGB(), 0x123456u);
  EXPECT_EQ(read.mode, 3);
  EXPECT_EQ(read.pattern, -2);
  EXPECT_FLOAT_EQ(read.alpha, 0.25f);
  EXPECT_EQ(read.antialias, 1);

  FAttributes partial;
  // Only the mode is present: 9 replaces the sample's 3, and pattern and colour keep the sample's
  // values.
  partial.setInt("Mode", 9);
  UBrush kept = sampleBrush();
  ASSERT_TRUE(kept.restoreState(partial));
  EXPECT_EQ(kept.mode, 9);
  EXPECT_EQ(kept.pattern, -2);
  EXPECT_EQ(kept.color.toRGB(), 0x123456u);
}

TEST(UBrush, ConstructorsAndPatternReferences) {
  EXPECT_EQ(UBrush().color.toRGB(), 0xFFFFFFu);
  EXPECT_EQ(UPen().color.toRGB(), 0u);
  UPen pen;
  EXPECT_EQ(pen.width, 1);
  EXPECT_EQ(UBrush().pattern, 1);

  // Each bitmap starts with one reference, held by the test. Brushes add their own, so the count
  // of first goes 2 with brush and 3 with copy.
  UBitmap* first = UBitmap::createDibSection(2, 2);
  UBitmap* second = UBitmap::createDibSection(2, 2);
  {
    UBrush brush(first);
    EXPECT_EQ(brush.color.toRGB(), 0u);
    EXPECT_EQ(first->getRefCount(), 2);
    UBrush copy(brush);
    EXPECT_EQ(first->getRefCount(), 3);
    copy.setPatternBitmap(first);
    EXPECT_EQ(first->getRefCount(), 3) << "the same bitmap again is kept";
    // The copy gives up first (3 to 2) and takes second (1 to 2).
    copy.setPatternBitmap(second);
    EXPECT_EQ(first->getRefCount(), 2);
    EXPECT_EQ(second->getRefCount(), 2);
    // Assigning swaps the references back: second drops to 1, and copy holds first again.
    copy.assign(brush);
    EXPECT_EQ(second->getRefCount(), 1);
    auto* cloned = static_cast<UBrush*>(brush.clone());
    EXPECT_EQ(cloned->getPatternBitmap(), first);
    cloned->release();
  }
  // The brushes gave back their references at the end of the block, so only the test's own is left
  // to release.
  EXPECT_EQ(first->getRefCount(), 1);
  first->release();
  second->release();
}

TEST(UPen, BinaryFormRoundTrips) {
  UPen pen(UColor::UColorFromRGB(0xABCDEF));
  pen.mode = UPen::kNotXor;
  pen.dotted = 1;
  pen.width = 4;
  pen.alpha = 0.5f;
  pen.antialias = 1;
  FMemoryStream stream;
  // Version 1 is chosen because a brush read at that version skips antialias, while a pen must
  // still restore it.
  VersionedArchive out(stream, true, 1);
  ASSERT_TRUE(pen.writeBinary(out));
  stream.seek(0, FBinaryIO::seekFromStart);
  VersionedArchive in(stream, false, 1);
  UPen read;
  ASSERT_TRUE(read.readBinary(in));
  EXPECT_EQ(read.color.toRGB(), 0xABCDEFu);
  EXPECT_EQ(read.mode, UPen::kNotXor);
  EXPECT_EQ(read.dotted, 1);
  EXPECT_EQ(read.width, 4);
  EXPECT_FLOAT_EQ(read.alpha, 0.5f);
  EXPECT_EQ(read.antialias, 1) << "pens always read antialias";
}

}  // namespace brush_test
