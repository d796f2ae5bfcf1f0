/*
 * Checks the archive reader byte by byte, against fixture files and against archives built in
 * memory: a 21-byte magic, two counted tables of NUL-ended names with sizes, then the data in
 * record order. Tests of one archive come first, then the paged blocks that hold large entries,
 * then the store that searches several archives under a virtual root. The helpers write
 * little-endian numbers and whole archives, and contentOf turns a lookup into a string to compare.
 * The virtual root, the store instance and an install folder once found outlive a single test, so
 * the tests that touch them restore them or depend on call order.
 */
#include "engine/content/DiskImage.h"

#include "engine/content/ContentFolder.h"
#include "engine/tests/ContentTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace disk_image_test {

const std::string kLayout = kFixtures + "/layout/layout.bin";

// Archive "layout": first table a/x.txt "abc", b.txt "de"; second table c "fghi".
// Header: 21 magic + 4 + (8 + 4) + (6 + 4) + 4 + (2 + 4).
constexpr std::int64_t kLayoutHeader = 57;

std::string contentOf(std::unique_ptr<DbFileWrapper> w) {
  if (!w) return "<none>";
  std::string bytes(static_cast<std::size_t>(w->getSize()), '\0');
  w->open("rb");
  const std::int64_t n = w->read(bytes.data(), 1, bytes.size());
  w->close();
  // A negative result becomes an empty string and a short read a shorter one, so a failed read
  // shows as a mismatch instead of hiding behind zero padding.
  bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
  return bytes;
}

// Overwrites four bytes in place, lowest first, so at + 3 must lie inside the string: 1000 becomes
// e8 03 00 00. The unsigned copy lets -1 come out as ff ff ff ff without shifting a negative
// number.
void putInt32(std::string& bytes, std::size_t at, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}

std::string int32Bytes(std::int32_t value) {
  std::string b(4, '\0');
  putInt32(b, 0, value);
  return b;
}

// The explicit length 21 takes in the literal's closing NUL, which is part of the magic. The one
// record has size 0 and the second table is empty, so the file ends with its header. The name's
// length is not checked here, which lets a test write one that is too long.
std::string archiveWithOneName(const std::string& name) {
  return std::string("qelmoranthix data v1", 21) + int32Bytes(1) + name + std::string(1, '\0') + int32Bytes(0) +
         int32Bytes(0);
}

class VirtualRoot : public ::testing::Test {
 protected:
  // The root is static and would carry over into later tests, so each test sets it here and
  // TearDown clears it again.
  void SetUp() override { DiskImageStore::setVirtualRoot("C:/RX3/"); }
  void TearDown() override { DiskImageStore::setVirtualRoot(""); }
};

TEST(DiskImage, EntriesLieAtHeaderLengthPlusTheSizesBeforeThem) {
  DiskImage archive(kLayout);
  ASSERT_TRUE(archive.isValid()) << archive.getError();
  EXPECT_EQ(archive.getHeaderLength(), kLayoutHeader);
  EXPECT_EQ(archive.getEntryNames(), (std::vector<std::string>{"a/x.txt", "b.txt"}));

  const std::string file = readFileBytes(kLayout);
  // The data takes 3 + 2 + 4 = 9 bytes: a/x.txt starts at 57, b.txt at 60 and c at 62, and the
  // file ends at 66.
  ASSERT_EQ(file.size(), static_cast<std::size_t>(kLayoutHeader + 9));
  EXPECT_EQ(file.substr(kLayoutHeader + 3, 2), "de");
  EXPECT_EQ(contentOf(archive.openEntry("a/x.txt")), "abc");
  EXPECT_EQ(contentOf(archive.openEntry("b.txt")), "de");
  // Second-table entries are stored but not reachable by name.
  EXPECT_EQ(archive.openEntry("c"), nullptr);
  EXPECT_FALSE(archive.exists("c"));
}

TEST(DiskImage, RepeatedNameTakesItsLastRecordAndOffsetsPassEveryRecord) {
  // d.txt "de", d.txt "abc", e.txt "de".
  DiskImage archive(kFixtures + "/dup/dup.bin");
  ASSERT_TRUE(archive.isValid()) << archive.getError();
  EXPECT_EQ(contentOf(archive.openEntry("d.txt")), "abc");
  // The data reads "deabcde", so e.txt starts at 2 + 3 = 5. If the replaced d.txt record were left
  // out of the sum, e.txt would start at 3 and read "bc".
  EXPECT_EQ(contentOf(archive.openEntry("e.txt")), "de");
}

TEST(DiskImage, ListingMatchesPrefixAndTheFirstOccurrenceOfTheSuffixInByteOrder) {
  DiskImage alpha(kFixtures + "/store/alpha.bin");
  ASSERT_TRUE(alpha.isValid()) << alpha.getError();
  EXPECT_EQ(alpha.listEntries("Styles/", ".mid"), (std::vector<std::string>{"Styles/a.mid", "Styles/b.mid"}));
  // An empty suffix first occurs at position 0, and that is also the end of a name only when the
  // name has no characters.
  EXPECT_EQ(alpha.listEntries("Styles/", ""), std::vector<std::string>{});  // only empty names match
  EXPECT_EQ(alpha.listEntries("Nothing/", ".mid"), std::vector<std::string>{});
}

TEST(DiskImage, EmptyEntryOpensAtItsEnd) {
  DiskImage alpha(kFixtures + "/store/alpha.bin");
  auto w = alpha.openEntry("empty.dat");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->open("rb"));
  char byte;
  EXPECT_EQ(w->getSize(), 0);
  // The end is reported right after opening, before any read has come up short, which differs from
  // feof in the C library.
  EXPECT_EQ(w->eof(), 1);
  EXPECT_EQ(w->read(&byte, 1, 1), 0);
}

// One bad record makes the whole archive unusable, even for entries that lie before the damage.
// Each case therefore checks both the error text (path, reason, offset) and that lookups and
// listings find nothing.
TEST(DiskImage, DamagedArchiveIsRefusedWholeWithWhereAndWhy) {
  const std::string good = readFileBytes(kLayout);
  ASSERT_EQ(good.size(), static_cast<std::size_t>(kLayoutHeader + 9));
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
    const char* offset;
  };
  std::string countPastEnd = good;
  // The count sits right after the 21 magic bytes. A record takes at least five bytes, a NUL and a
  // size, so 1000 of them cannot fit in a file of 66 bytes.
  putInt32(countPastEnd, 21, 1000);
  std::string negativeSize = good;
  putInt32(negativeSize, 33, -1);  // size of a/x.txt
  // Empty records cost five bytes on disk each and far more in memory.
  const std::int32_t many = static_cast<std::int32_t>(DiskImage::kMaxTableMemory / 64);
  // Each record is an empty name's NUL and a zero size, so the zero bytes form a well-formed table
  // that really is in the file. The count is the memory limit divided by 64, so the refusal rests
  // on a record being charged more than 64 bytes in memory.
  const std::string emptyRecords = std::string(good, 0, 21) + int32Bytes(many) +
                                   std::string(static_cast<std::size_t>(many) * 5, '\0') + int32Bytes(0);
  // An offset names the start of the field that failed, not the place where the bytes ran out.
  // With two of the four size bytes present the file ends at 35 but the report says 33, and c is
  // reported at 62, where its data starts, though the file ends at 65. The colon after the number
  // keeps "offset 21" from matching a longer number.
  const Case cases[] = {
      {"count past the end", countPastEnd, "table count 1000", "offset 21:"},
      {"empty records beyond the memory bound", emptyRecords, "MB of memory, more than the 64 MB an archive may take",
       "offset 21:"},
      {"data cut short", good.substr(0, kLayoutHeader + 8), "entry \"c\" of 4 bytes reaches past the end", "offset 62:"},
      {"name runs into the end", good.substr(0, 25 - 4) + int32Bytes(1) + "a/x.txt!", "without its NUL", "offset 25:"},
      {"size cut short", good.substr(0, 35), "size of \"a/x.txt\" cut off", "offset 33:"},
      {"second count cut short", good.substr(0, 47), "table count cut off", "offset 47:"},
      {"negative size", negativeSize, "negative size of \"a/x.txt\"", "offset 33:"},
      {"name of 10000 bytes", archiveWithOneName(std::string(10000, 'n')), "without its NUL", "offset 25:"},
      {"wrong magic", "qelmoranthix data v2" + good.substr(20), "not a content archive", "offset 0:"},
      {"empty file", "", "not a content archive", "offset 0:"},
  };
  const std::string dir = scratchFolder("refused");
  for (const Case& c : cases) {
    const std::string path = dir + "/damaged.bin";
    ASSERT_TRUE(writeFileBytes(path, c.bytes));
    DiskImage archive(path);
    EXPECT_FALSE(archive.isValid()) << c.what;
    const std::string error = archive.getError();
    EXPECT_NE(error.find(path), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.offset), std::string::npos) << c.what << ": " << error;
    // In the case with the data cut short the record and bytes of a/x.txt are intact, and it must
    // still not be found.
    EXPECT_EQ(archive.openEntry("a/x.txt"), nullptr) << c.what;
    EXPECT_FALSE(archive.exists("a/x.txt")) << c.what;
    EXPECT_TRUE(archive.listEntries("", ".txt").empty()) << c.what;
  }
  // The longest name the format allows is accepted.
  const std::string longest(9999, 'n');
  const std::string path = dir + "/longest.bin";
  ASSERT_TRUE(writeFileBytes(path, archiveWithOneName(longest)));
  DiskImage archive(path);
  EXPECT_TRUE(archive.isValid()) << archive.getError();
  EXPECT_TRUE(archive.exists(longest));
}

// An archive of one table: the records' names and contents in turn.
std::string archiveOf(const std::vector<std::pair<std::string, std::string>>& records) {
  std::string header = std::string("qelmoranthix data v1", 21) + int32Bytes(static_cast<std::int32_t>(records.size()));
  std::string data;
  for (const auto& [name, content] : records) {
    // Names with sizes and contents grow in two separate strings because the data starts only
    // after the complete header, in the same order as the records.
    header += name + std::string(1, '\0') + int32Bytes(static_cast<std::int32_t>(content.size()));
    data += content;
  }
  // The zero is the count of the second table, which has to be there even when that table is
  // empty.
  return header + int32Bytes(0) + data;
}

// The header is read a chunk of 64 KiB at a time: a chunk may end inside a name, on its
// NUL, inside a size or between records, and a name of the longest length may span two
// chunks; each reads as it would in one piece, and one byte more is refused as before.
TEST(DiskImage, AHeaderLongerThanAChunkReadsTheSameWhereverAChunkEnds) {
  constexpr std::int64_t kChunk = 65536;
  const std::string dir = scratchFolder("chunks");
  // Six names of 9998 bytes, then one of `pad` bytes, then "target" with its content:
  // "target" begins at 25 + 6 * 10003 + pad + 5.
  auto build = [](std::size_t pad, const std::string& target) {
    std::vector<std::pair<std::string, std::string>> records;
    // The letters a to f give six different names, none of which can equal the names made of p,
    // the target or z, so no record replaces another. Each record takes 9998 + 1 + 4 = 10003
    // bytes.
    for (char c = 'a'; c < 'g'; ++c) records.emplace_back(std::string(9998, c), "");
    records.emplace_back(std::string(pad, 'p'), "pp");
    records.emplace_back(target, "hit");
    records.emplace_back("z", "last");
    return records;
  };
  // This comes to 60048. The last 5 is the NUL and size of the padding record, whose name adds pad
  // bytes more.
  const std::int64_t before = 25 + 6 * 10003 + 5;  // where "target" begins when pad is 0
  struct Case {
    const char* where;
    std::int64_t chunkEndInTarget;  // bytes of "target"'s record before the chunk ends
  };
  const Case cases[] = {{"inside the name", 3}, {"on the NUL", 6}, {"after the NUL", 7},
                        {"inside the size", 9}, {"between records", 11}, {"at the name's start", 0}};
  for (const Case& c : cases) {
    // Chooses the padding so that the chunk ends the wanted number of bytes into the target's
    // record. For 3, pad is 65536 - 60048 - 3 = 5485, the record starts at 65533 and the first
    // chunk ends after "tar".
    const std::size_t pad = static_cast<std::size_t>(kChunk - before - c.chunkEndInTarget);
    const std::string path = dir + "/chunks.bin";
    const auto records = build(pad, "target");
    ASSERT_TRUE(writeFileBytes(path, archiveOf(records)));
    DiskImage archive(path);
    ASSERT_TRUE(archive.isValid()) << c.where << ": " << archive.getError();
    // The target's record takes 6 + 1 + 4 = 11 bytes, the record of z takes 6, and the empty
    // second table's count takes 4.
    EXPECT_EQ(archive.getHeaderLength(), before + static_cast<std::int64_t>(pad) + 11 + 6 + 4) << c.where;
    EXPECT_EQ(archive.getEntryNames().size(), records.size()) << c.where;
    EXPECT_EQ(contentOf(archive.openEntry("target")), "hit") << c.where;
    EXPECT_EQ(contentOf(archive.openEntry(std::string(pad, 'p'))), "pp") << c.where;
    EXPECT_EQ(contentOf(archive.openEntry("z")), "last") << c.where;
  }
  // The longest name across the chunk's end, then one byte longer.
  for (const std::size_t length : {std::size_t{9999}, std::size_t{10000}}) {
    const std::string path = dir + "/long.bin";
    const std::string name(length, 'n');
    // The name starts 20 bytes before the chunk's end, at 65516, which is the offset the refusal
    // of the longer name must report. At 9999 bytes, 20 lie in the first chunk and 9979 in the
    // second.
    ASSERT_TRUE(writeFileBytes(path, archiveOf(build(kChunk - before - 20, name))));
    DiskImage archive(path);
    if (length == 9999) {
      ASSERT_TRUE(archive.isValid()) << archive.getError();
      EXPECT_EQ(contentOf(archive.openEntry(name)), "hit");
      EXPECT_EQ(contentOf(archive.openEntry("z")), "last");
    } else {
      EXPECT_FALSE(archive.isValid());
      EXPECT_NE(archive.getError().find("offset " + std::to_string(kChunk - 20) + ": entry name without its NUL"),
                std::string::npos)
          << archive.getError();
    }
  }
}

TEST(DiskImage, EntriesOpenedFromSeveralThreadsAtOnceReadTheirOwnBytes) {
  DiskImage archive(kLayout);
  ASSERT_TRUE(archive.isValid());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&archive, &wrong, t] {
      for (int i = 0; i < 300; ++i) {
        // Threads with an odd and an even number ask for different entries at the same step, so a
        // read position shared between them could hand one thread the other's bytes. Mismatches
        // are only counted here and checked after every thread has been joined.
        const bool first = (i + t) % 2 == 0;
        if (contentOf(archive.openEntry(first ? "a/x.txt" : "b.txt")) != (first ? "abc" : "de")) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Entries of 64 KB and more are read into pages of their own, which go back to the system
// when the last holder of the bytes lets them go (a heap may keep what was freed).
TEST(DiskImage, LargeEntriesTakePagesThatLeaveWithTheirLastHolder) {
  struct Case {
    std::int32_t size;
    bool paged;
  };
  // The middle two sizes lie on either side of the 65536 limit, where paging starts.
  const Case cases[] = {{1000, false}, {65535, false}, {65536, true}, {300001, true}};
  std::string names, data;
  for (const Case& c : cases) {
    const std::string name = "e" + std::to_string(c.size);
    names += name + std::string(1, '\0') + int32Bytes(c.size);
    // The size shifts the pattern, so the entries begin with different bytes and data read from a
    // neighbour's offset does not match.
    for (std::int32_t i = 0; i < c.size; ++i) data += static_cast<char>((i * 7 + c.size) & 0xff);
  }
  const std::string path = scratchFolder("paged") + "/large.bin";
  // The count 4 is written out by hand and must equal the number of cases.
  ASSERT_TRUE(writeFileBytes(path, std::string("qelmoranthix data v1", 21) + int32Bytes(4) + names +
                                       int32Bytes(0) + data));
  DiskImage archive(path);
  ASSERT_TRUE(archive.isValid()) << archive.getError();
  std::size_t at = 0;
  for (const Case& c : cases) {
    const std::int64_t before = content_block::pagedHeld();
    // A paged entry adds exactly its size to the total, not a size rounded up to whole pages. A
    // smaller one adds nothing, since the total counts paged blocks alone.
    const std::int64_t grows = c.paged ? c.size : 0;
    auto entry = archive.openEntry("e" + std::to_string(c.size));
    ASSERT_NE(entry, nullptr) << c.size;
    EXPECT_EQ(content_block::pagedHeld() - before, grows) << c.size;
    // Ownership of the bytes passes to the block, so destroying the entry on the next line must
    // neither free them nor change the total.
    ContentBlock block = entry->releaseData();
    entry.reset();
    EXPECT_EQ(content_block::pagedHeld() - before, grows) << c.size << ": the taken block keeps its pages";
    EXPECT_EQ(block.get_deleter().paged, c.paged) << c.size;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.get()), static_cast<std::size_t>(c.size)),
              data.substr(at, static_cast<std::size_t>(c.size)))
        << c.size;
    block.reset();
    EXPECT_EQ(content_block::pagedHeld(), before) << c.size;
    at += static_cast<std::size_t>(c.size);
  }
}

// Within a Reuse, a thread's released paged block is taken again by its next allocation
// that fits (the larger of two released blocks stays); outside one, and on another
// thread, every paged block takes pages of its own.
TEST(ContentBlockReuse, AThreadTakesBackTheBlockItReleasedWhenItFits) {
  const struct {
    const char* label;
    bool reuse;
    std::vector<std::size_t> sizes;  // allocated and released in turn
    // In the third case 300000 does not fit the kept 200000 and takes pages again. On release the
    // larger block stays and serves both 250000 and 200000, which makes two takes. In the last
    // case 1000 bytes need no pages and leave the kept block for 65536.
    int takes;                       // times pages come from the system
  } cases[] = {
      {"smaller, then the same again", true, {200000, 150000, 200000}, 1},
      {"larger each time", true, {200000, 300000, 400000}, 3},
      {"larger, then smaller", true, {200000, 300000, 250000, 200000}, 2},
      {"without a reuse", false, {200000, 150000, 200000}, 3},
      {"below the paged size", true, {200000, 1000, 65536}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::int64_t held = content_block::pagedHeld();
    const std::int64_t takes = content_block::pagesTaken();
    {
      // The optional ties the reuse to the inner braces, so each case starts without a block left
      // over from the one before.
      std::optional<content_block::Reuse> reuse;
      if (c.reuse) reuse.emplace();
      for (std::size_t bytes : c.sizes) {
        ContentBlock block = content_block::allocate(bytes);
        ASSERT_NE(block, nullptr);
        std::memset(block.get(), 0x5a, bytes);
        EXPECT_GE(block.get_deleter().bytes, bytes);
        if (bytes >= content_block::kPagedFrom) {
          // The total counts the block's full capacity, not the request: 150000 bytes served from
          // a kept block of 200000 still count as 200000.
          EXPECT_EQ(content_block::pagedHeld() - held, static_cast<std::int64_t>(block.get_deleter().bytes));
        }
      }
      // The reuse is still alive here and may keep a block for the next allocation, but a released
      // block no longer counts as held.
      EXPECT_EQ(content_block::pagedHeld(), held);
    }
    EXPECT_EQ(content_block::pagesTaken() - takes, c.takes);
  }
  const content_block::Reuse reuse;
  content_block::allocate(200000).reset();
  // Read after the first block has been released, so its own take is not counted. The other thread
  // then adds one take, although the kept 200000 would have fitted, and this thread's 150000 adds
  // none.
  const std::int64_t takes = content_block::pagesTaken();
  std::thread([] { content_block::allocate(150000).reset(); }).join();
  EXPECT_EQ(content_block::pagesTaken() - takes, 1);
  content_block::allocate(150000).reset();
  EXPECT_EQ(content_block::pagesTaken() - takes, 1);
}

TEST_F(VirtualRoot, StoreStripsTheExactRootThenReadsBackslashesAsSlashes) {
  DiskImageStore store(kFixtures + "/layout");
  ASSERT_EQ(store.getArchiveCount(), 1);
  struct Case {
    const char* path;
    const char* content;  // "<none>" when not found
  };
  // Stripping comes before the change of slashes and compares exact characters. "C:/RX3/a\x.txt"
  // becomes "a/x.txt", but with backslashes in the root, or in lower case, nothing is stripped and
  // the full path matches no entry. The bare root leaves an empty name, which is not found either.
  const Case cases[] = {
      {"C:/RX3/b.txt", "de"},      {"b.txt", "de"},          {"C:/RX3/a\\x.txt", "abc"},
      {"a\\x.txt", "abc"},         {"C:\\RX3\\a\\x.txt", "<none>"}, {"c:/rx3/b.txt", "<none>"},
      {"C:/RX3/c", "<none>"},      {"C:/RX3/", "<none>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contentOf(store.openEntry(c.path)), c.content) << c.path;
    EXPECT_EQ(store.exists(c.path), std::string(c.content) != "<none>") << c.path;
    const std::string content = c.content;
    EXPECT_EQ(store.entrySize(c.path), content == "<none>" ? -1 : static_cast<std::int64_t>(content.size())) << c.path;
  }
  auto w = store.openEntry("C:/RX3/a\\x.txt");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->getPath(), "a/x.txt");
  EXPECT_TRUE(w->isInMemory());

  // The change acts on a store that already exists, because the root is applied at each lookup.
  DiskImageStore::setVirtualRoot("");  // nothing is stripped without a root
  EXPECT_EQ(store.openEntry("C:/RX3/b.txt"), nullptr);
  EXPECT_NE(store.openEntry("b.txt"), nullptr);
}

TEST_F(VirtualRoot, FirstListedArchiveThatHoldsANameWins) {
  // alpha.bin and beta.bin both hold Shared/who.txt and Styles/*.mid; junk.bin is no archive.
  DiskImageStore store(kFixtures + "/store");
  // The count includes junk.bin, which stays in the list as an invalid archive and is reported as
  // a problem without stopping the search.
  ASSERT_EQ(store.getArchiveCount(), 3);
  int alpha = -1, beta = -1, junk = -1;
  for (int i = 0; i < store.getArchiveCount(); ++i) {
    const std::string path = store.getArchive(i)->getPath();
    // The reference selects which of the three indices to set. The test finds the positions by
    // path and takes the expected winner from them, so it holds for either order of the archives.
    int& index = path.find("alpha.bin") != std::string::npos  ? alpha
                 : path.find("beta.bin") != std::string::npos ? beta
                                                              : junk;
    index = i;
  }
  ASSERT_TRUE(alpha >= 0 && beta >= 0 && junk >= 0);
  EXPECT_FALSE(store.getArchive(junk)->isValid());
  ASSERT_EQ(store.getProblems().size(), 1u);
  EXPECT_NE(store.getProblems()[0].find("junk.bin"), std::string::npos);

  const bool alphaFirst = alpha < beta;
  EXPECT_EQ(contentOf(store.openEntry("C:/RX3/Shared/who.txt")), alphaFirst ? "alpha" : "beta");
  EXPECT_EQ(contentOf(store.openEntry("C:/RX3/beta-only.txt")), "beta");  // later archives are asked too
  EXPECT_EQ(store.entrySize("C:/RX3/Shared/who.txt"), alphaFirst ? 5 : 4);
  EXPECT_EQ(store.entrySize("C:/RX3/beta-only.txt"), 4);
  EXPECT_TRUE(store.exists("Shared\\who.txt"));
  EXPECT_FALSE(store.exists("C:/RX3/nowhere.txt"));
  EXPECT_EQ(store.openEntry("nowhere.txt"), nullptr);
  // A listing comes whole from the first archive with a match, never merged.
  EXPECT_EQ(store.listEntries("C:/RX3/Styles/", ".mid"),
            alphaFirst ? (std::vector<std::string>{"Styles/a.mid", "Styles/b.mid"})
                       : (std::vector<std::string>{"Styles/z.mid"}));
  EXPECT_EQ(store.listEntries("C:/RX3/beta", ".txt"), (std::vector<std::string>{"beta-only.txt"}));
  EXPECT_TRUE(store.listEntries("C:/RX3/Styles/", ".wav").empty());
}

TEST(DiskImageStoreInstance, FirstCallReportsAMissingContentFolderAndTheLookupChecksTheFolder) {
  const std::string key = kRhyvexRegistryKey;
  std::string folder;
  // The test writes this value and later deletes the key, so it must not run where an installation
  // has already set it.
  if (platform::readRegistryString(key, "InstallDir", folder))
    GTEST_SKIP() << "this machine has an install folder in the registry";

  std::string error;
  // The error is given only to the first call in the process, so no earlier test may ask for the
  // instance. Without an install folder the store is still made, with no archives, and finds
  // nothing.
  DiskImageStore& store = DiskImageStore::instance(error);
  EXPECT_EQ(error, "Could not find installation directory\nPlease reinstall Rhyvex 3");
  std::string second;
  EXPECT_EQ(&DiskImageStore::instance(second), &store);
  EXPECT_EQ(second, "");
  EXPECT_EQ(store.getArchiveCount(), 0);
  EXPECT_EQ(store.openEntry("C:/RX3/b.txt"), nullptr);
  EXPECT_FALSE(store.exists("b.txt"));
  EXPECT_TRUE(store.listEntries("", "").empty());

  ASSERT_TRUE(platform::writeRegistryString(key, "InstallDir", "content_scratch/not-there"));
  error.clear();
  // The folder is handed back even though the check fails. The failure is not remembered, so the
  // next lookup reads the registry again.
  EXPECT_FALSE(getInstallDirectory(folder, error));
  EXPECT_EQ(error, "The Installation directory is not valid\ncontent_scratch/not-there\nPlease reinstall Rhyvex 3");
  EXPECT_EQ(folder, "content_scratch/not-there");

  const std::string real = scratchFolder("install");
  ASSERT_TRUE(platform::writeRegistryString(key, "InstallDir", real));
  error.clear();
  EXPECT_TRUE(getInstallDirectory(folder, error));
  EXPECT_EQ(folder, real);
  EXPECT_EQ(error, "");
  // The key is deleted before the last lookup, so the folder found there can only be the one kept
  // in the process.
  platform::deleteRegistryKey(key);
  // A folder once found is kept for the process; the store made earlier stays as it was.
  EXPECT_TRUE(getInstallDirectory(folder, error));
  EXPECT_EQ(folder, real);
  EXPECT_EQ(DiskImageStore::instance(second).getArchiveCount(), 0);
}

}  // namespace disk_image_test
