// The settings-file contents read from memory: the XML document and the binary form, whole,
// under another root, damaged and cut short, and binary forms naming classes the reader does
// not allow.
#include <gtest/gtest.h>

#include <string>

#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/FileType.h"
#include "framework/io/Registration.h"
#include "framework/io/SettingsFormat.h"
#include "SettingsFixtures.h"

namespace settings_format_tests {

using settings_fixtures::Bytes;
using settings_fixtures::kRoot;
using settings_fixtures::Settings;

// A memory stream over the bytes; the caller releases it.
FMemoryStream* streamOf(const Bytes& bytes) {
  auto* stream = new FMemoryStream;
  if (!bytes.empty()) stream->write(bytes.data(), int64_t(bytes.size()));
  // Writing leaves the position at the end; without the rewind a read would start behind the data.
  stream->rewind();
  return stream;
}

// Each test starts from the sample state saved in both forms. The read helpers put the bytes into
// a fresh stream each time, so a test can damage its copy without touching another read.
class SettingsFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkIo();
    // The sample differs from the defaults in each of its four values, so a load that did nothing
    // fails expectSaved and one that took just a part fails atDefaults.
    settings_fixtures::fillSample(saved);
    xml = settings_fixtures::xmlOf(saved);
    binary = settings_fixtures::binaryOf(saved);
    // The fixtures return no bytes when a save is refused; stopping here keeps the damage cases
    // from passing on an empty input.
    ASSERT_FALSE(xml.empty());
    ASSERT_FALSE(binary.empty());
  }
  bool readXml(const Bytes& bytes, Settings& into, const char* root = kRoot) {
    FMemoryStream* stream = streamOf(bytes);
    bool ok = readSettingsObject(stream, root, &into);
    stream->release();
    return ok;
  }
  // A null list means the reader's own choice of classes, which the last test shows to leave out
  // FFileType.
  bool readBinary(const Bytes& bytes, CmObject& into, const char* const* allowed = nullptr) {
    FMemoryStream* stream = streamOf(bytes);
    bool ok = readBinarySettings(stream, &into, allowed);
    stream->release();
    return ok;
  }
  static void expectSaved(const Settings& loaded) {
    EXPECT_EQ(loaded.width, 640);
    // 1 << 40 does not fit in 32 bits, so a level cut to an int32 would show here; the title holds
    // characters that XML has to escape.
    EXPECT_EQ(loaded.level, int64_t(1) << 40);
    EXPECT_EQ(loaded.title, "A & B <C>");
    EXPECT_EQ(loaded.x, 12);
  }
  Settings saved;
  Bytes xml, binary;
};

TEST_F(SettingsFormat, WholeDocumentsReadBackInBothForms) {
  Settings fromXml, fromBinary;
  EXPECT_TRUE(readXml(xml, fromXml));
  expectSaved(fromXml);
  EXPECT_TRUE(readBinary(binary, fromBinary));
  expectSaved(fromBinary);

  FMemoryStream* stream = streamOf(xml);
  FAttributes set;
  EXPECT_TRUE(readSettingsAttributes(stream, kRoot, set));
  stream->release();
  int32_t width = 0;
  EXPECT_TRUE(set.getInt32("Width", width));
  EXPECT_EQ(width, 640);
}

TEST_F(SettingsFormat, NoStreamOrNoObjectReadsNothing) {
  Settings loaded;
  FAttributes set;
  EXPECT_FALSE(readSettingsObject(nullptr, kRoot, &loaded));
  EXPECT_FALSE(readSettingsAttributes(nullptr, kRoot, set));
  EXPECT_FALSE(readBinarySettings(nullptr, &loaded, nullptr));
  FMemoryStream* stream = streamOf(xml);
  // The stream holds a valid document, so the missing object is the one reason left to refuse.
  EXPECT_FALSE(readSettingsObject(stream, kRoot, nullptr));
  EXPECT_FALSE(readBinarySettings(stream, nullptr, nullptr));
  stream->release();
  EXPECT_TRUE(loaded.atDefaults());
}

// Every damaged document is refused and leaves the object as it was.
TEST_F(SettingsFormat, DamagedDocumentsAreRefusedAndChangeNothing) {
  const std::string text(xml.begin(), xml.end());
  auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  std::string noWindow = text;
  // The new name has the same length and the document stays well formed. The parser accepts it,
  // and the refusal comes from Settings::restoreState, which finds no "Window" and returns before
  // it assigns a value.
  noWindow.replace(noWindow.find("Window"), 6, "Wisdom");
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"not XML", bytes("plain text, no element")},
      {"cut after the first element", Bytes(xml.begin(), xml.begin() + xml.size() / 3)},
      {"cut inside the last member", Bytes(xml.begin(), xml.end() - 30)},
      {"a member missing", bytes(noWindow)},
      {"unclosed root", bytes("<Settings><attr name=\"Width\" type=\"int\" value=\"1\"/>")},
      {"binary bytes", binary},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each case, so that values taken by one damaged document cannot be mistaken
    // for those of the next.
    Settings loaded;
    EXPECT_FALSE(readXml(c.bytes, loaded));
    EXPECT_TRUE(loaded.atDefaults());
  }
  Settings other;
  EXPECT_FALSE(readXml(xml, other, "Other")) << "another root";
  EXPECT_TRUE(other.atDefaults());
  FMemoryStream* stream = streamOf(xml);
  FAttributes set;
  EXPECT_FALSE(readSettingsAttributes(stream, "Other", set));
  stream->release();
}

TEST_F(SettingsFormat, CutBinaryFormsAreRefusedAndChangeNothing) {
  // Settings writes 4 bytes of width, 8 of level, the title and 4 bytes of x. So 3 cuts inside the
  // width, 4 and 12 end exactly between two values, and size - 1 loses the last byte of x.
  for (size_t size : {size_t(0), size_t(3), size_t(4), size_t(12), binary.size() - 1}) {
    SCOPED_TRACE(size);
    Settings loaded;
    EXPECT_FALSE(readBinary(Bytes(binary.begin(), binary.begin() + size), loaded));
    EXPECT_TRUE(loaded.atDefaults());
  }
}

// A class that is not attribute data.
CmObject* makeFileType() { return new FFileType("Test File", "TEST", "tst", "tst"); }

TEST_F(SettingsFormat, BinaryFormsMakeOnlyTheClassesTheReaderAllows) {
  settings_fixtures::ObjectHolder holder(&makeFileType);
  const Bytes bytes = settings_fixtures::binaryOf(holder);
  ASSERT_FALSE(bytes.empty());
  settings_fixtures::ObjectHolder plain(&makeFileType);
  // A class that is not allowed does not fail the read: readObject gives null, the archive's
  // status stays 0 and the holder reports success with made still false.
  EXPECT_TRUE(readBinary(bytes, plain));
  EXPECT_FALSE(plain.made);
  // The null entry ends the list, which is passed without a count.
  static const char* const kPaths[] = {"FFileType", nullptr};
  settings_fixtures::ObjectHolder allowed(&makeFileType);
  EXPECT_TRUE(readBinary(bytes, allowed, kPaths));
  EXPECT_TRUE(allowed.made);
}

}  // namespace settings_format_tests
