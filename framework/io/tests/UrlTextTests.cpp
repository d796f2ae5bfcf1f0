// URL texts: parsing, the path a URL mirrors, percent coding and the stored forms.
#include <gtest/gtest.h>

#include <string>

#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Registration.h"
#include "framework/io/Url.h"

namespace url_text_tests {

// Registration runs once for the suite, before its first test, not once per test.
class UrlText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerFrameworkIo(); }
};

TEST_F(UrlText, ParseTable) {
  struct Row {
    const char* text;
    const char* protocol;
    const char* host;
    int32_t port;
    const char* file;
    const char* user;
    const char* password;
  };
  // Without a usable port the protocol decides: http gives 80, https 443, stmp 6991, file 0. 99999
  // does not fit a 16-bit port, so that row falls back to 80. A user without a password is dropped
  // along with its '@', and "h:99" is read as host and port, not as a protocol.
  const Row rows[] = {
      {"p://u:w@h:81/a/b.txt", "p", "h", 81, "a/b.txt", "u", "w"},
      {"  http://example.org/x?y=1  ", "http", "example.org", 80, "x?y=1", "", ""},
      {"https://h", "https", "h", 443, "", "", ""},
      {"file:///C:/a%20b.txt", "file", "", 0, "C:/a%20b.txt", "", ""},
      {"stmp://10.0.0.1", "stmp", "10.0.0.1", 6991, "", "", ""},
      {"http://nouser@h:8080/", "http", "h", 8080, "", "", ""},
      {"h:99", "", "h", 99, "", "", ""},
      {"http://h:99999/", "http", "h", 80, "", "", ""},
      {"", "", "", 0, "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    FUrl url(row.text);
    EXPECT_STREQ(url.getProtocol(), row.protocol);
    EXPECT_STREQ(url.getHost(), row.host);
    EXPECT_EQ(url.getPort(), row.port);
    EXPECT_STREQ(url.getFile(), row.file);
    EXPECT_STREQ(url.getUser(), row.user);
    EXPECT_STREQ(url.getPassword(), row.password);
  }
}

TEST_F(UrlText, ThePathMirrorsTheUrl) {
  FUrl url("p://u:w@h:81/a/b.txt");
  // The mirrored path carries host and port but neither user nor password.
  EXPECT_STREQ(url.folderText(), "p://h:81/a");
  EXPECT_STREQ(url.getName(), "b.txt");
  EXPECT_TRUE(url.isFile());
  CmText text;
  EXPECT_TRUE(url.toString(text));
  EXPECT_STREQ(text.text(), "p://h:81/a/b.txt");
  url.ascend();
  // Going up leaves no closing slash, while descending into a folder adds one: "a/b.txt", then
  // "a", then "a/c/".
  EXPECT_STREQ(url.getFile(), "a");
  url.descend("c", FPath::kFolder);
  EXPECT_STREQ(url.getFile(), "a/c/");
  EXPECT_TRUE(url.isFolder());
  EXPECT_STREQ(url.getName(), "c");
  url.ascend();
  // Two steps, from "a/c/" to "a" and from there to the root.
  url.ascend();
  EXPECT_TRUE(url.isRoot());

  FUrl bare("http://host");
  bare.getFullPath(text);
  EXPECT_STREQ(text.text(), "http://host:80/") << "a host and no file ends with /";
  // The default port is filled in while parsing, so a URL that spells out 80 equals one that
  // leaves it out.
  FUrl same("http://host:80");
  EXPECT_TRUE(bare.isEqual(&same));
  FUrl other("http://host:81");
  EXPECT_FALSE(bare.isEqual(&other));
}

TEST_F(UrlText, PercentCodingTable) {
  struct Row {
    std::string plain;
    const char* encoded;
  };
  // Each coded byte becomes '%' and two lower-case hex digits; the third row holds characters that
  // pass unchanged.
  const Row rows[] = {
      {"a b", "a%20b"},
      {"\n", "%0a"},
      {"AZaz09-./&+=?_~", "AZaz09-./&+=?_~"},
      {"%#:@\xff", "%25%23%3a%40%ff"},
  };
  for (const Row& row : rows) {
    CmText text(row.plain.c_str());
    encodeUrlText(text);
    EXPECT_STREQ(text.text(), row.encoded);
    decodeUrlText(text);
    EXPECT_STREQ(text.text(), row.plain.c_str());
  }
  struct Decode {
    const char* in;
    const char* out;
  };
  // Decoding is a single pass, so "%2541" gives "%41" and not "A". Incomplete or non-hex codes
  // stay as they are, and so does "%00", whose zero byte would end the text early.
  const Decode decodes[] = {
      {"%4a", "J"}, {"%4A", "J"}, {"%2541", "%41"}, {"ab%", "ab%"}, {"ab%4", "ab%4"},
      {"%zz", "%zz"}, {"%00x", "%00x"}, {"", ""},
  };
  for (const Decode& row : decodes) {
    CmText text(row.in);
    decodeUrlText(text);
    EXPECT_STREQ(text.text(), row.out) << row.in;
  }
}

TEST_F(UrlText, StoredFormsNeverHoldThePassword) {
  FUrl url("http", "h", 8080, "a/b", "user", "secret");
  FAttributes attributes;
  ASSERT_TRUE(url.storeState(attributes));
  CmText text;
  EXPECT_FALSE(attributes.getString("Password", text));
  FUrl restored;
  ASSERT_TRUE(restored.restoreState(attributes));
  EXPECT_STREQ(restored.getHost(), "h");
  EXPECT_EQ(restored.getPort(), 8080);
  EXPECT_STREQ(restored.getFile(), "a/b");
  EXPECT_STREQ(restored.getUser(), "user");
  EXPECT_STREQ(restored.getPassword(), "");

  FMemoryStream stream;
  {
    // The writing archive is destroyed at the end of this block, before the stream is rewound and
    // read.
    FBinaryArchive archive(&stream, true);
    ASSERT_TRUE(archive.writeObject(&url));
  }
  stream.rewind();
  FBinaryArchive reader(&stream, false);
  // The object read back belongs to the caller, hence the release at the end.
  auto* read = static_cast<FUrl*>(reader.readObject("FUrl"));
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->getUser(), "user");
  EXPECT_STREQ(read->getPassword(), "");
  EXPECT_STREQ(read->getFile(), "a/b");
  read->release();
}

}  // namespace url_text_tests
