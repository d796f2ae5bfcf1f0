/*
 * Splits a URL's text into protocol, host, port, file and credentials, joins the parts again, and
 * finds the handler that opens it. After a change to protocol, host, port or file, updatePath must
 * run, because it derives the folder, name and kind kept for FPath. A table shared by the process
 * and guarded by a mutex maps protocol names to default ports and handler factories, and fills
 * itself with the built-in protocols on first use. FUrl asks it for a port or a handler by
 * protocol name, and keeps the handler until it is destroyed.
 */
#include "framework/io/Url.h"
#include "framework/base/Text.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/io/Stream.h"

CM_REGISTER_CLASS(FUrl, FPath, 1);

// ---- Percent coding ------------------------------------------------------------------------

namespace {

// NUL would pass this test, since strchr also matches its string's terminator, so the caller rules
// it out first. '%' is not in the set and is itself encoded.
bool keptInUrl(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("-./&+=?_~", c) != nullptr;
}

}  // namespace

// Text that is already encoded is encoded again: "%20" turns into "%2520".
void encodeUrlText(CmTextBase& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char* p = text.text(); *p; ++p) {
    // The unsigned cast keeps c >> 4 within 0 to 15 for bytes from 0x80 up; a negative char would
    // index outside kHex. ':' is 0x3a and gives "%3a".
    auto c = static_cast<unsigned char>(*p);
    if (c && keptInUrl(c)) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  text.assign(out.c_str());
}

void decodeUrlText(CmTextBase& text) {
  std::string out;
  const char* p = text.text();
  size_t n = std::strlen(p);
  for (size_t i = 0; i < n; ++i) {
    // An escape needs two more characters: in "a%4", i is 1 and n is 3, so 1 + 2 < 3 fails and the
    // '%' is copied as it stands.
    if (p[i] == '%' && i + 2 < n) {
      char c = char(hexDigitValue(p[i + 1], 0) * 16 + hexDigitValue(p[i + 2], 0));
      // A NUL would cut the text: the escape stays as written.
      if (c) {
        out += c;
        // With the loop's own step this passes the whole escape, so a '%' just decoded is not read
        // as the start of another.
        i += 2;
        continue;
      }
    }
    out += p[i];
  }
  text.assign(out.c_str());
}

// ---- Protocol registry ---------------------------------------------------------------------

namespace {

// entries hold bare pointers into names, so names must not be a vector: its growth would move
// short texts kept inside the string objects and leave the pointers dangling.
struct ProtocolTable {
  std::mutex lock;
  std::vector<FUrlProtocol> entries;
  std::deque<std::string> names;  // the storage of entries' names; never moves
};

ProtocolTable& protocols() {
  static ProtocolTable table;
  return table;
}

void registerBuiltInHandlers();

}  // namespace

namespace {

// Must not call registerBuiltInHandlers: it runs inside that function's call_once, and entering
// the same once_flag again would deadlock. A known name is updated in place, so each name has one
// entry.
void addProtocol(const char* name, uint16_t defaultPort, FUrlHandlerFactory factory) {
  if (!name || !*name) return;
  ProtocolTable& table = protocols();
  std::lock_guard<std::mutex> hold(table.lock);
  for (FUrlProtocol& entry : table.entries)
    if (std::strcmp(entry.name, name) == 0) {
      entry.defaultPort = defaultPort;
      entry.factory = factory;
      return;
    }
  table.names.emplace_back(name);
  table.entries.push_back({table.names.back().c_str(), defaultPort, factory});
}

}  // namespace

void registerUrlProtocol(const char* name, uint16_t defaultPort, FUrlHandlerFactory factory) {
  // The built-ins go in first, so that a caller's own "http" replaces the built-in one instead of
  // being overwritten by it later.
  registerBuiltInHandlers();
  addProtocol(name, defaultPort, factory);
}

bool findUrlProtocol(const char* name, FUrlProtocol& out) {
  if (!name) return false;
  // Has to come before the lock is taken: the first call runs addProtocol, which locks the same
  // non-recursive mutex.
  registerBuiltInHandlers();
  ProtocolTable& table = protocols();
  std::lock_guard<std::mutex> hold(table.lock);
  for (const FUrlProtocol& entry : table.entries)
    if (std::strcmp(entry.name, name) == 0) {
      // Copied under the lock, so the caller can use the entry while another thread registers the
      // name anew.
      out = entry;
      return true;
    }
  return false;
}

// The handler that opens a built-in protocol on this platform, or null (UrlHandlers*.cpp).
FUrlHandlerFactory builtInUrlHandler(const char* protocol);

namespace {

void registerBuiltInHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const FUrlProtocol& builtIn : {FUrlProtocol{"file", 0, nullptr},
                                        FUrlProtocol{"http", 80, nullptr},
                                        FUrlProtocol{"https", 443, nullptr},
                                        FUrlProtocol{"stmp", 6991, nullptr}})
      addProtocol(builtIn.name, builtIn.defaultPort, builtInUrlHandler(builtIn.name));
  });
}

}  // namespace

// ---- FUrl ----------------------------------------------------------------------------------

FUrl::FUrl(const char* protocol, const char* host, int32_t port, const char* file,
           const char* user, const char* password)
    : protocol_(protocol), host_(host), port_(port), file_(file), user_(user),
      password_(password) {
  host_.trim();
  file_.trim();
  updatePath();
}

FUrl::FUrl(const char* protocol, const char* host, const char* file)
    : protocol_(protocol), host_(host), file_(file) {
  useDefaultPort();
  updatePath();
}

FUrl::FUrl(const FUrl& other) : FPath(other) { assign(other); }

FUrl::~FUrl() {
  if (handler_) handler_->release();
}

void FUrl::parse(const char* text) {
  std::string rest;
  {
    CmText trimmed(text);
    trimmed.trim();
    rest = trimmed.text();
  }
  size_t scheme = rest.find("://");
  if (scheme != std::string::npos) {
    protocol_.assign(rest.substr(0, scheme).c_str());
    rest.erase(0, scheme + 3);
  }
  size_t slash = rest.find('/');
  file_.assign("");
  if (slash != std::string::npos) {
    file_.assign(rest.substr(slash + 1).c_str());
    rest.erase(slash);
  }
  size_t at = rest.find('@');
  if (at != std::string::npos) {
    std::string info = rest.substr(0, at);
    rest.erase(0, at + 1);
    size_t colon = info.find(':');
    if (colon != std::string::npos) {
      user_.assign(info.substr(0, colon).c_str());
      password_.assign(info.substr(colon + 1).c_str());
    }
  }
  size_t colon = rest.find(':');
  port_ = 0;
  if (colon != std::string::npos) {
    int64_t value = CmText(rest.substr(colon + 1).c_str()).toInt64();
    // A port outside 1 to 65535 counts as not given: ":70000" becomes 0, and the protocol's
    // default is used below.
    port_ = value > 0 && value <= 0xFFFF ? int32_t(value) : 0;
    rest.erase(colon);
  }
  host_.assign(rest.c_str());
  if (port_ == 0) useDefaultPort();
  updatePath();
}

bool FUrl::toString(CmTextBase& out) const {
  out.assign(protocol_);
  out.append("://");
  out.append(host_);
  if (port_ != 0) {
    char port[16];
    std::snprintf(port, sizeof port, ":%d", int(port_));
    out.append(port);
  }
  if (!file_.isEmpty()) {
    out.append("/");
    out.append(file_);
  } else if (!host_.isEmpty()) {
    out.append("/");
  }
  return !out.isEmpty();
}

void FUrl::updatePath() {
  CmText folder(protocol_);
  folder.append("://");
  folder.append(host_);
  if (port_ != 0) {
    char port[16];
    std::snprintf(port, sizeof port, ":%d", int(port_));
    folder.append(port);
  }
  CmText file(file_);
  bool isFolder = file.isEmpty() || file.text()[file.length() - 1] == '/';
  if (!file.isEmpty() && isFolder) file.resize(file.length() - 1);
  int last = file.findCharReverse('/');
  if (last >= 0) {
    folder.append("/");
    folder.append(file.text(), last);
    name_.assign(file.text() + last + 1);
  } else {
    name_.assign(file);
  }
  folder_.assign(folder);
  kind_ = isFolder ? kFolder : kFile;
}

void FUrl::setFile(const char* text, bool encode) {
  file_.assign(text);
  if (encode) encodeUrlText(file_);
  updatePath();
}

void FUrl::setCredentials(const char* user, const char* password) {
  user_.assign(user);
  password_.assign(password);
}

// Created on first need and then reused. A protocol registered with a null factory gives false,
// and a later call looks it up again.
bool FUrl::findHandler() {
  if (handler_) return true;
  FUrlProtocol protocol;
  if (!findUrlProtocol(protocol_.text(), protocol) || !protocol.factory) return false;
  handler_ = protocol.factory(this);
  return handler_ != nullptr;
}

// Leaves the port alone for an unknown protocol. It does not refresh the folder text, which
// contains the port, so updatePath has to follow.
bool FUrl::useDefaultPort() {
  FUrlProtocol protocol;
  if (!findUrlProtocol(protocol_.text(), protocol)) return false;
  port_ = protocol.defaultPort;
  return true;
}

void FUrl::assign(const FUrl& other) {
  FPath::operator=(other);
  protocol_.assign(other.protocol_);
  host_.assign(other.host_);
  port_ = other.port_;
  file_.assign(other.file_);
  user_.assign(other.user_);
  password_.assign(other.password_);
  // The handler is not shared, because it points back to the URL that owns it; this URL gets its
  // own. The protocol must already be assigned, since the lookup goes by it.
  if (other.handler_) findHandler();
  updatePath();
}

bool FUrl::isEqual(const CmObject* other) const {
  if (!other || !other->isKindOf("FUrl")) return false;
  const auto& url = *static_cast<const FUrl*>(other);
  return protocol_.compare(url.protocol_) == 0 && host_.compare(url.host_) == 0 &&
         file_.compare(url.file_) == 0 && user_.compare(url.user_) == 0 &&
         password_.compare(url.password_) == 0 && port_ == url.port_;
}

// "a/b/c/" becomes "a/b", and "a" becomes empty, which is the root. The result is true at the root
// too, so a loop has to stop on isRoot.
bool FUrl::ascend() {
  CmText file(file_);
  while (!file.isEmpty() && file.text()[file.length() - 1] == '/') file.resize(file.length() - 1);
  int last = file.findCharReverse('/');
  file.resize(last > 0 ? last : 0);
  file_.assign(file);
  updatePath();
  return true;
}

// The name is appended as given, without percent coding. Folder "b" below "a" gives "a/b/"; the
// final slash is what makes updatePath set the folder kind.
void FUrl::descend(const char* name, int16_t kind) {
  if (!file_.isEmpty() && file_.text()[file_.length() - 1] != '/') file_.append("/");
  file_.append(name);
  if (kind == kFolder) file_.append("/");
  updatePath();
}

bool FUrl::storeState(FAttributeStore& attributes) {
  attributes.setStringRef("Protocol", protocol_.text());
  attributes.setStringRef("Host", host_.text());
  attributes.setInt("Port", port_);
  if (!file_.isEmpty()) attributes.setStringRef("File", file_.text());
  if (!user_.isEmpty()) attributes.setStringRef("User", user_.text());
  return true;
}

bool FUrl::restoreState(FAttributeStore& attributes) {
  CmText text;
  protocol_.assign(attributes.getString("Protocol", text) ? text.text() : "");
  host_.assign(attributes.getString("Host", text) ? text.text() : "");
  int32_t port = 0;
  port_ = attributes.getInt32("Port", port) ? port : 0;
  file_.assign(attributes.getString("File", text) ? text.text() : "");
  user_.assign(attributes.getString("User", text) ? text.text() : "");
  password_.assign(attributes.getString("Password", text) ? text.text() : "");
  updatePath();
  return true;
}

// The order of the fields is the stream format and must match writeBinary. updatePath runs even
// after a failed read, so folder and name agree with the parts as they then are.
bool FUrl::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  int32_t port = 0;
  bool ok = protocol_.readFromStream(*stream) && host_.readFromStream(*stream) &&
            stream->readInt32(port) && file_.readFromStream(*stream);
  port_ = port;
  // Streams of class version 0 end after the file; reading two more texts from them would consume
  // the data that follows.
  if (ok && archive.getClassVersion("FUrl") >= 1)
    ok = user_.readFromStream(*stream) && password_.readFromStream(*stream);
  updatePath();
  return ok;
}

bool FUrl::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  // An empty text fills the password's place, because readBinary expects a text there.
  CmText noPassword;
  return stream && protocol_.writeToStream(*stream) && host_.writeToStream(*stream) &&
         stream->writeInt32(port_) && file_.writeToStream(*stream) &&
         user_.writeToStream(*stream) && noPassword.writeToStream(*stream);
}

// ---- The URL interface --------------------------------------------------------------------

const FUID FUrlInterface::kIid(0x6E0C4F21, 0x9B7A4D38, 0xA5E241C7, 0xD90B3F66);

FResult FW_COMCALL FUrl::queryInterface(const FUID& id, void** object) {
  if (object && id == FUrlInterface::kIid) {
    // The accessor is a member of this URL, so the reference has to be counted on the URL itself
    // to keep both alive.
    addRef();
    *object = static_cast<FUrlInterface*>(&urlAccessor_);
    return kResultOk;
  }
  return FPath::queryInterface(id, object);
}

FResult FW_COMCALL FUrl::Accessor::setText(const char* text) {
  owner->parse(text);
  return kResultOk;
}

FResult FW_COMCALL FUrl::Accessor::getText(char* buffer) {
  if (!buffer) return kInvalidArgument;
  CmText text;
  owner->toString(text);
  int n = text.length() < 1023 ? text.length() : 1023;
  std::memcpy(buffer, text.text(), size_t(n));
  buffer[n] = '\0';
  return kResultOk;
}

FResult FW_COMCALL FUrl::Accessor::setParts(const char* protocol, const char* host, int32_t port,
                                            const char* file) {
  owner->protocol_.assign(protocol);
  owner->host_.assign(host);
  owner->host_.trim();
  owner->port_ = port;
  owner->file_.assign(file);
  owner->file_.trim();
  // Credentials meant for the former host must not stay with the new one.
  owner->setCredentials("", "");
  owner->updatePath();
  return kResultOk;
}

FResult FW_COMCALL FUrl::Accessor::openStream(FStreamInterface** stream) {
  if (!stream) return kInvalidArgument;
  *stream = nullptr;
  if (!owner->findHandler() || !owner->handler_->open()) return kResultFalse;
  if (FStream* opened = owner->handler_->stream())
    opened->queryInterface(FStreamInterface::kInterfaceId, reinterpret_cast<void**>(stream));
  return kResultOk;
}
