// FUrlHttpHandler: HTTP/1.0 GET for "http" URLs, with a proxy from "HttpHandlerDefaults",
// redirects and Basic authentication. FUrlHttpsHandler: "https", refused (no TLS here).
// FLoginRequest: the user name and password a login dialog edits. encodeBase64.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/base/Locks.h"
#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/io/Url.h"

class NStream;

// The response header up to the body, or up to the line that decides what open does next.
struct FHttpResponse {
  enum Action : int32_t { kBody, kFailed, kRedirect, kProxyChallenge, kServerChallenge };
  int32_t status = 0;
  int64_t contentLength = -1;  // -1: no "Content-Length:" line
  CmText header;               // every non-empty line read, each followed by "\n"
  CmText location;
  Action action = kFailed;
};
// Reads one response header from any stream (lines as NStream::readLine gives them). A line
// longer than kMaxHttpLine or a header longer than kMaxHttpHeader fails it.
constexpr int32_t kMaxHttpLine = 8 << 10;
constexpr int32_t kMaxHttpHeader = 64 << 10;
void readHttpResponse(FStream& stream, FHttpResponse& response);

// RFC 4648 with "=" padding; false (out unchanged) for a byte above 0x7F.
bool encodeBase64(const char* text, CmTextBase& out);

// What the modal seam's login dialog edits; runModal answers kOk to log in.
class FLoginRequest : public CmObject {
  CM_CLASS_NAME(FLoginRequest, CmObject)
 public:
  CmText title;
  CmText user;
  CmText password;
};

class FUrlHttpHandler : public FUrlHandler {
  CM_CLASS_NAME(FUrlHttpHandler, FUrlHandler)
 public:
  static constexpr int kMaxRetries = 5;  // redirects and challenges within one open
  // Milliseconds: connecting, waiting for the next byte, waiting for the login dialog.
  static constexpr int32_t kConnectTimeout = 15000;
  static constexpr int32_t kReadTimeout = 30000;
  static constexpr int32_t kLoginWait = 300000;
  explicit FUrlHttpHandler(FUrl* url) : FUrlHandler(url) {}
  ~FUrlHttpHandler() override;

  bool open() override;
  bool close() override;
  void abort() override;
  int64_t contentLength() override { return contentLength_; }
  int notify(FMessage& message) override;  // "authenticate WWW", on the main thread
  // Tests shorten the limits (milliseconds).
  void setTimeouts(int32_t connect, int32_t read, int32_t login) {
    connectTimeout_ = connect;
    readTimeout_ = read;
    loginWait_ = login;
  }

  const char* getResponseHeader() const { return header_.text(); }
  int32_t getStatus() const { return status_; }

 protected:
  bool openWithin(int retriesLeft);
  void dropStream();
  NStream* netStream() const;

  int64_t contentLength_ = 0;
  CmText header_;
  int32_t status_ = 0;
  int32_t proxyAuthentication_ = 0;
  int32_t serverAuthentication_ = 0;
  CmText user_;
  CmText password_;
  bool loginResult_ = false;
  FEvent loginDone_;
  // Whoever takes this first owns the reference added for the posted login message: the
  // message's notify, or an open that gave up waiting.
  std::atomic<bool> loginTaken_{false};
  std::atomic<bool> aborted_{false};
  int32_t connectTimeout_ = kConnectTimeout;
  int32_t readTimeout_ = kReadTimeout;
  int32_t loginWait_ = kLoginWait;
};

class FUrlHttpsHandler : public FUrlHttpHandler {
  CM_CLASS_NAME(FUrlHttpsHandler, FUrlHttpHandler)
 public:
  explicit FUrlHttpsHandler(FUrl* url) : FUrlHttpHandler(url) {}
  // No TLS: nothing is sent, least of all credentials in clear to port 443.
  bool open() override { return false; }
};
