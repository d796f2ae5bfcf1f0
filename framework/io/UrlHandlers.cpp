// Opening URLs on Windows: the built-in handlers (native files, HTTP, the messenger), the
// URL host and component class, streams through the file system and path conversion.
#include "framework/io/Url.h"

#include <cstring>

#include "framework/base/HostClassRegistry.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/Converter.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"

FUrlHandler* makeHttpHandler(FUrl* url);     // HttpHandler.cpp
FUrlHandler* makeHttpsHandler(FUrl* url);    // HttpHandler.cpp
FUrlHandler* makeMessageHandler(FUrl* url);  // NetMessenger.cpp

namespace {

FUrlHandler* makeFileHandler(FUrl* url) { return new FUrlFileHandler(url); }

}  // namespace

// The names have to match those in registerBuiltInHandlers: one absent here is still registered
// with its port, but with a null factory, so findHandler fails for it.
FUrlHandlerFactory builtInUrlHandler(const char* protocol) {
  const struct {
    const char* name;
    FUrlHandlerFactory factory;
  } kHandlers[] = {{"file", &makeFileHandler},
                   {"http", &makeHttpHandler},
                   {"https", &makeHttpsHandler},
                   {"stmp", &makeMessageHandler}};
  for (const auto& handler : kHandlers)
    if (std::strcmp(handler.name, protocol) == 0) return handler.factory;
  return nullptr;
}

void registerUrlHostClass() {
  registerClass(FUrlInterface::kIid, []() -> FUnknown* {
    auto* url = new FUrl;
    void* face = nullptr;
    // The new URL starts with one reference and queryInterface adds a second. The release below
    // drops the first, so the caller receives exactly one.
    url->queryInterface(FUrlInterface::kIid, &face);
    url->release();
    return static_cast<FUrlInterface*>(face);
  });
  FComponentRegistry::instance().registerDescription(
      "Url", "FUrl", FComponentDescription::kMany,
      [](int32_t, FComponentDescription&) -> CmObject* { return new FUrl; }, FUrlInterface::kIid);
}

// ---- Opening through the file system ------------------------------------------------------

FStream* FNFileSystem::openUrl(CmObject* object) {
  if (!object || !object->isKindOf("FUrl")) return nullptr;
  auto* url = static_cast<FUrl*>(object);
  if (!url->findHandler() || !url->getHandler()->open()) return nullptr;
  FStream* stream = url->getHandler()->stream();
  // The handler keeps its own reference while open; this one is for the caller.
  if (stream) stream->addRef();
  return stream;
}

// With a body length of 10, a first read of 8 leaves 2, so a second read of 8 is cut to 2 and a
// third returns 0 without touching the connection. A negative length turns the counting off.
int64_t FUrlStream::read(void* buffer, int64_t count) {
  if (bodyLength_ < 0) return NStream::read(buffer, count);
  const int64_t left = bodyLength_ - bodyRead_;
  if (count > left) count = left;
  if (count <= 0) return 0;
  const int64_t got = NStream::read(buffer, count);
  if (got > 0) bodyRead_ += got;
  // The body ended before its length: the bytes are not whole.
  if (got < count) return -1;
  return got;
}

bool closeUrlStream(FUrlStream& stream) {
  FUrl* url = stream.getUrl();
  FUrlHandler* handler = url ? url->getHandler() : nullptr;
  // Closing through the handler lets it forget the stream too, so it keeps no pointer to a closed
  // one. A stream the handler no longer holds is closed by itself, and the handler's present
  // stream is left alone.
  if (handler && handler->stream() == &stream) return handler->close();
  return stream.close();
}

// ---- FUrlFileHandler -----------------------------------------------------------------------

namespace {

// A "file" URL's file as native path text: decoded, each '/' a '\\'.
CmText nativeFileText(const FUrl& url) {
  CmText file(url.getFile());
  decodeUrlText(file);
  // Comes after decoding, so a '/' written as "%2f" is turned as well: "C%3a/My%20Docs/a.txt"
  // becomes "C:\My Docs\a.txt".
  file.replaceChar('/', '\\');
  return file;
}

}  // namespace

bool FUrlFileHandler::open() {
  // Opening again while open succeeds and keeps the same stream.
  if (stream_ || !url_) return stream_ != nullptr;
  CmText file = nativeFileText(*url_);
  auto* path = new FNPath(file.text(), FPath::kFile);  // the stream keeps a reference
  FNFileSystem& system = FNFileSystem::instance();
  stream_ = system.openFile(path, FFileStream::kRead | FFileStream::kShareRead, nullptr);
  // Drops the reference from new. After a failed open this frees the path unless something else
  // holds it.
  path->release();
  if (!stream_) return false;
  length_ = system.getStreamSize(stream_);
  return true;
}

bool FUrlFileHandler::close() {
  if (!stream_) return false;
  FStream* stream = stream_;
  // Cleared before the close, so that a second close, such as the destructor's, finds nothing to
  // do and returns false.
  stream_ = nullptr;
  return FNFileSystem::instance().closeStream(stream);
}

// ---- Path conversion -----------------------------------------------------------------------

namespace {

class NPathToUrlFilter : public UObjectFilter {
 public:
  NPathToUrlFilter() : UObjectFilter("FNPath", "FUrl") {}
  bool canConvert(CmObject* object) override { return object && object->isKindOf("FNPath"); }
  CmObject* convert(CmObject* object) override {
    if (!canConvert(object)) return nullptr;
    CmText file;
    static_cast<FNPath*>(object)->getFullPath(file);
    file.replaceChar('\\', '/');
    return new FUrl("file", "", 0, file.text(), "", "");
  }
};

class UrlToNPathFilter : public UObjectFilter {
 public:
  UrlToNPathFilter() : UObjectFilter("FUrl", "FNPath") {}
  // The class alone is not enough: an "http" URL has no native path, so convert returns null for
  // it.
  bool canConvert(CmObject* object) override {
    return object && object->isKindOf("FUrl") &&
           CmText(static_cast<FUrl*>(object)->getProtocol()).compare("file") == 0;
  }
  CmObject* convert(CmObject* object) override {
    if (!canConvert(object)) return nullptr;
    auto* url = static_cast<FUrl*>(object);
    // The kind comes from the URL, where updatePath set it from the trailing slash.
    int16_t kind = url->isFolder() ? FPath::kFolder : FPath::kFile;
    return new FNPath(nativeFileText(*url).text(), kind);
  }
};

}  // namespace

void registerUrlConverters() {
  // The initializer of a local static runs once, even with several threads calling, so repeated
  // calls do not add the filters again.
  static const bool registered = [] {
    UConverter::instance().addObjectFilter(new NPathToUrlFilter);
    UConverter::instance().addObjectFilter(new UrlToNPathFilter);
    return true;
  }();
  (void)registered;
}
