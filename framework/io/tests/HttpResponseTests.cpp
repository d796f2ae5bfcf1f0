// The HTTP response header reader and Base64, on memory streams (no sockets).
#include <gtest/gtest.h>

#include <string>

#include "framework/io/HttpHandler.h"
#include "framework/io/MemoryStream.h"

namespace http_response_tests {

// Only the status and the lines that matter for it choose the action. Location counts on the 307
// but not on the 200, and the 401 with a Digest challenge fails. A response without Content-Length
// reports -1, while the header with an empty value reports 0, so callers can tell unknown from
// none. Bare line feeds end lines as well, as the 307 row shows.
TEST(HttpResponse, HeaderLinesMatchInAnyCaseAndShortLinesAreSafe) {
  struct Row {
    const char* bytes;
    FHttpResponse::Action action;
    int32_t status;
    int64_t length;
  };
  const Row rows[] = {
      {"HTTP/1.0 200 OK\r\ncontent-length: 10\r\n\r\nbody", FHttpResponse::kBody, 200, 10},
      {"HTTP/1.0 200 OK\r\nContent-Type: x\r\n\r\n", FHttpResponse::kBody, 200, -1},
      {"HTTP/1.0 200\r\nContent-Length:\r\nLocation\r\nX\r\n\r\n", FHttpResponse::kBody, 200, 0},
      {"HTTP/1.0 200 OK\r\nLocation: http://x/\r\n\r\n", FHttpResponse::kBody, 200, -1},
      {"HTTP/1.0 307 T\nlocation: http://y/\n\n", FHttpResponse::kRedirect, 307, -1},
      {"HTTP/1.0 401 U\r\nWWW-Authenticate: Digest\r\n\r\n", FHttpResponse::kFailed, 401, -1},
      {"HTTP/1.0 503 U\r\n\r\n", FHttpResponse::kFailed, 503, -1},
      {"", FHttpResponse::kFailed, 0, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    std::string bytes(row.bytes);
    FMemoryStream stream;
    stream.write(bytes.data(), int64_t(bytes.size()));
    stream.rewind();
    FHttpResponse response;
    readHttpResponse(stream, response);
    EXPECT_EQ(response.action, row.action);
    EXPECT_EQ(response.status, row.status);
    EXPECT_EQ(response.contentLength, row.length);
  }
}

// A header line over 8 KiB, or a header over 64 KiB in all, fails the response, and nothing
// past the limit is kept.
TEST(HttpResponse, LongLinesAndLongHeadersFail) {
  // Each line takes 20 bytes with its CR LF and 19 if only the LF is counted. The extra quarter
  // therefore keeps the total over the limit by either count.
  std::string manyLines;
  while (manyLines.size() <= size_t(kMaxHttpHeader) * 5 / 4)
    manyLines += "X-Line: 0123456789\r\n";
  struct Row {
    std::string bytes;
    FHttpResponse::Action action;
  };
  // The first row's long line has 3 + kMaxHttpLine - 8 bytes, five below the limit; the second has
  // three above it.
  const Row rows[] = {
      {"HTTP/1.0 200 OK\r\nX: " + std::string(kMaxHttpLine - 8, 'a') + "\r\n\r\n",
       FHttpResponse::kBody},
      {"HTTP/1.0 200 OK\r\nX: " + std::string(kMaxHttpLine, 'a') + "\r\n\r\n",
       FHttpResponse::kFailed},
      {"HTTP/1.0 200 OK\r\nX: " + std::string(16 << 20, 'a') + "\r\n\r\n",
       FHttpResponse::kFailed},
      {"HTTP/1.0 200 OK\r\n" + manyLines + "\r\n", FHttpResponse::kFailed},
  };
  for (const Row& row : rows) {
    // The trace shows the size, since one row holds 16 MiB of text.
    SCOPED_TRACE(row.bytes.size());
    FMemoryStream stream;
    stream.write(row.bytes.data(), int64_t(row.bytes.size()));
    stream.rewind();
    FHttpResponse response;
    readHttpResponse(stream, response);
    EXPECT_EQ(response.action, row.action);
    EXPECT_LE(response.header.length(), kMaxHttpHeader);
  }
}

// A success replaces the old text, and a refusal leaves the previous result in place, which is why
// YWI= is expected twice. Nine input bytes fill three groups without padding; two bytes need one
// equals sign.
TEST(HttpResponse, Base64RefusesBytesAbove0x7F) {
  CmText out("kept");
  EXPECT_TRUE(encodeBase64("user:pass", out));
  EXPECT_STREQ(out.text(), "dXNlcjpwYXNz");
  EXPECT_TRUE(encodeBase64("ab", out));
  EXPECT_STREQ(out.text(), "YWI=");
  EXPECT_FALSE(encodeBase64("caf\xe9", out));
  EXPECT_STREQ(out.text(), "YWI=");
}

}  // namespace http_response_tests
