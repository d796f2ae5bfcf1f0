// FUrl: a URL that is also a path (protocol, host, port, file, user, password). Percent coding:
// encodeUrlText, decodeUrlText. FUrlHandler: opens a URL as a stream; FUrlFileHandler serves
// "file". FUrlStream: the socket stream a handler opened for a URL. The protocol registry:
// registerUrlProtocol, findUrlProtocol. registerUrlConverters: FUrl <-> FNPath.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/OwnInterface.h"
#include "framework/base/Text.h"
#include "framework/base/Uid.h"
#include "framework/io/Path.h"
#include "framework/io/Socket.h"
#include "framework/io/Stream.h"

class FStream;
class FUrl;
class FUrlHandler;

// Letters, digits and "-./&+=?_~" stay; every other byte becomes "%xx" (lower case).
void encodeUrlText(CmTextBase& text);
// Each "%xx" becomes its byte, once: "%2541" gives "%41". An escape cut short stays as text.
void decodeUrlText(CmTextBase& text);

// The component form of a URL. Results: 0 success, 1 failure.
class FUrlInterface : public FUnknown {
 public:
  static const FUID kIid;  // {6E0C4F21-9B7A-4D38-A5E2-41C7D90B3F66}
  virtual FResult FW_COMCALL setText(const char* text) = 0;
  // buffer: at least 1024 bytes; the URL text cut to 1023 characters.
  virtual FResult FW_COMCALL getText(char* buffer) = 0;
  // User and password are cleared.
  virtual FResult FW_COMCALL setParts(const char* protocol, const char* host, int32_t port,
                                      const char* file) = 0;
  // kInvalidArgument for a null out; 1 without a handler or when it cannot open; 0 with a
  // null stream when the handler has none.
  virtual FResult FW_COMCALL openStream(FStreamInterface** stream) = 0;

 protected:
  ~FUrlInterface() = default;
};
// Registers the URL interface id as a host class and as a component class ("Url", "FUrl")
// that makes a new URL.
void registerUrlHostClass();
// The two object filters FNPath -> FUrl ("file", "\\" as "/") and FUrl ("file") -> FNPath
// (decoded); registered once.
void registerUrlConverters();

using FUrlHandlerFactory = FUrlHandler* (*)(FUrl* url);
struct FUrlProtocol {
  const char* name;
  uint16_t defaultPort;
  FUrlHandlerFactory factory;
};
// Later registrations of a name replace earlier ones; the built-in handlers are registered on
// first use of the registry.
void registerUrlProtocol(const char* name, uint16_t defaultPort, FUrlHandlerFactory factory);
bool findUrlProtocol(const char* name, FUrlProtocol& out);

class FUrl : public FPath {
  CM_CLASS(FUrl, FPath)
 public:
  FUrl() = default;
  explicit FUrl(const char* text) { parse(text); }
  FUrl(const char* protocol, const char* host, int32_t port, const char* file, const char* user,
       const char* password);
  FUrl(const char* protocol, const char* host, const char* file);  // the default port
  FUrl(const FUrl& other);
  ~FUrl() override;
  FUrl& operator=(const FUrl&) = delete;
  CmObject* clone() const override { return new FUrl(*this); }

  void parse(const char* text);
  bool toString(CmTextBase& out) const;
  void setFile(const char* text, bool encode);
  bool findHandler();
  bool useDefaultPort();
  void assign(const FUrl& other);

  bool isEqual(const CmObject* other) const override;
  bool isRoot() const override { return file_.isEmpty(); }
  bool ascend() override;
  void descend(const char* name, int16_t kind) override;
  void getFullPath(CmTextBase& out) const override { toString(out); }
  // "Password" is always stored empty: a stored URL never holds a secret.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;

  const char* getProtocol() const { return protocol_.text(); }
  const char* getHost() const { return host_.text(); }
  int32_t getPort() const { return port_; }
  const char* getFile() const { return file_.text(); }
  const char* getUser() const { return user_.text(); }
  const char* getPassword() const { return password_.text(); }
  void setPort(int32_t port) {
    port_ = port;
    updatePath();
  }
  void setCredentials(const char* user, const char* password);
  FUrlHandler* getHandler() const { return handler_; }
  // The URL interface id gives the embedded FUrlInterface (one reference).
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;

 private:
  struct Accessor : FForwardingInterface<FUrlInterface> {
    explicit Accessor(FUrl* url) : FForwardingInterface(url), owner(url) {}
    FResult FW_COMCALL setText(const char* text) override;
    FResult FW_COMCALL getText(char* buffer) override;
    FResult FW_COMCALL setParts(const char* protocol, const char* host, int32_t port,
                                const char* file) override;
    FResult FW_COMCALL openStream(FStreamInterface** stream) override;
    FUrl* owner;
  };
  void updatePath();
  Accessor urlAccessor_{this};
  CmText protocol_;
  CmText host_;
  int32_t port_ = 0;
  CmText file_;
  CmText user_;
  CmText password_;
  FUrlHandler* handler_ = nullptr;
};

class FUrlHandler : public CmObject {
  CM_CLASS_NAME(FUrlHandler, CmObject)
 public:
  explicit FUrlHandler(FUrl* url) : url_(url) {}
  virtual bool open() { return false; }
  virtual bool close() { return false; }
  virtual void abort() {}
  virtual FStream* stream() { return stream_; }
  virtual int64_t contentLength() { return 0; }

 protected:
  FUrl* url_;                  // not counted: the URL owns its handler
  FStream* stream_ = nullptr;  // one reference while open
};

// A handler's socket stream; knows its URL until the handler lets it go.
class FUrlStream : public NStream {
  CM_CLASS_NAME(FUrlStream, NStream)
 public:
  explicit FUrlStream(FUrl* url) : url_(url) {}
  CmObject* clone() const override { return new FUrlStream(url_); }
  FUrl* getUrl() const { return url_; }
  void forgetUrl() { url_ = nullptr; }
  // From here on a body of length bytes (negative: unknown) follows: reads stop at its end, and
  // a connection that ends before it makes the read fail (-1).
  void expectBody(int64_t length) {
    bodyLength_ = length;
    bodyRead_ = 0;
  }
  int64_t read(void* buffer, int64_t count) override;

 private:
  FUrl* url_;  // not counted
  int64_t bodyLength_ = -1;
  int64_t bodyRead_ = 0;
};

// Closes a stream that closeStream was given: through its URL's handler when that handler still
// holds it, else the stream itself.
bool closeUrlStream(FUrlStream& stream);

class FUrlFileHandler : public FUrlHandler {
  CM_CLASS_NAME(FUrlFileHandler, FUrlHandler)
 public:
  explicit FUrlFileHandler(FUrl* url) : FUrlHandler(url) {}
  ~FUrlFileHandler() override { close(); }
  bool open() override;
  bool close() override;
  int64_t contentLength() override { return length_; }

 private:
  int64_t length_ = 0;
};
