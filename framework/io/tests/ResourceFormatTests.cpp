// The resource-archive layout read from memory: archives of every version read back as the
// tree they were written from, and crafted headers, trailers and directories are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "framework/io/ResourceFormat.h"
#include "QrfFixtures.h"

namespace resource_format_tests {

using archive_fixtures::Entry;
using archive_fixtures::Record;
using Bytes = std::vector<uint8_t>;

// Lists what it receives: "+name" a folder, "-" its end, "name flags offset size unpacked" a
// file.
class Listing : public FQrfDirectorySink {
 public:
  // Returning true lets the read go on. The Refusing sink further down returns false from file()
  // and the read then fails.
  bool folder(const FQrfRecord& record) override {
    lines.push_back(std::string("+") + record.name.text());
    return true;
  }
  void folderEnd() override { lines.push_back("-"); }
  bool file(const FQrfRecord& record) override {
    lines.push_back(std::string(record.name.text()) + " " + std::to_string(record.flags) + " " +
                    std::to_string(record.offset) + " " + std::to_string(record.storedSize) + " " +
                    std::to_string(record.unpackedSize));
    return true;
  }
  std::vector<std::string> lines;
};

// Layout and directory of the bytes; false when either is refused.
bool parse(const Bytes& bytes, FQrfLayout& layout, Listing& listing) {
  // The stream is not rewound after the write, so the readers have to seek for themselves.
  // readQrfLayout comes first because the directory is found through the layout it fills in, and
  // && skips the directory once the layout is refused.
  FMemoryStream stream;
  // An empty vector may give a null data(), so nothing is written and the readers get a stream of
  // size 0.
  if (!bytes.empty()) stream.write(bytes.data(), int64_t(bytes.size()));
  return readQrfLayout(stream, layout) && readQrfDirectory(stream, layout, listing);
}

TEST(ResourceFormat, EveryVersionReadsBackAsTheTreeItWasWrittenFrom) {
  const char kEngine[] = "0123456789ABCDEF0123456789ABCDEF";
  for (int32_t version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    const Bytes bytes = archive_fixtures::layoutArchive(
        version, archive_fixtures::sampleTree(version), version >= 2 ? kEngine : nullptr);
    FQrfLayout layout;
    Listing listing;
    ASSERT_TRUE(parse(bytes, layout, listing));
    EXPECT_EQ(layout.version, version);
    // The end of a folder is a record of its own: three files, two folders and two ends make 7,
    // one for each line expected below.
    EXPECT_EQ(layout.count, 7);
    // File data starts at byte 25 and the files lie back to back: 25 + 500 = 525, + 300 = 825, +
    // 40 = 865, where the directory begins.
    EXPECT_EQ(layout.directoryStart, 25 + 500 + 300 + 40);
    EXPECT_STREQ(layout.engineText, version >= 2 ? kEngine : "");
    // From version 2 on, the last file is stored in 40 bytes that unpack to 7000, and its flags
    // are 6, not 2. A version 1 archive lists the same size twice.
    const std::string packed = version >= 2 ? "c.txt 6 825 40 7000" : "c.txt 2 825 40 40";
    const std::vector<std::string> expected = {
        "a.txt 2 25 500 500", "+Sub", "b.bin 2 525 300 300", "+Deep", packed, "-", "-"};
    EXPECT_EQ(listing.lines, expected);
  }
}

TEST(ResourceFormat, ARegisteredMagicNamesItsVersion) {
  const uint32_t magic = 'X' | ('Q' << 8) | ('R' << 16) | (uint32_t('9') << 24);
  EXPECT_EQ(qrfVersionOf(magic), 0);
  registerQrfMagic(magic, 3, true);
  EXPECT_EQ(qrfVersionOf(magic), 3);
  EXPECT_EQ(qrfMagicOf(3), magic) << "an enabled magic is the one written";
  Bytes bytes = archive_fixtures::layoutArchive(3, archive_fixtures::sampleTree(3));
  FQrfLayout layout;
  Listing listing;
  EXPECT_TRUE(parse(bytes, layout, listing));
  EXPECT_EQ(layout.version, 3);
  // The bytes differ from the magic above in the last character alone, so this lookup cannot be
  // answered by the earlier registration.
  const uint32_t outOfRange = 'X' | ('Q' << 8) | ('R' << 16) | (uint32_t('8') << 24);
  registerQrfMagic(outOfRange, 7, false);
  EXPECT_EQ(qrfVersionOf(outOfRange), 0) << "no version beyond 3";
}

TEST(ResourceFormat, ARecordsNameEndsWithinTheLimit) {
  FQrfRecord record;
  // kQrfMaxName - 1 characters and the terminator fill the limit exactly. One more character,
  // appended below, still gets written, so it is the reading side that has to refuse it.
  record.name.assign(std::string(kQrfMaxName - 1, 'n').c_str());
  FMemoryStream stream;
  ASSERT_TRUE(writeQrfRecord(stream, 1, record));
  stream.rewind();
  FQrfRecord back;
  EXPECT_TRUE(readQrfRecord(stream, 1, back));
  EXPECT_EQ(back.name.length(), kQrfMaxName - 1);
  record.name.append("n");
  FMemoryStream longer;
  ASSERT_TRUE(writeQrfRecord(longer, 1, record));
  longer.rewind();
  EXPECT_FALSE(readQrfRecord(longer, 1, back)) << "no terminator within the limit";
}

TEST(ResourceFormat, CraftedArchivesAreRefused) {
  FQrfLayout layout;
  Listing listing;
  // The base must read first: otherwise a crafted archive could be refused for a fault of the base
  // and not for the change it carries.
  ASSERT_TRUE(parse(archive_fixtures::craftedBase(), layout, listing)) << "the valid base reads";
  EXPECT_EQ(listing.lines, std::vector<std::string>{"ok.txt 2 25 100 100"});
  for (const archive_fixtures::Crafted& c : archive_fixtures::craftedArchives()) {
    SCOPED_TRACE(c.what);
    Listing refused;
    EXPECT_FALSE(parse(c.bytes, layout, refused));
  }
}

TEST(ResourceFormat, NestingUpToTheCapReads) {
  archive_fixtures::RawArchive raw;
  int32_t data = raw.addData(archive_fixtures::textBytes(10, 'q'));
  std::vector<Record> records;
  // Each folder opened here needs its ".." record after the file, so both loops must run the same
  // number of times.
  for (int i = 0; i < kQrfMaxDepth - 1; ++i) records.push_back({1, 0, 0, "d"});
  records.push_back({2, data, 10, "x"});
  for (int i = 0; i < kQrfMaxDepth - 1; ++i) records.push_back({1, 0, 0, ".."});
  FQrfLayout layout;
  Listing listing;
  EXPECT_TRUE(parse(raw.finish(records), layout, listing));
  // Each record yields one line, whether it opens a folder, names the file or closes a folder, so
  // equal counts show that none was dropped.
  EXPECT_EQ(listing.lines.size(), records.size());
}

// A directory read without a layout, or one the sink stops, ends as a failure.
class Refusing : public Listing {
 public:
  bool file(const FQrfRecord&) override { return false; }
};

TEST(ResourceFormat, AStoppedOrUnlaidReadFails) {
  const Bytes bytes = archive_fixtures::layoutArchive(1, archive_fixtures::sampleTree(1));
  FMemoryStream stream;
  stream.write(bytes.data(), int64_t(bytes.size()));
  FQrfLayout none;
  Listing listing;
  EXPECT_FALSE(readQrfDirectory(stream, none, listing));
  FQrfLayout layout;
  // The stream that just failed without a layout is used again, so the refusal below comes from
  // the sink and not from the bytes.
  ASSERT_TRUE(readQrfLayout(stream, layout));
  Refusing refusing;
  EXPECT_FALSE(readQrfDirectory(stream, layout, refusing));
}

}  // namespace resource_format_tests
