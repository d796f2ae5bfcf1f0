/*
 * Checks how file types normalise their texts, compare with each other, are found by name or by
 * content, and travel through attributes and streams. The lookup tests share one program-wide
 * registry, which a helper fills once in a fixed order. The registered types are function-local
 * statics, so their addresses stay valid for the registry and lookups can be checked by comparing
 * pointers.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "framework/io/Attributes.h"
#include "framework/io/FileType.h"
#include "framework/io/MemoryStream.h"

namespace file_type_test {

// Registered once for the whole test program (the lists only grow).
const FFileType& textType() {
  static FFileType type("Text", "TEXT", "TXT", "txt", "text/plain", "text/x-plain");
  return type;
}
const FFileType& firstXml() {
  // Shares the extension "xml" with the next type on purpose; the differing MIME types still tell
  // the two apart.
  static FFileType type("XML one", nullptr, "xml", "xml", "text/xml");
  return type;
}
const FFileType& secondXml() {
  static FFileType type("XML two", nullptr, "xml", nullptr, "application/xml");
  return type;
}
const FFileType& archiveType() {
  static FFileType type("Resource Archive", "QRFF", "pak", "pak");
  return type;
}

const FFileType* detectArchive(const uint8_t* bytes, int32_t count) {
  // The count is tested first, so the comparison never reads past the bytes given. It asks for 4
  // although 3 are compared, and null means that this detector doesn't know the content.
  return count >= 4 && std::memcmp(bytes, "QRF", 3) == 0 ? &archiveType() : nullptr;
}
const FFileType* detectXml(const uint8_t* bytes, int32_t count) {
  return count >= 5 && std::memcmp(bytes, "<?xml", 5) == 0 ? &firstXml() : nullptr;
}

void registerOnce() {
  // The initialiser of a local static runs once, so each lookup test can call this without adding
  // the types twice. firstXml goes in before secondXml, which decides who gets "xml".
  static bool done = [] {
    registerFileType(&textType());
    registerFileType(&firstXml());
    registerFileType(&secondXml());
    registerFileType(&archiveType());
    registerFileTypeDetector(&detectArchive);
    registerFileTypeDetector(&detectXml);
    return true;
  }();
  (void)done;
}

TEST(FileType, ConstructorLowerCasesTypeTextsAndPacksTheMacCode) {
  FFileType type("Mixed Case", "ABCD", "TxT", "TXT", "Text/Plain", "ALT/Name");
  // The first character lands in the highest byte, so "ABCD" is 0x41424344. A shorter code is
  // filled up with spaces (0x20), as "AB" shows below.
  EXPECT_EQ(type.getMacType(), int32_t(0x41424344));
  EXPECT_STREQ(type.getDosType().text(), "txt");
  EXPECT_STREQ(type.getUnixType().text(), "txt");
  EXPECT_STREQ(type.getMimeType().text(), "text/plain");
  EXPECT_STREQ(type.getAlternativeName().text(), "alt/name");
  EXPECT_STREQ(type.getDescription().text(), "Mixed Case");
  FFileType padded(nullptr, "AB", nullptr, nullptr);
  EXPECT_EQ(padded.getMacType(), int32_t(0x41422020));
  // The setter has to lower the case as the constructor does, or later comparisons would miss.
  type.setDosType("HTM");
  EXPECT_STREQ(type.getDosType().text(), "htm");
  FFileType copy(type);
  EXPECT_STREQ(copy.getDosType().text(), "htm");
  copy.clear();
  EXPECT_FALSE(copy.isValid());
}

TEST(FileType, ValidityAndSimilarity) {
  struct Case {
    FFileType a, b;
    bool similar;
  };
  // A shared MIME type is enough even when extensions differ, and an alternative name matches the
  // other side's main name in both directions. An equal description and Mac code are not enough,
  // and a Unix type is not compared with a DOS type. "sh" matches "SH" because the constructor
  // lowers both.
  const Case cases[] = {
      {FFileType(nullptr, nullptr, "a", nullptr, "m/x"), FFileType(nullptr, nullptr, "b", nullptr, "m/x"), true},
      {FFileType("Only", "ABCD", nullptr, nullptr), FFileType("Only", "ABCD", nullptr, nullptr), false},
      {FFileType(nullptr, nullptr, nullptr, nullptr, "m/x"), FFileType(nullptr, nullptr, nullptr, nullptr, "m/y", "m/x"), true},
      {FFileType(nullptr, nullptr, nullptr, nullptr, "m/y", "m/x"), FFileType(nullptr, nullptr, nullptr, nullptr, "m/x"), true},
      {FFileType(nullptr, nullptr, nullptr, "sh"), FFileType(nullptr, nullptr, "sh", nullptr), false},
      {FFileType(nullptr, nullptr, nullptr, "sh"), FFileType(nullptr, nullptr, nullptr, "SH"), true},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].a.isSimilar(cases[i].b), cases[i].similar);
    EXPECT_EQ(cases[i].a.isEqual(&cases[i].b), cases[i].similar);
  }
  // A description or an alternative name alone doesn't make a type valid, while a Mac code does.
  EXPECT_FALSE(FFileType("Description only", nullptr, nullptr, nullptr).isValid());
  EXPECT_TRUE(FFileType(0x54455854).isValid());
  EXPECT_FALSE(FFileType(nullptr, nullptr, nullptr, nullptr, nullptr, "alt").isValid());
}

TEST(FileType, FoundByExtensionInRegistrationOrder) {
  registerOnce();
  struct Case {
    const char* extension;
    const FFileType* type;
  };
  // The lookup also takes MIME types and alternative names, and ignores case. Where two types
  // share "xml" the one registered first wins; an empty or null text finds nothing.
  const Case cases[] = {{"txt", &textType()},       {"TXT", &textType()},
                        {"text/x-plain", &textType()}, {"xml", &firstXml()},
                        {"application/xml", &secondXml()}, {"PAK", &archiveType()},
                        {"doc", nullptr},           {"", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    EXPECT_EQ(findFileTypeByExtension(c.extension), c.type);
  }
  EXPECT_EQ(findFileTypeByExtension(nullptr), nullptr);
}

TEST(FileType, FoundByContent) {
  registerOnce();
  struct Case {
    const char* bytes;
    const FFileType* type;
  };
  const Case cases[] = {{"QRF3....", &archiveType()}, {"<?xml version", &firstXml()},
                        {"plain words", nullptr}, {"", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    FMemoryStream stream;
    stream.write(c.bytes, int64_t(std::strlen(c.bytes)));
    // Writing leaves the position at the end, so the stream goes back to the start for the
    // detectors to see the first bytes.
    stream.rewind();
    EXPECT_EQ(detectFileTypeByContent(stream), c.type);
  }
}

TEST(FileType, AttributeFormKeepsFieldsWhoseKeysAreMissing) {
  FFileType type("Preset", "PRST", "pxml", "pxml", "application/x-preset");
  FAttributes attributes;
  ASSERT_TRUE(type.storeState(attributes));
  EXPECT_EQ(attributes.getInt64("MacType"), int64_t(0x50525354));
  EXPECT_STREQ(attributes.getStringPointer("Name"), "Preset");
  // The MIME type is set on this type but is not stored under this key, so restoring has nothing
  // to put in its place.
  EXPECT_FALSE(attributes.contains("MimeType"));
  // "old" is replaced because its key is present, while "keep/me" survives because its key is
  // missing.
  FFileType back(nullptr, nullptr, "old", nullptr, "keep/me");
  ASSERT_TRUE(back.restoreState(attributes));
  EXPECT_STREQ(back.getDosType().text(), "pxml");
  EXPECT_STREQ(back.getMimeType().text(), "keep/me");
  FFileType empty;
  FAttributes none;
  // Storing an empty type succeeds and writes no keys at all.
  EXPECT_TRUE(empty.storeState(none));
  EXPECT_EQ(none.getCount(), 0);
}

TEST(FileType, StreamsCarryAFileType) {
  FMemoryStream stream;
  EXPECT_FALSE(stream.getFileType().isValid());
  stream.setFileType(FFileType(nullptr, nullptr, "bin", nullptr));
  // The copied stream must bring its file type along with it.
  FMemoryStream copy(stream);
  EXPECT_STREQ(copy.getFileType().getDosType().text(), "bin");
}

}  // namespace file_type_test
