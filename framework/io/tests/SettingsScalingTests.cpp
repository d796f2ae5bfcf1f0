// Reading settings grows with their size. Documents shaped like the defaults store (many
// groups of a few values; one group of many values) are read at n and 8n with the bytes the
// reading asks of the heap counted: reading in proportion asks about 8 times as much, a table
// grown by a fixed step far more. A memory stream written in small pieces (a binary entry)
// is moved a few times, not once per grow step.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Registration.h"
#include "framework/io/SettingsFormat.h"
#include "SettingsFixtures.h"

namespace settings_scaling_counting {
std::atomic<bool> counting{false};
std::atomic<uint64_t> bytes{0};

void* allocate(std::size_t size) noexcept {
  if (counting.load(std::memory_order_relaxed)) bytes.fetch_add(size, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
}  // namespace settings_scaling_counting

// Every form of the global new and delete, counting the bytes asked for while a test counts.
void* operator new(std::size_t size) {
  if (void* p = settings_scaling_counting::allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = settings_scaling_counting::allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return settings_scaling_counting::allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return settings_scaling_counting::allocate(size);
}
// Kept out of line: inlined into a unity batch, gcc takes malloc's free for a mismatch.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace settings_scaling_tests {

using settings_fixtures::Bytes;
using settings_fixtures::documentOf;
using settings_fixtures::Pool;
using settings_fixtures::kPoolRoot;

struct Read {
  bool ok = false;
  uint64_t bytes = 0;  // asked of the heap while reading
  size_t groups = 0;
  int64_t lastValue = -1;  // the last group's last value
};

Read readDocument(const Bytes& xml) {
  auto* stream = new FMemoryStream;
  stream->write(xml.data(), int64_t(xml.size()));
  stream->rewind();
  Pool pool;
  pool.groups.reserve(1u << 16);  // not part of the reading
  Read read;
  settings_scaling_counting::bytes = 0;
  settings_scaling_counting::counting = true;
  read.ok = readSettingsObject(stream, kPoolRoot, &pool);
  settings_scaling_counting::counting = false;
  read.bytes = settings_scaling_counting::bytes;
  read.groups = pool.groups.size();
  if (!pool.groups.empty()) {
    const FAttributeTable& values = pool.groups.back()->values;
    if (values.getCount() > 0) read.lastValue = values.at(values.getCount() - 1)->getInt64();
  }
  stream->release();
  return read;
}

TEST(SettingsScaling, ReadingEightTimesTheSettingsAsksAboutEightTimesTheMemory) {
  registerFrameworkIo();
  struct Shape {
    const char* what;
    int groups, values;  // at n; 8n multiplies one of them
    bool manyGroups;
  };
  const Shape shapes[] = {
      {"many groups of two values", 500, 2, true},
      {"one group of many values", 1, 1000, false},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    const int largeGroups = shape.manyGroups ? 8 * shape.groups : shape.groups;
    const int largeValues = shape.manyGroups ? shape.values : 8 * shape.values;
    const Bytes small = documentOf(shape.groups, shape.values);
    const Bytes large = documentOf(largeGroups, largeValues);
    ASSERT_FALSE(small.empty());
    ASSERT_FALSE(large.empty());
    const Read a = readDocument(small);
    const Read b = readDocument(large);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.groups, size_t(largeGroups));
    // The last group's last value came through.
    EXPECT_GE(b.lastValue, int64_t(largeGroups - 1) * 1000);
    ASSERT_GT(a.bytes, 0u);
    const double documents = double(large.size()) / double(small.size());
    const double memory = double(b.bytes) / double(a.bytes);
    EXPECT_LE(memory, documents * 1.5) << a.bytes << " bytes for " << small.size() << ", " << b.bytes << " for "
                                       << large.size();
  }
}

TEST(SettingsScaling, AStreamWrittenInSmallPiecesIsMovedAFewTimesNotOncePerStep) {
  FMemoryStream stream;
  uint8_t piece[256];
  for (size_t i = 0; i < sizeof piece; ++i) piece[i] = uint8_t(i * 7);
  constexpr int64_t kTotal = int64_t(8) << 20;
  int grows = 0;
  int64_t capacity = stream.getCapacity();
  for (int64_t written = 0; written < kTotal; written += int64_t(sizeof piece)) {
    ASSERT_EQ(stream.write(piece, int64_t(sizeof piece)), int64_t(sizeof piece));
    if (stream.getCapacity() != capacity) {
      ++grows;
      capacity = stream.getCapacity();
    }
  }
  EXPECT_EQ(stream.getSize(), kTotal);
  EXPECT_EQ(stream.getBuffer()[kTotal - 1], piece[255]);
  // Half again each time from 4096 bytes to 8 MiB: about 20 grows (a 4096-byte step: 2048).
  EXPECT_LE(grows, 40);
}

}  // namespace settings_scaling_tests
