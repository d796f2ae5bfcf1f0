/*
 * Sends one HTTP/1.0 GET per attempt, directly or through a proxy, and acts on what
 * readHttpResponse decided: keep the stream for the body, drop it, or try again. Redirects and
 * Basic challenges repeat through openWithin with one retry less, while the handler's
 * authentication flags and credentials carry over. For a server challenge the opening thread posts
 * a message to the handler and waits on loginDone_, and notify runs the login dialog on the main
 * thread. loginTaken_ settles which of the two releases the reference held for that message.
 */
#include "framework/io/HttpHandler.h"

#include <cstring>
#include <string>

#include "framework/base/ModalSeam.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/io/Socket.h"

FUrlHandler* makeHttpHandler(FUrl* url) { return new FUrlHttpHandler(url); }
FUrlHandler* makeHttpsHandler(FUrl* url) { return new FUrlHttpsHandler(url); }

namespace {

struct ProxySettings {
  CmText host;
  int32_t port = 0;
  bool use = false;
  CmText user;
  CmText password;  // never logged or shown

  void read() {
    FDefaults* group = FDefaultPool::global().getGroup("HttpHandlerDefaults", 0, false);
    // Without the group the members keep their defaults, so use stays false and the connection
    // goes straight to the server.
    if (!group) return;
    host.assign(group->getString("Proxy Host"));
    port = group->getIntValue("Proxy Port");
    use = group->getIntValue("Use Proxy") != 0;
    user.assign(group->getString("Proxy User"));
    password.assign(group->getString("Proxy Passwd"));
  }
};

// User "a" and password "b" are joined as "a:b" and sent as "Basic YTpi". When encodeBase64
// refuses the pair because of a byte above 0x7F, the request goes out without this line.
void appendAuthorization(std::string& request, const char* header, const CmText& user,
                         const CmText& password) {
  CmText pair(user);
  pair.append(":");
  pair.append(password);
  CmText encoded;
  if (!encodeBase64(pair.text(), encoded)) return;
  request += header;
  request += ": Basic ";
  request += encoded.text();
  request += "\r\n";
}

}  // namespace

FUrlHttpHandler::~FUrlHttpHandler() { dropStream(); }

NStream* FUrlHttpHandler::netStream() const { return static_cast<NStream*>(stream_); }

void FUrlHttpHandler::dropStream() { close(); }

// Clearing stream_ matters beyond the release: openWithin takes a set stream_ as already open and
// would not connect again. Returns false when there was nothing to close.
bool FUrlHttpHandler::close() {
  if (!stream_) return false;
  bool closed = netStream()->close();
  static_cast<FUrlStream*>(stream_)->forgetUrl();  // a caller may still hold the stream
  stream_->release();
  stream_ = nullptr;
  return closed;
}

// The flag is set before the event, so an openWithin woken from its login wait sees the abort and
// does not take the wake-up for an answer.
void FUrlHttpHandler::abort() {
  aborted_.store(true);
  loginDone_.set();
  if (stream_) netStream()->abort();
}

// The abort flag is cleared here and not in openWithin, so nested attempts still see an abort.
// With 5 retries at most 6 requests are sent, and a sixth redirect in a row fails the open.
bool FUrlHttpHandler::open() {
  aborted_.store(false);
  return openWithin(kMaxRetries);
}

bool FUrlHttpHandler::openWithin(int retriesLeft) {
  if (stream_) return true;
  if (!url_) return false;
  header_.assign("");
  ProxySettings proxy;
  proxy.read();

  auto* stream = new FUrlStream(url_);
  stream_ = stream;
  stream->setConnectTimeout(connectTimeout_);
  stream->setReadTimeout(readTimeout_);
  int32_t port = url_->getPort();
  // Port 0 stands for a URL without a port and is replaced by the protocol's default. The proxy
  // connection uses its own port instead.
  if (port == 0) {
    FUrlProtocol protocol;
    if (findUrlProtocol(url_->getProtocol(), protocol)) port = protocol.defaultPort;
  }
  bool connected = proxy.use ? stream->connect(proxy.host.text(), uint16_t(proxy.port), 6)
                             : stream->connect(url_->getHost(), uint16_t(port), 6);
  if (!connected) {
    dropStream();
    return false;
  }

  std::string request = "GET ";
  // A proxy needs the complete URL in the request line to know which server is meant; the server
  // itself gets just the file after a "/".
  if (proxy.use) {
    CmText full;
    url_->toString(full);
    request += full.text();
  } else {
    CmText file(url_->getFile());
    encodeUrlText(file);
    request += "/";
    request += file.text();
  }
  request += " HTTP/1.0\r\nHost: ";
  request += url_->getHost();
  request += "\r\n";
  // Both flags start at 0 and are set by a challenge below, so a first request carries no
  // credentials and the repeated one does.
  if (proxyAuthentication_ == 1)
    appendAuthorization(request, "Proxy-Authorization", proxy.user, proxy.password);
  if (serverAuthentication_ == 1) appendAuthorization(request, "Authorization", user_, password_);
  request += "User-Agent: Quorvanix HTTP URL Handler\r\n\r\n";
  if (stream->write(request.data(), int64_t(request.size())) != int64_t(request.size())) {
    dropStream();
    return false;
  }

  FHttpResponse response;
  readHttpResponse(*stream, response);
  header_.assign(response.header);
  status_ = response.status;
  if (response.contentLength >= 0) contentLength_ = response.contentLength;
  switch (response.action) {
    case FHttpResponse::kBody:
      // A body that ends before its length is an error to the reader.
      stream->expectBody(response.contentLength);
      return true;
    case FHttpResponse::kFailed: dropStream(); return false;
    case FHttpResponse::kRedirect: {
      dropStream();
      // Host and port are copied before parse overwrites them, because the check below compares
      // the old server with the new one.
      CmText oldHost(url_->getHost());
      int32_t oldPort = url_->getPort();
      url_->parse(response.location.text());
      if (CmText(url_->getProtocol()).compare("http", kCaseIgnore) != 0 || retriesLeft <= 0)
        return false;
      // Credentials go only to the server that asked for them.
      if (oldHost.compare(url_->getHost(), kCaseIgnore) != 0 || oldPort != url_->getPort()) {
        serverAuthentication_ = 0;
        user_.assign("");
        password_.assign("");
        url_->setCredentials("", "");
      }
      return openWithin(retriesLeft - 1);
    }
    // The repeated attempt takes the proxy's user and password from the defaults, without a
    // dialog. If they are wrong, the same challenge comes back until the retries are used up.
    case FHttpResponse::kProxyChallenge:
      proxyAuthentication_ = 1;
      dropStream();
      return retriesLeft > 0 && openWithin(retriesLeft - 1);
    case FHttpResponse::kServerChallenge: {
      serverAuthentication_ = 1;
      dropStream();
      FMessenger* messenger = FMessenger::instance();
      // On the main thread the dialog could never run while this waits.
      if (retriesLeft <= 0 || !messenger || messenger->isMainThread() || aborted_.load())
        return false;
      // All three are reset before the message is posted, since notify may run on the main thread
      // as soon as it is queued.
      loginResult_ = false;
      loginTaken_.store(false);
      loginDone_.reset();
      addRef();  // the posted message's target stays alive until it ran
      messenger->postMessage(this, CmRef<FMessage>::adopt(new FMessage("authenticate WWW")));
      // abort sets the same event, so being woken is not enough to count as answered.
      const bool answered = loginDone_.waitFor(uint32_t(loginWait_)) && !aborted_.load();
      if (!answered) {
        // If notify has already claimed loginTaken_, it releases the reference itself when the
        // dialog ends; a second release here would be one too many.
        messenger->removeMessages(this);
        if (!loginTaken_.exchange(true)) release();  // the dialog never started
        return false;
      }
      return loginResult_ && openWithin(retriesLeft - 1);
    }
  }
  return false;
}

int FUrlHttpHandler::notify(FMessage& message) {
  if (!message.isName("authenticate WWW")) return 0;
  // The open gave up waiting and took the reference: nothing to answer.
  if (loginTaken_.exchange(true)) return 1;
  auto* request = new FLoginRequest;
  request->title.assign(translateText("Authentication needed"));
  request->user.assign(user_);
  request->password.assign(password_);
  loginResult_ = FModalSeam::instance().runModal(request) == FModalSeam::kOk;
  if (loginResult_) {
    user_.assign(request->user);
    password_.assign(request->password);
  }
  request->release();
  // The edited credentials and the result are stored before the event lets the waiting open read
  // them. The release comes last, as it may destroy this handler and the event with it.
  loginDone_.set();
  release();  // the posted message's reference
  return 1;
}
