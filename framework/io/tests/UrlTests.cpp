/*
 * Checks that URLs can stand in for files: a handler opens the decoded path, the binary interface
 * passes text and streams, converters go between file URLs and native paths, and the file system
 * opens a URL through its handler. Tests that need a real file have makeTempFile write one and
 * return both its native name and its encoded URL path. Those tests delete the file themselves,
 * then use the same URL to check the failing open. Objects here are reference counted, so the
 * order of queries and releases matters.
 */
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

// A file in the temporary folder holding `content`; `urlPath` is its path as URL text.
bool makeTempFile(const char* stem, const char* content, std::string& name, CmText& urlPath) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The space in the name forces percent coding to take part, and the process id keeps runs in
  // parallel from sharing a file.
  name = std::string(temp) + stem + " " + std::to_string(GetCurrentProcessId());
  HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(file, content, DWORD(std::strlen(content)), &written, nullptr);
  CloseHandle(file);
  urlPath = CmText(name.c_str());
  // Slashes are turned before encoding, which leaves '/' as it stands, so the folders remain
  // separate steps of the URL path.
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
  // One byte more than is read, zeroed, so the text is terminated for the comparison.
  char bytes[6] = {};
  EXPECT_EQ(handler->stream()->read(bytes, 5), 5);
  EXPECT_STREQ(bytes, "12345");
  EXPECT_TRUE(handler->close());
  // The first close gives up what open obtained, so a second one has nothing to close and answers
  // false.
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
  // The reference gained by queryInterface keeps the object alive from here on; the releaseThunk
  // at the end of the test drops it.
  url->release();
  auto* face = static_cast<FUrlInterface*>(object);
  EXPECT_EQ(face->setText("http://u:p@h:81/f"), kResultOk);
  char text[1024];
  EXPECT_EQ(face->getText(text), kResultOk);
  // The text form leaves out user and password, though setText was given both.
  EXPECT_STREQ(text, "http://h:81/f");
  // Blanks around the host are trimmed: " h " becomes "h".
  EXPECT_EQ(face->setParts("gopher", " h ", 70, "x"), kResultOk);
  EXPECT_EQ(face->getText(text), kResultOk);
  EXPECT_STREQ(text, "gopher://h:70/x");
  EXPECT_EQ(face->openStream(nullptr), kInvalidArgument);
  // A pointer that is not null to begin with, so the null found afterwards proves that openStream
  // cleared it.
  FStreamInterface* stream = reinterpret_cast<FStreamInterface*>(1);
  EXPECT_EQ(face->openStream(&stream), kResultFalse) << "no handler for gopher";
  EXPECT_EQ(stream, nullptr);
  // getText is given no buffer size and cuts at 1023 characters plus the terminator, so callers
  // must supply 1024 bytes.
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

  // Going to a native path decodes the text: "%20" becomes a space and "%25" a percent sign. A
  // closing slash makes the result a folder and is dropped from its path; a protocol other than
  // file is refused.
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
    // Each successful conversion returns an object that the caller must release.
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
  // The stream has two holders here, the caller and the handler. closeStream ends the caller's
  // share only, which is why the handler's own close still succeeds below.
  EXPECT_TRUE(files.closeStream(stream));
  EXPECT_TRUE(url->getHandler()->close()) << "the handler still held its reference";
  url->release();
  DeleteFileA(name.c_str());

  // The same URL text as before, now with its file deleted. The next two fail for other reasons:
  // no handler for the protocol, and a path that is no URL at all.
  FUrl missing("file", "", 0, text.text(), "", "");
  EXPECT_EQ(files.openUrl(&missing), nullptr);
  FUrl unknown("gopher://h/x");
  EXPECT_EQ(files.openUrl(&unknown), nullptr);
  FNPath notAUrl("C:\\x", FPath::kFile);
  EXPECT_EQ(files.openUrl(&notAUrl), nullptr);
}

}  // namespace url_tests
