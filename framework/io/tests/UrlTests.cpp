#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "TestArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Stream.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/Converter.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Registration.h"
#include "framework/io/Url.h"

namespace url_tests {

TEST(FUrl, ParseTable) {
  struct Row {
    const char* text;
    const char* protocol;
    const char* host;
    int32_t port;
    const char* file;
    const char* user;
    const char* password;
  };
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

TEST(FUrl, ThePathMirrorsTheUrl) {
  FUrl url("p://u:w@h:81/a/b.txt");
  EXPECT_STREQ(url.folderText(), "p://h:81/a");
  EXPECT_STREQ(url.getName(), "b.txt");
  EXPECT_TRUE(url.isFile());
  CmText text;
  EXPECT_TRUE(url.toString(text));
  EXPECT_STREQ(text.text(), "p://h:81/a/b.txt");
  url.ascend();
  EXPECT_STREQ(url.getFile(), "a");
  url.descend("c", FPath::kFolder);
  EXPECT_STREQ(url.getFile(), "a/c/");
  EXPECT_TRUE(url.isFolder());
  EXPECT_STREQ(url.getName(), "c");
  url.ascend();
  url.ascend();
  EXPECT_TRUE(url.isRoot());

  FUrl bare("http://host");
  bare.getFullPath(text);
  EXPECT_STREQ(text.text(), "http://host:80/") << "a host and no file ends with /";
  FUrl same("http://host:80");
  EXPECT_TRUE(bare.isEqual(&same));
  FUrl other("http://host:81");
  EXPECT_FALSE(bare.isEqual(&other));
}

TEST(UrlText, PercentCodingTable) {
  struct Row {
    std::string plain;
    const char* encoded;
  };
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

TEST(FUrl, StoredFormsNeverHoldThePassword) {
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
    FBinaryArchive archive(&stream, true);
    ASSERT_TRUE(archive.writeObject(&url));
  }
  stream.rewind();
  FBinaryArchive reader(&stream, false);
  auto* read = static_cast<FUrl*>(reader.readObject("FUrl"));
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->getUser(), "user");
  EXPECT_STREQ(read->getPassword(), "");
  EXPECT_STREQ(read->getFile(), "a/b");
  read->release();
}

// A file in the temporary folder holding `content`; `urlPath` is its path as URL text.
bool makeTempFile(const char* stem, const char* content, std::string& name, CmText& urlPath) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  name = std::string(temp) + stem + " " + std::to_string(GetCurrentProcessId());
  HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(file, content, DWORD(std::strlen(content)), &written, nullptr);
  CloseHandle(file);
  urlPath = CmText(name.c_str());
  urlPath.replaceChar('\\', '/');
  encodeUrlText(urlPath);
  return written == std::strlen(content);
}

TEST(FUrlFileHandler, OpensTheDecodedFileForReading) {
  std::string name;
  CmText path;
  ASSERT_TRUE(makeTempFile("url test", "12345", name, path));
  FUrl url("file", "", 0, path.text(), "", "");
  ASSERT_TRUE(url.findHandler());
  FUrlHandler* handler = url.getHandler();
  ASSERT_TRUE(handler->open());
  EXPECT_EQ(handler->contentLength(), 5);
  char bytes[6] = {};
  EXPECT_EQ(handler->stream()->read(bytes, 5), 5);
  EXPECT_STREQ(bytes, "12345");
  EXPECT_TRUE(handler->close());
  EXPECT_FALSE(handler->close());
  DeleteFileA(name.c_str());
  EXPECT_FALSE(handler->open()) << "the file is gone";

  FUrl unknown("gopher://h/x");
  EXPECT_FALSE(unknown.findHandler());
}

TEST(UrlInterface, TextPartsAndStreams) {
  auto* url = new FUrl;
  void* object = nullptr;
  ASSERT_EQ(url->queryInterface(FUrlInterface::kIid, &object), kResultOk);
  url->release();
  auto* face = static_cast<FUrlInterface*>(object);
  EXPECT_EQ(face->setText("http://u:p@h:81/f"), kResultOk);
  char text[1024];
  EXPECT_EQ(face->getText(text), kResultOk);
  EXPECT_STREQ(text, "http://h:81/f");
  EXPECT_EQ(face->setParts("gopher", " h ", 70, "x"), kResultOk);
  EXPECT_EQ(face->getText(text), kResultOk);
  EXPECT_STREQ(text, "gopher://h:70/x");
  EXPECT_EQ(face->openStream(nullptr), kInvalidArgument);
  FStreamInterface* stream = reinterpret_cast<FStreamInterface*>(1);
  EXPECT_EQ(face->openStream(&stream), kResultFalse) << "no handler for gopher";
  EXPECT_EQ(stream, nullptr);
  std::string longFile(2000, 'a');
  face->setParts("file", "", 0, longFile.c_str());
  EXPECT_EQ(face->getText(text), kResultOk);
  EXPECT_EQ(std::strlen(text), 1023u);
  face->releaseThunk();
}

TEST(UrlInterface, TheComponentRegistryMakesAUrlByTheInterfaceId) {
  registerUrlHostClass();
  FComponentRegistry& registry = FComponentRegistry::instance();
  EXPECT_STREQ(registry.getName(FUrlInterface::kIid), "FUrl");
  CmObject* made = registry.createComponent(0, FUrlInterface::kIid);
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->isKindOf("FUrl"));
  void* object = nullptr;
  ASSERT_EQ(made->queryInterface(FUrlInterface::kIid, &object), kResultOk);
  made->release();
  auto* face = static_cast<FUrlInterface*>(object);
  EXPECT_EQ(face->setText("file:///C:/x.txt"), kResultOk);
  char text[1024];
  face->getText(text);
  EXPECT_STREQ(text, "file:///C:/x.txt");
  face->releaseThunk();
}

TEST(UrlConverters, FileUrlsAndNativePathsConvertBothWays) {
  registerFrameworkIo();
  registerUrlConverters();
  registerUrlConverters();  // once only: the first filter of each direction answers
  UConverter& converter = UConverter::instance();

  FNPath native("C:\\some folder\\a%b.txt", FPath::kFile);
  CmObject* made = converter.convert(&native, "FUrl");
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->isKindOf("FUrl"));
  auto* url = static_cast<FUrl*>(made);
  EXPECT_STREQ(url->getProtocol(), "file");
  EXPECT_STREQ(url->getHost(), "");
  EXPECT_STREQ(url->getFile(), "C:/some folder/a%b.txt") << "the text as it stands";
  made->release();

  struct Row {
    const char* url;
    const char* path;  // null: no conversion
    bool folder;
  } const rows[] = {
      {"file:///C:/some%20folder/a%25b.txt", "C:\\some folder\\a%b.txt", false},
      {"file:///C:/dir/", "C:\\dir", true},
      {"http://h/C:/x.txt", nullptr, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    FUrl from(row.url);
    CmObject* path = converter.convert(&from, "FNPath");
    if (!row.path) {
      EXPECT_EQ(path, nullptr);
      EXPECT_FALSE(converter.canConvert(&from, "FNPath"));
      continue;
    }
    ASSERT_NE(path, nullptr);
    ASSERT_TRUE(path->isKindOf("FNPath"));
    CmText full;
    static_cast<FNPath*>(path)->getFullPath(full);
    EXPECT_STREQ(full.text(), row.path);
    EXPECT_EQ(static_cast<FNPath*>(path)->isFolder(), row.folder);
    path->release();
  }
}

TEST(FUrlFileHandler, TheFileSystemOpensAUrlThroughItsHandler) {
  std::string name;
  CmText text;
  ASSERT_TRUE(makeTempFile("url open", "abc", name, text));
  auto* url = new FUrl("file", "", 0, text.text(), "", "");
  FNFileSystem& files = FNFileSystem::instance();
  EXPECT_EQ(files.openFile(url, FFileStream::kWrite, nullptr), nullptr) << "URLs are read only";
  FStream* stream = files.openFile(url, FFileStream::kRead, nullptr);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(url->getHandler()->stream(), stream) << "the handler's own stream";
  char bytes[4] = {};
  EXPECT_EQ(stream->read(bytes, 3), 3);
  EXPECT_STREQ(bytes, "abc");
  EXPECT_TRUE(files.closeStream(stream));
  EXPECT_TRUE(url->getHandler()->close()) << "the handler still held its reference";
  url->release();
  DeleteFileA(name.c_str());

  FUrl missing("file", "", 0, text.text(), "", "");
  EXPECT_EQ(files.openUrl(&missing), nullptr);
  FUrl unknown("gopher://h/x");
  EXPECT_EQ(files.openUrl(&unknown), nullptr);
  FNPath notAUrl("C:\\x", FPath::kFile);
  EXPECT_EQ(files.openUrl(&notAUrl), nullptr);
}

}  // namespace url_tests
