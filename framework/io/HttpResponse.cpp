/*
 * Encodes Basic credentials, splits a stream into lines and reads a response header up to the
 * point where the next step is known. readHttpResponse takes its lines from readStreamLine and
 * stops early at a redirect or Basic challenge it accepts; otherwise it goes on to the end of the
 * header and judges by the status.
 */
#include "framework/io/HttpHandler.h"

#include <cstring>
#include <string>

#include "framework/io/Socket.h"

// Each group of three bytes becomes four characters of 6 bits each, and missing bytes become "=".
// The two bytes of "a:" give "YTo=". Null is encoded like an empty text.
bool encodeBase64(const char* text, CmTextBase& out) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  size_t n = std::strlen(reinterpret_cast<const char*>(p));
  for (size_t i = 0; i < n; ++i)
    if (p[i] > 0x7F) return false;
  std::string result;
  for (size_t i = 0; i < n; i += 3) {
    uint32_t block = uint32_t(p[i]) << 16;
    if (i + 1 < n) block |= uint32_t(p[i + 1]) << 8;
    if (i + 2 < n) block |= p[i + 2];
    result += kAlphabet[(block >> 18) & 63];
    result += kAlphabet[(block >> 12) & 63];
    result += i + 1 < n ? kAlphabet[(block >> 6) & 63] : '=';
    result += i + 2 < n ? kAlphabet[block & 63] : '=';
  }
  out.assign(result.c_str());
  return true;
}

// Returns the length without the line break, -1 on abort or at the end of the stream, and -2 when
// maxLength is reached first. Reading single bytes leaves everything after the break in the
// stream, which is how the body stays there for the caller. The limit counts the break: with 4,
// "abc\n" passes and "abcd" gives -2.
int32_t readStreamLine(FBinaryIO& stream, CmTextBase& text, const std::atomic<bool>* aborted,
                       int32_t maxLength) {
  text.assign("");
  std::string line;
  int64_t last = 1;
  while (!(aborted && aborted->load())) {
    if (maxLength > 0 && int64_t(line.size()) >= maxLength) return -2;
    char c = 0;
    last = stream.read(&c, 1);
    if (last != 1 || c == 0) break;
    line += c;
    if (c == '\n') break;
  }
  if (!line.empty() && line.back() == '\n') {
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  text.assign(line.c_str());
  if (aborted && aborted->load()) return -1;
  // A last line without a break is still delivered; the end is reported when nothing was read
  // before it.
  if (last == 0 && line.empty()) return -1;
  return text.length();
}

namespace {

// The value after the header's ':' when the line starts with name (any case); else null.
const char* headerValue(const CmText& line, const char* name) {
  int n = int(std::strlen(name));
  if (line.length() < n || line.compareN(name, n, kCaseIgnore) != 0) return nullptr;
  const char* value = line.text() + n;
  while (*value == ' ' || *value == '\t') ++value;
  return value;
}

bool startsWithBasic(const char* value) {
  return value && CmText(value).compareN("Basic", 5, kCaseIgnore) == 0;
}

}  // namespace

void readHttpResponse(FStream& stream, FHttpResponse& response) {
  response = FHttpResponse();
  bool first = true;
  CmText line;
  for (;;) {
    int32_t length = readStreamLine(stream, line, nullptr, kMaxHttpLine);
    // At the end of the stream length is -1, so the sum adds nothing and the loop ends at the next
    // check.
    if (length == -2 || response.header.length() + length + 1 > kMaxHttpHeader) {
      response.header.assign("");
      response.action = FHttpResponse::kFailed;
      return;
    }
    if (length <= 0) break;
    response.header.append(line);
    response.header.append("\n");
    if (first) {
      first = false;
      int space = line.findChar(' ');
      response.status = space >= 0 ? int32_t(CmText(line.text() + space + 1).toInt64()) : 0;
      continue;
    }
    int32_t status = response.status;
    if (const char* value = headerValue(line, "Content-Length:")) {
      response.contentLength = CmText(value).toInt64();
    } else if (const char* value = headerValue(line, "Location:")) {
      // With another status the line is kept in the header but decides nothing. An accepted one
      // returns at once, leaving the remaining lines unread.
      if (status != 301 && status != 302 && status != 307) continue;
      response.location.assign(value);
      response.action = FHttpResponse::kRedirect;
      return;
    } else if (const char* value = headerValue(line, "Proxy-Authenticate:")) {
      if (status != 407 || !startsWithBasic(value)) continue;
      response.action = FHttpResponse::kProxyChallenge;
      return;
    } else if (const char* value = headerValue(line, "WWW-Authenticate:")) {
      // A challenge of another scheme is passed over, so a later line offering Basic can still be
      // accepted.
      if (status != 401 || !startsWithBasic(value)) continue;
      response.action = FHttpResponse::kServerChallenge;
      return;
    }
  }
  // A 401 or 407 without a Basic challenge ends here as failed.
  bool failed = (response.status >= 400 && response.status <= 599) || response.header.isEmpty();
  response.action = failed ? FHttpResponse::kFailed : FHttpResponse::kBody;
}
