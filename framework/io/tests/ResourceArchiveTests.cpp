/*
 * Exercises resource archives from building through opening, reading, editing, saving and
 * extraction, along with file systems mounted over a folder or an archive. The fixture creates a
 * source tree in a temporary folder, and the tests build archives from it, then compare what comes
 * back with the source files or with a small parser of the stored bytes that shares no code with
 * the archive class. A keyed engine made for the tests sits between zlib and the archive to follow
 * how a key travels. Failures are provoked by crafted or damaged bytes and by a file replacement
 * that is made to fail; the old files must then be intact. Alert settings and the modal seam are
 * global, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/base/String.h"
#include "framework/io/Compression.h"
#include "framework/io/Console.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/EncryptionKey.h"
#include "framework/io/FVFileSystem.h"
#include "framework/io/FileStream.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Registration.h"
#include "framework/io/ResourceArchive.h"
#include "framework/io/tests/ArchiveFixtures.h"
#include "framework/io/tests/TempSettingsFolders.h"
#include "framework/io/tests/TestFiles.h"

namespace resource_archive_test {

using namespace archive_fixtures;

// A keyed engine for the tests: zlib whose compressed bytes are XORed with the key. Without a
// key nothing opens.
const FUID kKeyedId(0x2C4E6A81, 0x93B54D07, 0xA1E2F3C4, 0x55667788);

// XORs what passes through with the repeating key. The key position advances with reads and writes
// alike, so one object serves one direction, from the start to the end of the data. It holds the
// inner stream without a reference of its own, so that stream must outlive it.
class XorStream : public FStream {
 public:
  XorStream(FStream* inner, const FEncryptionKey& key) : inner_(inner), key_(key) {}
  CmObject* clone() const override { return nullptr; }
  int64_t read(void* buffer, int64_t count) override {
    int64_t got = inner_->read(buffer, count);
    // A failed read returns a negative count, which skips the loop and is passed on unchanged.
    for (int64_t i = 0; i < got; ++i) static_cast<uint8_t*>(buffer)[i] ^= next();
    return got;
  }
  int64_t write(const void* buffer, int64_t count) override {
    // The caller's bytes are const, so they are encoded in a copy.
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(buffer),
                               static_cast<const uint8_t*>(buffer) + count);
    for (uint8_t& byte : bytes) byte ^= next();
    return inner_->write(bytes.data(), count);
  }
  // Moving in the data would put the key out of step with it, so seeking fails.
  int64_t seek(int64_t, int32_t) override { return -1; }
  int64_t tell() override { return inner_->tell(); }
  void rewind() override {}

 private:
  // The modulo needs a key of at least one byte; both open() methods below turn an empty key away
  // before a stream is made. With 10 key bytes, data byte 10 meets key byte 0 again.
  uint8_t next() { return key_.data()[index_++ % size_t(key_.size())]; }
  FStream* inner_;
  FEncryptionKey key_;
  size_t index_ = 0;
};

// Chains zlib into an XorStream into the destination, so the data is compressed first and encoded
// last. write() relies on an earlier successful open().
class KeyedCompressor : public FCompressor {
 public:
  explicit KeyedCompressor(const FEncryptionKey& key) : key_(key) {}
  // The compressor goes first because it was opened on the XorStream and may still refer to it.
  ~KeyedCompressor() override {
    delete zlib_;
    if (xor_) xor_->release();
  }
  bool open(FStream* destination, float parameter) override {
    // Refusing before anything is made leaves both pointers null, which the destructor and close()
    // allow for.
    if (key_.isEmpty()) return false;
    xor_ = new XorStream(destination, key_);
    // The engine is a temporary; the compressor it made is used beyond it and is deleted by the
    // destructor.
    zlib_ = FZlibEngine().createCompressor();
    return zlib_->open(xor_, parameter);
  }
  bool write(const void* bytes, int32_t count) override { return zlib_->write(bytes, count); }
  bool close() override { return zlib_ && zlib_->close(); }

 private:
  FEncryptionKey key_;
  XorStream* xor_ = nullptr;
  FCompressor* zlib_ = nullptr;
};

// The mirror of KeyedCompressor: source bytes are decoded by the XorStream and then inflated.
class KeyedDecompressor : public FDecompressor {
 public:
  explicit KeyedDecompressor(const FEncryptionKey& key) : key_(key) {}
  ~KeyedDecompressor() override {
    delete zlib_;
    if (xor_) xor_->release();
  }
  bool open(FStream* source) override {
    if (key_.isEmpty()) return false;
    // open() can be called again, as when a stream is rewound. A new XorStream starts at key byte
    // 0 again, while the zlib decompressor is kept and reopened.
    if (xor_) xor_->release();
    xor_ = new XorStream(source, key_);
    if (!zlib_) zlib_ = FZlibEngine().createDecompressor();
    return zlib_->open(xor_);
  }
  int32_t read(void* bytes, int32_t count) override { return zlib_->read(bytes, count); }
  void close() override {
    if (zlib_) zlib_->close();
  }

 private:
  FEncryptionKey key_;
  XorStream* xor_ = nullptr;
  FDecompressor* zlib_ = nullptr;
};

// Hands its current key to each compressor and decompressor as it is made. They keep a copy, so
// setKey() affects those made afterwards and not those already at work.
class KeyedEngine : public FCompressionEngine {
 public:
  // The clone starts without a key, so it opens nothing until it is given one.
  CmObject* clone() const override { return new KeyedEngine; }
  FCompressor* createCompressor() override { return new KeyedCompressor(key_); }
  FDecompressor* createDecompressor() override { return new KeyedDecompressor(key_); }
  void getClassId(FUID& id) const override { id = kKeyedId; }
  int32_t getFlags() const override { return kKeyedEngine; }
  void setKey(const FEncryptionKey& key) override { key_.assign(key); }
  void getKey(FEncryptionKey& key) const override { key.assign(key_); }

 private:
  FEncryptionKey key_;
};

// The factory stored in the component registry under kKeyedId; the archive reaches the engine
// through that id alone.
CmObject* makeKeyedEngine(int32_t, FComponentDescription&) { return new KeyedEngine; }

// Counts the alerts instead of showing them.
class Alerts : public FModalSeam {
 public:
  // The seam is one global hook: it points at this object until the destructor clears it, so two
  // of these must not overlap.
  Alerts() { FModalSeam::install(this); }
  ~Alerts() { FModalSeam::install(nullptr); }
  // Returning at once with an answer keeps a failing open from waiting for a user.
  int askAlert(const char* text, const char*, const char*, const char*, bool*) override {
    texts.push_back(text ? text : "");
    return 1;
  }
  std::vector<std::string> texts;
};

// Lowest byte first. The top byte is made unsigned before the shift, so a value of 128 or more is
// not shifted into the sign of an int. The caller must make sure that four bytes follow at.
int32_t readInt(const std::vector<uint8_t>& bytes, size_t at) {
  return int32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24);
}

struct Parsed {
  std::string magic, engineId;
  // Both sizes and the count are copied from the trailer, not worked out from the records.
  int32_t trailerSize = 0, directorySize = 0, count = 0;
  std::vector<Record> records;
  // Keys have no leading backslash, as in "Sub\\Deep\\c.txt". Folders appear in records but not
  // here.
  std::map<std::string, Record> files;  // by path
};

// An independent reader of the version 1 and 2 layouts.
Parsed parse(const std::vector<uint8_t>& bytes) {
  Parsed parsed;
  // The layout is found from the end backwards. The bytes must be a whole archive: nothing here
  // checks a length or an offset.
  size_t end = bytes.size();
  parsed.magic.assign(bytes.end() - 4, bytes.end());
  parsed.trailerSize = readInt(bytes, end - 8);
  parsed.count = readInt(bytes, end - 12);
  parsed.directorySize = readInt(bytes, end - 16);
  // A version-2 trailer puts the 32 characters of the engine id in front of the same 16 bytes that
  // version 1 has.
  if (parsed.trailerSize == 48) parsed.engineId.assign(bytes.end() - 48, bytes.end() - 16);
  // The directory ends where the trailer begins. For a 160-byte archive with a 16-byte trailer and
  // a 19-byte directory it starts at 125.
  size_t at = end - size_t(parsed.trailerSize) - size_t(parsed.directorySize);
  // The folders open at the current record, outermost first; joined, they give the path of a file.
  std::vector<std::string> folders;
  for (int32_t i = 0; i < parsed.count; ++i) {
    Record record;
    record.flags = readInt(bytes, at);
    record.offset = readInt(bytes, at + 4);
    record.size = readInt(bytes, at + 8);
    at += 12;
    // A compressed entry has one more 4-byte field between its stored size and its name. Without
    // the skip the name would be read from that number.
    if (record.flags & 4) at += 4;
    record.name = reinterpret_cast<const char*>(&bytes[at]);
    // The extra 1 steps over the terminating zero to the next record.
    at += record.name.size() + 1;
    parsed.records.push_back(record);
    std::string path;
    for (const std::string& folder : folders) path += folder + "\\";
    if (record.name == "..") {
      // Every closing record must have an open folder before it, as archives written by build()
      // do.
      folders.pop_back();
    } else if (record.flags & 1) {
      folders.push_back(record.name);
    } else {
      parsed.files[path + record.name] = record;
    }
  }
  return parsed;
}

// Keeps what is written to it.
class ListingConsole : public FConsole {
 public:
  // Appends, because a listing may arrive in several pieces.
  int32_t write(const char* text) override {
    written += text;
    return int32_t(std::strlen(text));
  }
  std::string written;
};

// Gives each test its own source tree and archives under root. The source folder lies directly
// inside root, which the tests on escaping paths depend on.
class ResourceArchives : public ::testing::Test {
 protected:
  ResourceArchives() : folders("fwio_qrf_folders") {
    registerFrameworkIo();
    // The fixture is constructed anew for each test, while the static makes the registration
    // happen once in the process.
    static const bool keyed = FComponentRegistry::instance().registerDescription(
        FCompressionEngine::kCategory, "Keyed Test Engine", 1, &makeKeyedEngine, kKeyedId);
    (void)keyed;
    root = tempFolder("fwio_qrf");
    source = makeTree(root);
  }
  ~ResourceArchives() override {
    FNPath folder(root.c_str(), FPath::kFolder);
    FNFileSystem::instance().deleteFolder(&folder, true);
  }

  // Builds an archive from the source tree and returns its path. Passing an engine also turns
  // compression on. The archive object is released before the return, so the tests can read or
  // rewrite the file.
  std::string build(const char* name, const FUID* engine, int32_t flags) {
    std::string path = root + name;
    FNPath file(path.c_str(), FPath::kFile);
    FNPath folder(source.c_str(), FPath::kFolder);
    auto* archive = new FResourceArchive(&file);
    EXPECT_TRUE(archive->build(&folder, flags | (engine ? FResourceArchive::kCompress : 0),
                               nullptr, engine));
    archive->release();
    return path;
  }

  // Works on an archive, a mount or the native file system alike. An entry that does not open
  // gives the same empty result as an empty one, and a read error ends the loop with the bytes
  // read so far, so tests that need the difference use the stream directly.
  static std::vector<uint8_t> readEntry(FFileSystem& system, const char* inner) {
    FPath path(inner, FPath::kFile);
    FStream* stream = system.openFile(&path, FFileStream::kRead, nullptr);
    std::vector<uint8_t> bytes;
    if (!stream) return bytes;
    uint8_t block[4096];
    int64_t got;
    while ((got = stream->read(block, sizeof block)) > 0) bytes.insert(bytes.end(), block, block + got);
    system.closeStream(stream);
    return bytes;
  }

  // Declared first, so it is set up before root is filled and taken down after the destructor has
  // deleted root.
  test_files::TempSettingsFolders folders;  // the cache folder lies in the temporary folder
  std::string root, source;
};

TEST_F(ResourceArchives, WithoutAnEngineTheLayoutIsVersion1WithPlainData) {
  std::vector<uint8_t> bytes = readFile(build("plain.qrf", nullptr, FResourceArchive::kRecurse));
  // 25 bytes of header and 16 of trailer: parse() and the checks below need more than that.
  ASSERT_GT(bytes.size(), 41u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 25), FResourceArchive::kHeader);
  Parsed parsed = parse(bytes);
  EXPECT_EQ(parsed.magic, "QRFF");
  EXPECT_EQ(parsed.trailerSize, 16);
  EXPECT_EQ(parsed.count, 3 + 2 * 3) << "three files, three folders (Hollow kept)";
  int closings = 0;
  for (const Record& record : parsed.records)
    if (record.name == "..") {
      EXPECT_EQ(record.flags, 1);
      ++closings;
    }
  EXPECT_EQ(closings, 3);
  EXPECT_EQ(parsed.files.count("empty.txt"), 0u) << "empty files are not archived";
  for (const char* name : {"a.txt", "Sub\\b.bin", "Sub\\Deep\\c.txt"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(parsed.files.count(name), 1u);
    const Record& record = parsed.files[name];
    EXPECT_EQ(record.flags, 2);
    std::vector<uint8_t> original = readFile(source + name);
    ASSERT_EQ(size_t(record.size), original.size());
    // Without an engine the source bytes stand unchanged at the recorded offset.
    EXPECT_TRUE(std::equal(original.begin(), original.end(), bytes.begin() + record.offset));
  }
  // Header, the three files' data, directory and trailer add up to the whole file, so there are no
  // gaps or padding between them.
  EXPECT_EQ(size_t(parsed.directorySize) + 16 + 25 + 5000 + 3000 + 70000, bytes.size());

  Parsed skipping = parse(readFile(build("skip.qrf", nullptr, FResourceArchive::kRecurse |
                                                                  FResourceArchive::kSkipEmptyFolders)));
  EXPECT_EQ(skipping.count, 3 + 2 * 2) << "Hollow left out";
  // Without kRecurse the sub-folders are not entered or recorded, and the empty file is left out,
  // so a.txt remains.
  Parsed flat = parse(readFile(build("flat.qrf", nullptr, 0)));
  EXPECT_EQ(flat.count, 1);
}

TEST_F(ResourceArchives, WithTheEngineTheLayoutIsVersion2AndReopensAndReads) {
  std::string path = build("zlib.qrf", &FZlibEngine::kClassId, FResourceArchive::kRecurse);
  std::vector<uint8_t> bytes = readFile(path);
  Parsed parsed = parse(bytes);
  EXPECT_EQ(parsed.magic, "QRF2");
  EXPECT_EQ(parsed.trailerSize, 48);
  char id[FUID::kStringSize];
  FZlibEngine::kClassId.toString(id);
  EXPECT_EQ(parsed.engineId, id);
  // 6 is the file flag with the compressed flag added. Compression is chosen per entry: noise that
  // would not shrink stays at 2 in the same archive.
  EXPECT_EQ(parsed.files["a.txt"].flags, 6) << "text compresses";
  EXPECT_LT(parsed.files["a.txt"].size, 5000);
  EXPECT_EQ(parsed.files["Sub\\b.bin"].flags, 2) << "noise is stored";

  FNPath file(path.c_str(), FPath::kFile);
  auto* archive = new FResourceArchive(&file);
  ASSERT_TRUE(archive->open());
  EXPECT_EQ(archive->getVersion(), 2);
  EXPECT_EQ(readEntry(*archive, "\\A.TXT"), readFile(source + "a.txt")) << "names ignore case";
  EXPECT_EQ(readEntry(*archive, "\\sub\\deep\\c.txt"), readFile(source + "Sub\\Deep\\c.txt"));
  EXPECT_EQ(readEntry(*archive, "\\Sub\\b.bin"), readFile(source + "Sub\\b.bin"));
  FPath missing("\\Sub\\nothing", FPath::kFile);
  EXPECT_EQ(archive->openFile(&missing, FFileStream::kRead, nullptr), nullptr);
  FPath text("\\a.txt", FPath::kFile);
  // For a compressed entry the size reported is the stored one, here less than the 5000 bytes that
  // reading it delivers.
  EXPECT_EQ(archive->getFileSize(&text), parsed.files["a.txt"].size);
  CmText dump;
  archive->dump(dump);
  std::string listing = dump.text();
  // rfind at position 0 is a test for the beginning of the text.
  EXPECT_EQ(listing.rfind("<root>\n", 0), 0u) << listing;
  // One tab per level: Deep is two levels below the root, and its file three.
  EXPECT_NE(listing.find("\n\t\t<Deep>\n\t\t\t\"c.txt\" size = "), std::string::npos) << listing;
  ListingConsole console;
  archive->dump(console);
  EXPECT_EQ(console.written, listing);
  archive->release();
}

// A component of another kind, counting how often it is made.
int gOtherKindMade = 0;
const FUID kOtherKindId(0x7A11D0E5, 0x0B1E4C2D, 0x8E9F0A1B, 0x2C3D4E5F);
// Counts its calls and returns an object that is no engine, so a call made by mistake shows up in
// the counter.
CmObject* makeOtherKind(int32_t, FComponentDescription&) {
  ++gOtherKindMade;
  return new CmString("not an engine");
}

// The engine id a version-2 archive names is checked for its kind before anything is made.
TEST_F(ResourceArchives, AnEngineIdOfAnotherKindIsRefusedBeforeAnythingIsMade) {
  static const bool registered = FComponentRegistry::instance().registerDescription(
      "Test Other Kind", "Other Kind", 1, &makeOtherKind, kOtherKindId);
  (void)registered;
  FResourceArchive::setAlertsEnabled(false);
  std::string path = build("other.qrf", &FZlibEngine::kClassId, FResourceArchive::kRecurse);
  std::vector<uint8_t> bytes = readFile(path);
  ASSERT_GT(bytes.size(), 48u);
  char id[FUID::kStringSize];
  kOtherKindId.toString(id);
  // Overwrites the 32 id characters at the start of the 48-byte trailer and leaves out the
  // terminator, which the file does not store. All else stays valid, so the id alone can cause the
  // refusal.
  std::copy(id, id + 32, bytes.end() - 48);
  writeFile(path, bytes);
  // Zeroed right before the open, so that makings during the open are what is counted.
  gOtherKindMade = 0;
  FNPath file(path.c_str(), FPath::kFile);
  auto* archive = new FResourceArchive(&file);
  EXPECT_FALSE(archive->open());
  EXPECT_EQ(gOtherKindMade, 0);
  archive->release();
  // The switch is static and shared by all archives; left off, it would silence the alert that
  // another test counts.
  FResourceArchive::setAlertsEnabled(true);
}

// Deletes, adds and edits entries of an open archive, then saves it over its own file. Until the
// save the changes live beside the archive, and reads must prefer them to the stored data.
TEST_F(ResourceArchives, RewritingKeepsTheArchiveContentsAndTheCacheWins) {
  std::string path = build("rewrite.qrf", &FZlibEngine::kClassId, FResourceArchive::kRecurse);
  FNPath file(path.c_str(), FPath::kFile);
  auto* archive = new FResourceArchive(&file);
  ASSERT_TRUE(archive->open());
  FPath b("\\Sub\\b.bin", FPath::kFile);
  ASSERT_TRUE(archive->deleteFile(&b));
  EXPECT_FALSE(archive->fileExists(&b));
  EXPECT_EQ(archive->openFile(&b, FFileStream::kRead, nullptr), nullptr);
  FPath fresh("\\New\\n.txt", FPath::kFile);
  FStream* written = archive->createFile(&fresh, FFileStream::kRead | FFileStream::kWrite, nullptr);
  ASSERT_NE(written, nullptr);
  std::vector<uint8_t> newBytes = textBytes(777, 'n');
  written->write(newBytes.data(), int64_t(newBytes.size()));
  archive->closeStream(written);
  FPath a("\\a.txt", FPath::kFile);
  // Archive data cannot be changed in place, so opening for writing copies the entry out to a
  // cache file.
  FStream* edit = archive->openFile(&a, FFileStream::kRead | FFileStream::kWrite, nullptr);
  ASSERT_NE(edit, nullptr) << "copied into the cache once";
  edit->seek(0, FStream::seekFromStart);
  // One byte is overwritten. The remaining 4999 must come from the copied entry, which the
  // comparison with the edited source shows.
  edit->write("Z", 1);
  archive->closeStream(edit);
  std::vector<uint8_t> edited = readFile(source + "a.txt");
  edited[0] = 'Z';
  EXPECT_EQ(readEntry(*archive, "\\a.txt"), edited) << "later reads see the cache file";
  CmText cache;
  archive->cacheFolder()->getFullPath(cache);
  // The cache folder carries the archive's file name, which keeps the caches of different archives
  // apart.
  EXPECT_NE(std::string(cache.text()).find("\\~Cache\\rewrite.qrf"), std::string::npos);

  // A null destination means the archive's own file. It is closed, replaced and opened again, so
  // the reads below come from the new file.
  ASSERT_TRUE(archive->save(0, nullptr, nullptr));
  EXPECT_FALSE(exists(root + "~rewrite.qrf"));
  ASSERT_TRUE(archive->isOpen());
  EXPECT_EQ(readEntry(*archive, "\\a.txt"), edited);
  EXPECT_EQ(readEntry(*archive, "\\New\\n.txt"), newBytes);
  EXPECT_EQ(readEntry(*archive, "\\Sub\\Deep\\c.txt"), readFile(source + "Sub\\Deep\\c.txt"));
  EXPECT_FALSE(archive->fileExists(&b)) << "the deleted entry is gone from the new file";
  archive->release();
  EXPECT_EQ(parse(readFile(path)).magic, "QRF2");
}

TEST_F(ResourceArchives, AFailedSaveLeavesTheOldArchive) {
  std::string path = build("keep.qrf", nullptr, FResourceArchive::kRecurse);
  std::vector<uint8_t> before = readFile(path);
  FNPath file(path.c_str(), FPath::kFile);
  auto* archive = new FResourceArchive(&file);
  ASSERT_TRUE(archive->open());
  // An entry whose cache file vanished cannot be read: without a listener the save stops.
  FPath a("\\a.txt", FPath::kFile);
  // The file is never created; the entry just points at it.
  FNPath gone((root + "gone.txt").c_str(), FPath::kFile);
  archive->setEntryFile(&a, &gone);
  EXPECT_FALSE(archive->save(0, nullptr, nullptr));
  EXPECT_EQ(readFile(path), before);
  EXPECT_FALSE(exists(root + "~keep.qrf"));
  EXPECT_TRUE(archive->isOpen()) << "reopened on the old file";
  archive->release();
}

// Follows a key through writing, reading, saving and reopening. The engine belongs to the open
// archive, and its key has to be set again after each open.
TEST_F(ResourceArchives, TheKeyOfAKeyedEngineIsCarriedAcrossARewrite) {
  std::string path = root + "keyed.qrf";
  FNPath file(path.c_str(), FPath::kFile);
  FEncryptionKey key("secret-key", -1);
  auto* archive = new FResourceArchive(&file);
  ASSERT_TRUE(archive->beginWrite(FResourceArchive::kCompress, &kKeyedId));
  ASSERT_NE(archive->getCompressionEngine(), nullptr);
  // The key must be set between beginWrite(), which makes the engine, and addFileData(), which
  // makes the compressor that copies the key.
  archive->getCompressionEngine()->setKey(key);
  // The same kind of noise is stored with flags 2 under plain zlib. Flags 6 below therefore come
  // from the engine being keyed and not from any gain in size.
  std::vector<uint8_t> content = noiseBytes(4000, 5);
  auto* source = new FMemoryStream;
  source->write(content.data(), int64_t(content.size()));
  auto* entry = static_cast<FResourceEntry*>(archive->newNode(false));
  entry->setName("secret.bin");
  ASSERT_TRUE(archive->addFileData(*source, entry, nullptr));
  EXPECT_EQ(entry->getFlags(), 6) << "a keyed engine always compresses";
  // The tree takes over the reference that newNode() gave, so the entry is not released here.
  archive->getRoot()->addChild(CmRef<FFileArchiveNode>::adopt(entry));
  ASSERT_TRUE(archive->finishWrite());
  archive->close();
  source->release();

  ASSERT_TRUE(archive->open());
  EXPECT_TRUE(readEntry(*archive, "\\secret.bin").empty()) << "no key, nothing opens";
  archive->getCompressionEngine()->setKey(key);
  EXPECT_EQ(readEntry(*archive, "\\secret.bin"), content);
  ASSERT_TRUE(archive->save(0, nullptr, nullptr));
  // The save itself had the key and used it for the new file, but the engine made by the reopening
  // starts without one.
  EXPECT_TRUE(readEntry(*archive, "\\secret.bin").empty()) << "reopened with a new engine";
  FEncryptionKey wrong("other-key", -1);
  archive->getCompressionEngine()->setKey(wrong);
  // A wrong key may fail or deliver other bytes; the check allows either.
  EXPECT_NE(readEntry(*archive, "\\secret.bin"), content);
  archive->getCompressionEngine()->setKey(key);
  EXPECT_EQ(readEntry(*archive, "\\secret.bin"), content) << "rewritten under the same key";
  archive->release();
}

TEST_F(ResourceArchives, AnEngineThatCannotBeMadeFailsTheOpenWithTheMessage) {
  std::string path = build("unknown.qrf", &FZlibEngine::kClassId, FResourceArchive::kRecurse);
  std::vector<uint8_t> bytes = readFile(path);
  // Changes the first hex digit of the engine id to one that surely differs: F becomes E, anything
  // else becomes F. The id stays well formed but names no registered engine.
  bytes[bytes.size() - 48] = bytes[bytes.size() - 48] == 'F' ? 'E' : 'F';
  writeFile(path, bytes);
  Alerts alerts;
  FNPath file(path.c_str(), FPath::kFile);
  auto* archive = new FResourceArchive(&file);
  EXPECT_FALSE(archive->open());
  ASSERT_EQ(alerts.texts.size(), 1u);
  EXPECT_EQ(alerts.texts[0], "Resource File Error: Compression not supported!");
  // With alerts off the open still fails, and the count of texts stays at 1.
  FResourceArchive::setAlertsEnabled(false);
  EXPECT_FALSE(archive->open());
  EXPECT_EQ(alerts.texts.size(), 1u);
  FResourceArchive::setAlertsEnabled(true);
  archive->release();
}

TEST_F(ResourceArchives, CraftedArchivesAreRefused) {
  const std::vector<uint8_t> valid = craftedBase();
  std::string path = root + "crafted.qrf";
  FNPath crafted(path.c_str(), FPath::kFile);
  writeFile(path, valid);
  auto* archive = new FResourceArchive(&crafted);
  ASSERT_TRUE(archive->open()) << "the valid base opens";
  EXPECT_EQ(readEntry(*archive, "\\ok.txt"), textBytes(100, 'q'));
  // Closed so that the file can be rewritten. The same object then opens every crafted file, which
  // also shows that a refused open leaves nothing behind for the next.
  archive->close();
  for (const Crafted& c : craftedArchives()) {
    SCOPED_TRACE(c.what);
    writeFile(path, c.bytes);
    EXPECT_FALSE(archive->open());
    EXPECT_EQ(archive->getRoot(), nullptr);
  }
  archive->release();
}

TEST_F(ResourceArchives, ExtractionCopiesTheTreeOut) {
  std::string path = build("extract.qrf", &FZlibEngine::kClassId, FResourceArchive::kRecurse);
  FNPath file(path.c_str(), FPath::kFile);
  auto* archive = new FResourceArchive(&file);
  ASSERT_TRUE(archive->open());
  std::string out = root + "out\\";
  CreateDirectoryA(out.c_str(), nullptr);
  FNPath destination(out.c_str(), FPath::kFolder);
  FPath sub("\\Sub\\", FPath::kFolder);
  sub.setName("Sub");
  sub.setFolder("\\");
  UProgressIndicator progress;
  ASSERT_TRUE(archive->extractFolder(&sub, &destination, &progress));
  EXPECT_EQ(readFile(out + "Sub\\Deep\\c.txt"), readFile(source + "Sub\\Deep\\c.txt"));
  EXPECT_EQ(readFile(out + "Sub\\b.bin"), readFile(source + "Sub\\b.bin"));
  // 3000 bytes of b.bin and 70000 of c.txt. The total is the unpacked size of the folder
  // extracted, so a.txt outside it does not count.
  EXPECT_EQ(progress.getMaximum(), 73000);
  archive->release();
}

TEST_F(ResourceArchives, TheVirtualFileSystemServesAFolderAndAnArchiveAlike) {
  std::string path = build("vfs.qrf", &FZlibEngine::kClassId, FResourceArchive::kRecurse);
  FNPath folder(source.c_str(), FPath::kFolder);
  FNPath file(path.c_str(), FPath::kFile);
  // The same checks run over the source folder and over the archive built from it, so both mounts
  // must answer in the same way.
  for (FNPath* mount : {&folder, &file}) {
    SCOPED_TRACE(mount->getName());
    auto* system = new FVFileSystem(mount, true);
    ASSERT_TRUE(system->isMounted());
    EXPECT_EQ(readEntry(*system, "\\Sub\\Deep\\c.txt"), readFile(source + "Sub\\Deep\\c.txt"));
    FPath sub("Sub", "\\", FPath::kFolder);
    FFileIterator* iterator = system->newIterator(&sub, 0);
    ASSERT_NE(iterator, nullptr);
    std::vector<std::string> names;
    while (FPath* entry = iterator->next()) {
      CmText full;
      entry->getFullPath(full);
      names.push_back(full.text());
    }
    iterator->release();
    // The two mounts may list in different orders. Sorting by byte value puts the capital D of
    // Deep before the b of b.bin.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "\\Sub\\Deep");
    EXPECT_EQ(names[1], "\\Sub\\b.bin");
    FPath created("\\made.txt", FPath::kFile);
    EXPECT_EQ(system->createFile(&created, FFileStream::kWrite, nullptr), nullptr) << "read-only";
    system->release();
  }
  // Mounted as a volume, the archive answers the native file system's volume paths.
  auto* archive = new FResourceArchive(&file);
  ASSERT_TRUE(archive->open());
  ASSERT_TRUE(archive->mountVolume());
  EXPECT_TRUE(FArchiveManager::instance().contains("VFS"));
  // The volume is named after the archive file without its extension, vfs.qrf becoming "vfs", and
  // upper and lower case are treated alike.
  EXPECT_EQ(readEntry(FNFileSystem::instance(), "qrf:\\\\vfs\\Sub\\b.bin"),
            readFile(source + "Sub\\b.bin"));
  EXPECT_TRUE(archive->unmountVolume());
  EXPECT_FALSE(FArchiveManager::instance().contains("VFS"));
  archive->release();

  // A file that does not exist leaves the object unmounted, but it still has to be released.
  FNPath none((root + "nothing.xyz").c_str(), FPath::kFile);
  auto* unmounted = new FVFileSystem(&none, false);
  EXPECT_FALSE(unmounted->isMounted());
  unmounted->release();
}

// Answers the folder browser with one folder and counts the questions.
class FolderAnswer : public FModalSeam {
 public:
  // Answers as if the user had picked the folder and confirmed.
  bool chooseFolder(bool, const char*, CmTextBase& path) override {
    ++asked;
    path.assign(answer.c_str());
    return true;
  }
  std::string answer;
  int asked = 0;
};

TEST_F(ResourceArchives, AFolderMountHoldsStreamPathsMapsChoicesAndNamesItsVolume) {
  FNPath folder(source.c_str(), FPath::kFolder);
  auto* system = new FVFileSystem(&folder, false);
  FPath file("\\Sub\\b.bin", FPath::kFile);
  FStream* stream = system->openFile(&file, FFileStream::kRead, nullptr);
  ASSERT_NE(stream, nullptr);
  FNPath* native = static_cast<FFileStream*>(stream)->getPath();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->getRefCount(), 2) << "the stream's and the mount's";
  // Keeps the path alive over the close so that its count can be read: 2 + 1 = 3 before, and 1
  // once the stream and the mount have let go.
  native->addRef();
  EXPECT_TRUE(system->closeStream(stream));
  EXPECT_EQ(native->getRefCount(), 1) << "both given back at the close";
  native->release();

  FolderAnswer seam;
  seam.answer = source + "Sub\\Deep";
  FModalSeam::install(&seam);
  FPath sub("Sub", "\\", FPath::kFolder);
  FPath* chosen = system->selectFolder("Pick", &sub);
  ASSERT_NE(chosen, nullptr);
  CmText full;
  chosen->getFullPath(full);
  // The choice was a native path and comes back relative to the mount. Comparing the beginning
  // leaves room for a trailing backslash.
  EXPECT_EQ(std::string(full.text()).rfind("\\Sub\\Deep", 0), 0u) << full.text();
  EXPECT_TRUE(chosen->isFolder());
  chosen->release();
  EXPECT_EQ(system->selectExistingFolder("Pick", &sub), nullptr);
  system->setWritable(false);
  EXPECT_EQ(system->selectFolder("Pick", &sub), nullptr);
  // The first selectFolder() is the one question asked; neither selectExistingFolder() nor the
  // call on the read-only mount reaches the seam.
  EXPECT_EQ(seam.asked, 1) << "a read-only mount asks nothing";
  // Cleared while seam still exists, since the global hook would otherwise point at a dead local
  // object.
  FModalSeam::install(nullptr);

  CmText volume, expected;
  EXPECT_EQ(system->getVolumeName(&sub, volume), FNFileSystem::instance().getVolumeName(&folder, expected));
  EXPECT_STREQ(volume.text(), expected.text());
  system->release();

  std::string path = build("volume.qrf", nullptr, FResourceArchive::kRecurse);
  FNPath archive(path.c_str(), FPath::kFile);
  auto* packed = new FVFileSystem(&archive, true);
  ASSERT_TRUE(packed->isMounted());
  // A failed call must clear old text, so that a caller ignoring the result does not show another
  // volume's name.
  volume.assign("stale");
  EXPECT_FALSE(packed->getVolumeName(&sub, volume));
  EXPECT_STREQ(volume.text(), "");
  packed->release();
}

TEST_F(ResourceArchives, FolderContentsCopyBetweenFileSystemsWithTheirSubFolders) {
  std::string copy = root + "copy\\";
  CreateDirectoryA(copy.c_str(), nullptr);
  FNPath from(source.c_str(), FPath::kFolder);
  FNPath to(copy.c_str(), FPath::kFolder);
  auto* sourceSystem = new FVFileSystem(&from, true);
  auto* targetSystem = new FVFileSystem(&to, false);
  // An empty name in the folder "\\" stands for the root of the mount itself.
  FPath top("", "\\", FPath::kFolder);
  UProgressIndicator progress;
  EXPECT_TRUE(copyFolderContents(*sourceSystem, &top, *targetSystem, &progress));
  EXPECT_FALSE(progress.isBusy()) << "begun and ended once";
  // Unlike building an archive, a folder copy carries the empty file over, and the empty folder
  // Hollow as well.
  for (const char* name : {"a.txt", "empty.txt", "Sub\\b.bin", "Sub\\Deep\\c.txt"})
    EXPECT_EQ(readFile(copy + name), readFile(source + name)) << name;
  EXPECT_NE(GetFileAttributesA((copy + "Hollow").c_str()), INVALID_FILE_ATTRIBUTES);
  // A read-only target stops at the first entry.
  targetSystem->setWritable(false);
  EXPECT_FALSE(copyFolderContents(*sourceSystem, &top, *targetSystem, nullptr));
  sourceSystem->release();
  targetSystem->release();
}

// "..", ".", drive, UNC and colon forms never leave a mount, read-only or writable, folder or
// archive, whatever the operation.
TEST_F(ResourceArchives, PathsThroughAMountStayInsideIt) {
  // Placed one level above the mounted source folder, exactly where "\\..\\secret.txt" would lead.
  // A path that got out would find a real file and fail the checks.
  writeFile(root + "secret.txt", textBytes(50, 's'));
  std::string path = build("inside.qrf", nullptr, FResourceArchive::kRecurse);
  FNPath folder(source.c_str(), FPath::kFolder);
  FNPath file(path.c_str(), FPath::kFile);
  const std::string drive = root.substr(0, 2);  // "C:" of the temporary folder
  const std::vector<std::string> outside = {
      "\\..\\secret.txt",      "\\Sub\\..\\..\\secret.txt", "\\.\\..\\secret.txt",
      "\\Sub\\Deep\\..\\..\\..\\secret.txt", drive + "\\" + root.substr(3) + "secret.txt",
      "\\\\?\\" + root + "secret.txt", "\\Sub\\a:b.txt", "/../secret.txt",
  };
  for (bool readOnly : {true, false}) {
    for (FNPath* mount : {&folder, &file}) {
      SCOPED_TRACE(std::string(mount->getName()) + (readOnly ? " read-only" : " writable"));
      auto* system = new FVFileSystem(mount, readOnly);
      ASSERT_TRUE(system->isMounted());
      for (const std::string& text : outside) {
        SCOPED_TRACE(text);
        FPath escaping(text.c_str(), FPath::kFile);
        EXPECT_FALSE(system->fileExists(&escaping));
        EXPECT_EQ(system->getFileSize(&escaping), 0);
        FStream* stream = system->openFile(&escaping, FFileStream::kRead, nullptr);
        EXPECT_EQ(stream, nullptr);
        // Reached only when the check above has failed; closing lets the remaining cases run
        // without an open stream.
        if (stream) system->closeStream(stream);
        EXPECT_EQ(system->toTarget(&escaping), nullptr);
      }
      system->release();
    }
  }
  // A writable folder mount creates, deletes, renames and moves nothing outside.
  auto* system = new FVFileSystem(&folder, false);
  // Kept for a comparison at the end, which shows that none of the operations changed the file.
  const std::vector<uint8_t> secret = readFile(root + "secret.txt");
  FPath made("\\..\\made.txt", FPath::kFile);
  FStream* created = system->createFile(&made, FFileStream::kWrite, nullptr);
  EXPECT_EQ(created, nullptr);
  if (created) system->closeStream(created);
  EXPECT_FALSE(exists(root + "made.txt"));
  FPath secretPath("\\..\\secret.txt", FPath::kFile);
  EXPECT_FALSE(system->deleteFile(&secretPath));
  FPath madeFolder("\\..\\Made", FPath::kFolder);
  EXPECT_FALSE(system->createFolder(&madeFolder));
  EXPECT_FALSE(exists(root + "Made"));
  FPath a("\\a.txt", FPath::kFile);
  // A rename takes a bare name. A relative or absolute path in its place would turn the rename
  // into a move out of the folder.
  EXPECT_FALSE(system->renameFile(&a, "..\\moved.txt"));
  EXPECT_FALSE(system->renameFile(&a, (root + "moved.txt").c_str()));
  EXPECT_FALSE(exists(root + "moved.txt"));
  FPath movedOut("\\..\\moved.txt", FPath::kFile);
  EXPECT_FALSE(system->moveFile(&a, &movedOut, false));
  EXPECT_TRUE(exists(source + "a.txt"));
  FPath up("\\..\\", FPath::kFolder);
  // Name and folder are set one by one, so the name is ".." whatever the constructor made of the
  // text.
  up.setName("..");
  up.setFolder("\\");
  EXPECT_EQ(system->newIterator(&up, 0), nullptr);
  EXPECT_FALSE(system->deleteFolder(&up, true));
  EXPECT_EQ(readFile(root + "secret.txt"), secret);
  // Inside, the same operations work.
  FPath inside("\\Sub\\made.txt", FPath::kFile);
  FStream* fine = system->createFile(&inside, FFileStream::kWrite, nullptr);
  ASSERT_NE(fine, nullptr);
  EXPECT_TRUE(system->closeStream(fine));
  EXPECT_TRUE(system->renameFile(&inside, "renamed.txt"));
  EXPECT_TRUE(exists(source + "Sub\\renamed.txt"));
  system->release();
  // An archive's persistent cache maps paths to files too: they stay inside the cache.
  auto* archive = new FResourceArchive(&file);
  // Set before the open, so that the persistent cache is in force for the lookup below.
  archive->setArchiveFlags(FFileArchive::kPersistentCache);
  ASSERT_TRUE(archive->open());
  FPath cached("\\..\\..\\..\\secret.txt", FPath::kFile);
  EXPECT_EQ(archive->openFile(&cached, FFileStream::kRead, nullptr), nullptr);
  archive->release();
}

// The bytes of one entry of an archive file, changed: count bytes from the middle.
void damageEntry(const std::string& path, const char* entry, size_t count) {
  std::vector<uint8_t> bytes = readFile(path);
  Parsed parsed = parse(bytes);
  const Record& record = parsed.files[entry];
  // An entry name that is not in the archive gives a size of 0 and stops here. The assertion
  // leaves this helper alone and not the calling test.
  ASSERT_GT(size_t(record.size), count);
  // Centres the damage. For 64 bytes in an entry of 1000 it covers 468 to 531 from the entry's
  // start, so the head of the compressed data still lets the stream open.
  const size_t at = size_t(record.offset) + size_t(record.size) / 2 - count / 2;
  // XOR with a value other than zero changes each byte, whatever it was; writing a constant might
  // leave some as they were.
  for (size_t i = 0; i < count; ++i) bytes[at + i] ^= 0xA5;
  writeFile(path, bytes);
}

// A compressed entry with damaged bytes is read, extracted, copied and saved as a failure; an
// existing file the copy would have replaced stays whole.
TEST_F(ResourceArchives, ADamagedEntryIsReportedAsAFailure) {
  std::string path = build("damaged.qrf", &FZlibEngine::kClassId, FResourceArchive::kRecurse);
  // Inflating is what notices the damage, so the entry must really be compressed.
  ASSERT_EQ(parse(readFile(path)).files["Sub\\Deep\\c.txt"].flags, 6) << "compressed";
  damageEntry(path, "Sub\\Deep\\c.txt", 64);
  const std::vector<uint8_t> archived = readFile(path);
  FNPath file(path.c_str(), FPath::kFile);
  auto* archive = new FResourceArchive(&file);
  ASSERT_TRUE(archive->open()) << "the directory is whole";

  FPath entry("\\Sub\\Deep\\c.txt", FPath::kFile);
  FStream* stream = archive->openFile(&entry, FFileStream::kRead, nullptr);
  ASSERT_NE(stream, nullptr);
  uint8_t block[4096];
  int64_t got = 0;
  // The loop ends on 0 or on a negative result; the check after it separates a clean end from the
  // failure expected here.
  while ((got = stream->read(block, sizeof block)) > 0) {
  }
  EXPECT_EQ(got, -1);
  archive->closeStream(stream);

  std::string out = root + "damaged_out\\";
  CreateDirectoryA(out.c_str(), nullptr);
  FNPath destination(out.c_str(), FPath::kFolder);
  EXPECT_FALSE(archive->extractFile(&entry, &destination, nullptr));
  EXPECT_FALSE(exists(out + "c.txt")) << "no partial file";
  const std::vector<uint8_t> old = textBytes(321, 'o');
  // The second attempt has a file to replace. Bytes go to a temporary "~c.txt.tmp" first, so a
  // failure part of the way leaves the old file alone.
  writeFile(out + "c.txt", old);
  EXPECT_FALSE(archive->extractFile(&entry, &destination, nullptr));
  EXPECT_EQ(readFile(out + "c.txt"), old) << "the file it would have replaced is whole";
  EXPECT_FALSE(exists(out + "~c.txt.tmp"));
  FPath deep("Deep", "\\Sub\\", FPath::kFolder);
  EXPECT_FALSE(archive->extractFolder(&deep, &destination, nullptr));

  EXPECT_FALSE(archive->save(0, nullptr, nullptr)) << "a damaged entry is not carried over";
  // The failed save must leave the archive file byte for byte as it was, damage included.
  EXPECT_EQ(readFile(path), archived);
  archive->release();
}

// An entry of 0 bytes opens as an empty stream, extracts and copies as an empty file, and an
// archive holding one saves.
TEST_F(ResourceArchives, AnEmptyEntryOpensAndCopiesAsAnEmptyFile) {
  RawArchive raw;
  int32_t data = raw.addData(textBytes(100, 'q'));
  std::string path = root + "empty.qrf";
  // Made by hand, because build() leaves empty files out. Both records may give the same offset
  // since the first covers no bytes.
  writeFile(path, raw.finish({{2, data, 0, "none.txt"}, {2, data, 100, "ok.txt"}}));
  FNPath file(path.c_str(), FPath::kFile);
  auto* archive = new FResourceArchive(&file);
  ASSERT_TRUE(archive->open());
  FPath none("\\none.txt", FPath::kFile);
  FStream* stream = archive->openFile(&none, FFileStream::kRead, nullptr);
  ASSERT_NE(stream, nullptr);
  uint8_t byte = 0;
  // 0 means the end of the data; an error would be -1.
  EXPECT_EQ(stream->read(&byte, 1), 0);
  archive->closeStream(stream);

  std::string out = root + "empty_out\\";
  CreateDirectoryA(out.c_str(), nullptr);
  FNPath destination(out.c_str(), FPath::kFolder);
  EXPECT_TRUE(archive->extractFile(&none, &destination, nullptr));
  EXPECT_TRUE(exists(out + "none.txt"));
  EXPECT_TRUE(readFile(out + "none.txt").empty());
  auto* mount = new FVFileSystem(&file, true);
  FNPath copied((out + "copied.txt").c_str(), FPath::kFile);
  FPath* result = copyBetweenFileSystems(*mount, &none, FNFileSystem::instance(), &copied,
                                         nullptr, false, nullptr);
  // Success returns the very path object passed as the destination, so pointers are compared.
  EXPECT_EQ(result, &copied);
  EXPECT_TRUE(exists(out + "copied.txt"));
  // The mount works on the same archive file, so it is given up before the save replaces that
  // file.
  mount->release();

  EXPECT_TRUE(archive->save(0, nullptr, nullptr));
  EXPECT_EQ(readEntry(*archive, "\\ok.txt"), textBytes(100, 'q'));
  EXPECT_TRUE(archive->fileExists(&none));
  archive->release();
}

// The new archive is put in place of the old file in one step: when that step fails, the old
// file is there, whole, and the archive reopens on it.
TEST_F(ResourceArchives, ASaveWhoseReplaceFailsKeepsTheOldArchive) {
  std::string path = build("replace.qrf", &FZlibEngine::kClassId, FResourceArchive::kRecurse);
  const std::vector<uint8_t> before = readFile(path);
  FNPath file(path.c_str(), FPath::kFile);
  auto* archive = new FResourceArchive(&file);
  ASSERT_TRUE(archive->open());
  FPath b("\\Sub\\b.bin", FPath::kFile);
  // Gives the save a real change, so that the old and the new archive would differ.
  ASSERT_TRUE(archive->deleteFile(&b));
  {
    // Makes replacements fail while it is in scope; after the block they work again.
    test_files::FailingReplace failing;
    EXPECT_FALSE(archive->save(0, nullptr, nullptr));
    EXPECT_EQ(failing.calls(), 1);
    EXPECT_EQ(failing.lastTarget(), path);
  }
  EXPECT_EQ(readFile(path), before);
  EXPECT_FALSE(exists(root + "~replace.qrf.tmp"));
  ASSERT_TRUE(archive->isOpen()) << "reopened on the old file";
  // The deletion was known only to the open archive. Reopening reads the old directory, so the
  // entry is back.
  EXPECT_EQ(readEntry(*archive, "\\Sub\\b.bin"), readFile(source + "Sub\\b.bin"));
  // An explicit destination that exists is replaced the same way.
  std::string other = root + "other.qrf";
  writeFile(other, textBytes(10, 'x'));
  FNPath destination(other.c_str(), FPath::kFile);
  {
    test_files::FailingReplace failing;
    EXPECT_FALSE(archive->save(0, &destination, nullptr));
  }
  EXPECT_EQ(readFile(other), textBytes(10, 'x'));
  // The same call without the forced failure succeeds, so the refusal above came from the
  // replacement alone.
  EXPECT_TRUE(archive->save(0, &destination, nullptr));
  EXPECT_EQ(parse(readFile(other)).magic, "QRF2");
  archive->release();
}

// Extraction and folder copies over existing files write beside them and replace them in one
// step: a failed replace leaves the old files whole.
TEST_F(ResourceArchives, AnOverwritingCopyKeepsTheOldFileWhenTheReplaceFails) {
  std::string path = build("over.qrf", &FZlibEngine::kClassId, FResourceArchive::kRecurse);
  FNPath file(path.c_str(), FPath::kFile);
  auto* archive = new FResourceArchive(&file);
  ASSERT_TRUE(archive->open());
  std::string out = root + "over_out\\";
  CreateDirectoryA(out.c_str(), nullptr);
  const std::vector<uint8_t> old = textBytes(77, 'z');
  writeFile(out + "a.txt", old);
  FNPath destination(out.c_str(), FPath::kFolder);
  FPath a("\\a.txt", FPath::kFile);
  {
    test_files::FailingReplace failing;
    EXPECT_FALSE(archive->extractFile(&a, &destination, nullptr));
    EXPECT_EQ(failing.calls(), 1);
  }
  EXPECT_EQ(readFile(out + "a.txt"), old);
  EXPECT_FALSE(exists(out + "~a.txt.tmp"));
  // Repeats the extraction with replacement working again. It also shows that the failed attempt
  // left nothing in its way.
  EXPECT_TRUE(archive->extractFile(&a, &destination, nullptr));
  EXPECT_EQ(readFile(out + "a.txt"), readFile(source + "a.txt"));
  archive->release();

  FNPath from(source.c_str(), FPath::kFolder);
  FNPath to(out.c_str(), FPath::kFolder);
  // Puts the old content back, since the extraction above has replaced it by now.
  writeFile(out + "a.txt", old);
  auto* sourceSystem = new FVFileSystem(&from, true);
  auto* targetSystem = new FVFileSystem(&to, false);
  FPath top("", "\\", FPath::kFolder);
  {
    test_files::FailingReplace failing;
    // A failed replacement of one file makes the whole folder copy report failure.
    EXPECT_FALSE(copyFolderContents(*sourceSystem, &top, *targetSystem, nullptr));
  }
  EXPECT_EQ(readFile(out + "a.txt"), old);
  EXPECT_FALSE(exists(out + "~a.txt.tmp"));
  EXPECT_TRUE(copyFolderContents(*sourceSystem, &top, *targetSystem, nullptr));
  EXPECT_EQ(readFile(out + "a.txt"), readFile(source + "a.txt"));
  sourceSystem->release();
  targetSystem->release();
}

TEST(ArchiveProgress, LargeTotalsScaleByPowersOfTenAndNestedCopiesCountFromZero) {
  UProgressIndicator progress;
  volatile uint8_t cancel = 0;
  // 3,000,000,000 does not fit an int32_t, whose largest value is 2,147,483,647. One division by
  // 10 gives 300,000,000, which does.
  beginByteProgress(&progress, 3000000000ll, &cancel);
  EXPECT_EQ(progress.getDivisor(), 10);
  EXPECT_EQ(progress.getMaximum(), 300000000);
  EXPECT_TRUE(progress.isBusy());
  progress.setValue(500);
  // Takes the outer value at this moment, 500, as its base: the nested 20 shows as 520 outside and
  // stays 20 inside.
  OffsetProgress nested(&progress);
  nested.setValue(20);
  EXPECT_EQ(progress.getValue(), 520);
  EXPECT_EQ(nested.getValue(), 20);
  // A nested copy that sets its own maximum must not shrink the range of the whole operation.
  nested.setMaximum(1);
  EXPECT_EQ(progress.getMaximum(), 300000000);
  // The indicator holds the address of the flag, so a change made after the start is seen, even
  // through the nested object.
  cancel = 1;
  EXPECT_TRUE(nested.isAborted());
}

}  // namespace resource_archive_test
