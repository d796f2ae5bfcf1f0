/*
 * Drives the HTTP handler through FUrl against loopback servers that run inside the test. A
 * server's lambda gets the index of the request, counted from 0, and returns the raw answer, so
 * one server can first challenge and then accept. Most tests open the URL, stop the server and
 * compare the recorded request bytes. Logins go through a modal seam in place of a dialog, and
 * they need the open to run off the thread that delivers messages. Proxy settings live in the
 * global defaults, so the fixture switches the proxy off after each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "LoopbackServer.h"
#include "OpenOffMainThread.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/HttpHandler.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Messenger.h"
#include "framework/io/Url.h"

namespace http_tests {

// The tail of every expected request: the agent line is the last header line, and the empty line
// after it ends the header.
const std::string kAgent = "User-Agent: Quorvanix HTTP URL Handler\r\n\r\n";

// The file name goes in unescaped, so a blank in it tests the handler's own escaping. An empty
// name gives the root path.
std::string local(uint16_t port, const char* file) {
  return "http://127.0.0.1:" + std::to_string(port) + "/" + file;
}

// Answers the login dialog.
class LoginSeam : public FModalSeam {
 public:
  // The seam is installed for the object's lifetime. The destructor installs null and not the seam
  // that was there before, so two of these must not be nested.
  LoginSeam() { FModalSeam::install(this); }
  ~LoginSeam() { FModalSeam::install(nullptr); }
  // The cast is unchecked: only login requests may be run while this seam is installed. User and
  // password are filled in whatever the answer is, so a cancelled login also carries them and only
  // the return value tells the two apart.
  int runModal(CmObject* dialog) override {
    ++asked;
    auto* request = static_cast<FLoginRequest*>(dialog);
    title = request->title.text();
    request->user.assign("user");
    request->password.assign("pass");
    return answer;
  }
  int answer = kOk;
  int asked = 0;
  std::string title;
};

using io_test_support::openOffMainThread;

class Http : public ::testing::Test {
 protected:
  // The defaults group is global and outlives the test. Without this, later tests would still be
  // sent to a proxy that has stopped. Only the switch is reset; host, port and credentials stay
  // stored.
  void TearDown() override {
    FDefaultPool::global().getGroup("HttpHandlerDefaults", 0, true)->setInt("Use Proxy", 0);
  }
  void useProxy(uint16_t port, const char* user, const char* password) {
    FDefaults* group = FDefaultPool::global().getGroup("HttpHandlerDefaults", 0, true);
    group->setString("Proxy Host", "127.0.0.1");
    group->setInt("Proxy Port", port);
    group->setInt("Use Proxy", 1);
    group->setString("Proxy User", user);
    group->setString("Proxy Passwd", password);
  }
};

// The answer spells content-length in lower case to show that the length is found all the same,
// and the blank in the file name must reach the server as %20.
TEST_F(Http, APlainGetSendsTheExactRequestAndLeavesTheBody) {
  loopback::Server server([](int, const std::string&) {
    return "HTTP/1.0 200 OK\r\ncontent-length: 5\r\nContent-Type: text/plain\r\n\r\nhello";
  });
  ASSERT_TRUE(server.isListening());
  FUrl url(local(server.port(), "a b").c_str());
  ASSERT_TRUE(url.findHandler());
  FUrlHandler* handler = url.getHandler();
  ASSERT_TRUE(handler->open());
  EXPECT_EQ(handler->contentLength(), 5);
  // One byte more than the body, zeroed, so that the five bytes read form a terminated string.
  char body[6] = {};
  EXPECT_EQ(handler->stream()->read(body, 5), 5);
  EXPECT_STREQ(body, "hello");
  EXPECT_TRUE(handler->close());
  // The header is still readable after the close. Its lines end in a single LF, and the empty line
  // that ended it is left out.
  EXPECT_STREQ(static_cast<FUrlHttpHandler*>(handler)->getResponseHeader(),
               "HTTP/1.0 200 OK\ncontent-length: 5\nContent-Type: text/plain\n");
  server.stop();
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0], "GET /a%20b HTTP/1.0\r\nHost: 127.0.0.1\r\n" + kAgent);
}

TEST_F(Http, TheFileSystemOpensAnHttpUrlAndClosesItThroughTheHandler) {
  loopback::Server server([](int, const std::string&) { return "HTTP/1.0 200 OK\r\n\r\nbody"; });
  ASSERT_TRUE(server.isListening());
  FUrl url(local(server.port(), "f").c_str());
  FNFileSystem& files = FNFileSystem::instance();
  FStream* stream = files.openFile(&url, FFileStream::kRead, nullptr);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(stream->isKindOf("FUrlStream"));
  EXPECT_EQ(static_cast<FUrlStream*>(stream)->getUrl(), &url);
  char body[5] = {};
  EXPECT_EQ(stream->read(body, 4), 4);
  EXPECT_STREQ(body, "body");
  stream->addRef();  // kept past the close, to see what it knows then
  EXPECT_TRUE(files.closeStream(stream));
  EXPECT_EQ(url.getHandler()->stream(), nullptr) << "closed by the handler";
  EXPECT_EQ(static_cast<FUrlStream*>(stream)->getUrl(), nullptr) << "the handler let it go";
  EXPECT_FALSE(static_cast<NStream*>(stream)->isConnected());
  // A count of 0 shows that the test held the last reference: neither the file system nor the
  // handler kept one.
  EXPECT_EQ(stream->release(), 0);
}

// The request line carries the whole URL with its port, 80 here although the URL names none. The
// first request goes out without credentials; after the 407 it is repeated with dTpw, the Base64
// of u:p.
TEST_F(Http, AProxyGetsTheFullUrlAndAfter407TheProxyCredentials) {
  loopback::Server proxy([](int index, const std::string&) -> std::string {
    if (index == 0)
      return "HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=p\r\n\r\n";
    return "HTTP/1.0 200 OK\r\n\r\n";
  });
  useProxy(proxy.port(), "u", "p");
  FUrl url("http://far.example/x");
  ASSERT_TRUE(url.findHandler());
  EXPECT_TRUE(url.getHandler()->open());
  url.getHandler()->close();
  proxy.stop();
  auto requests = proxy.requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string line = "GET http://far.example:80/x HTTP/1.0\r\nHost: far.example\r\n";
  EXPECT_EQ(requests[0], line + kAgent);
  EXPECT_EQ(requests[1], line + "Proxy-Authorization: Basic dTpw\r\n" + kAgent);
}

// Og== is the Base64 of a single colon, that is, an empty user and an empty password. The 404 then
// fails the open and leaves no stream, but the second request has already been recorded. Header
// name and scheme are in lower case here and must still be recognised.
TEST_F(Http, EmptyProxyCredentialsStillSendTheBase64OfAColon) {
  loopback::Server proxy([](int index, const std::string&) -> std::string {
    return index == 0 ? "HTTP/1.0 407 No\r\nproxy-authenticate: basic\r\n\r\n"
                      : "HTTP/1.0 404 Not Found\r\n\r\n";
  });
  useProxy(proxy.port(), "", "");
  FUrl url("http://h/");
  ASSERT_TRUE(url.findHandler());
  EXPECT_FALSE(url.getHandler()->open()) << "404";
  EXPECT_EQ(url.getHandler()->stream(), nullptr);
  proxy.stop();
  ASSERT_EQ(proxy.requests().size(), 2u);
  EXPECT_NE(proxy.requests()[1].find("Proxy-Authorization: Basic Og==\r\n"), std::string::npos);
}

TEST_F(Http, A401AsksForALoginAndRepeatsWithBasicAuthorization) {
  LoginSeam seam;
  loopback::Server server([](int index, const std::string&) -> std::string {
    if (index == 0) return "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=r\r\n\r\n";
    return "HTTP/1.0 200 OK\r\n\r\n";
  });
  FUrl url(local(server.port(), "secret").c_str());
  ASSERT_TRUE(url.findHandler());
  // The open waits for the login answer, so it has to run on a thread other than the one that
  // delivers the message.
  EXPECT_TRUE(openOffMainThread(url.getHandler()));
  EXPECT_EQ(seam.asked, 1);
  EXPECT_EQ(seam.title, "Authentication needed");
  url.getHandler()->close();
  server.stop();
  ASSERT_EQ(server.requests().size(), 2u);
  // The credentials are the Base64 of user:pass, as the seam filled them in, and their line stands
  // between Host and User-Agent.
  EXPECT_EQ(server.requests()[1],
            "GET /secret HTTP/1.0\r\nHost: 127.0.0.1\r\nAuthorization: Basic dXNlcjpwYXNz\r\n" +
                kAgent);
}

TEST_F(Http, ACancelledLoginFailsTheOpen) {
  LoginSeam seam;
  seam.answer = FModalSeam::kCancel;
  loopback::Server server([](int, const std::string&) {
    return "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic\r\n\r\n";
  });
  FUrl url(local(server.port(), "").c_str());
  ASSERT_TRUE(url.findHandler());
  EXPECT_FALSE(openOffMainThread(url.getHandler()));
  server.stop();
  // One request only: after a cancel nothing is repeated, although the seam did fill in a user and
  // a password.
  EXPECT_EQ(server.requests().size(), 1u);
}

// On the main thread the login dialog could not run while open waited for it: the open fails
// at once and no dialog is asked for.
TEST_F(Http, AChallengeOnTheMainThreadFailsAtOnce) {
  LoginSeam seam;
  loopback::Server server([](int, const std::string&) {
    return "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic\r\n\r\n";
  });
  FMessenger::instance()->dispatch();  // this thread delivers: it is the main thread
  FUrl url(local(server.port(), "").c_str());
  ASSERT_TRUE(url.findHandler());
  EXPECT_FALSE(url.getHandler()->open());
  // Delivers whatever might still be queued. Without this, a login message left behind by the open
  // would go unnoticed and the count of 0 would prove little.
  FMessenger::instance()->dispatch();
  EXPECT_EQ(seam.asked, 0);
  server.stop();
}

// Nobody delivers the login message: the wait ends after its time-out, and the message is
// withdrawn (no dialog comes later).
TEST_F(Http, AnUnansweredLoginWaitEndsAfterItsTimeOut) {
  LoginSeam seam;
  loopback::Server server([](int, const std::string&) {
    return "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic\r\n\r\n";
  });
  FUrl url(local(server.port(), "").c_str());
  ASSERT_TRUE(url.findHandler());
  auto* handler = static_cast<FUrlHttpHandler*>(url.getHandler());
  // The third value is the login wait. Only this one is short, so the open ends because of it and
  // not because of a slow connection or answer.
  handler->setTimeouts(5000, 5000, 200);
  // Starts as true, so that the expected false can only come from the open itself.
  bool opened = true;
  // A plain thread and a join, with no dispatch in between: the message must stay undelivered for
  // the whole wait.
  std::thread opener([&] { opened = handler->open(); });
  opener.join();
  EXPECT_FALSE(opened);
  FMessenger::instance()->dispatch();
  EXPECT_EQ(seam.asked, 0);
  // A withdrawn message that still held the handler would show here as a higher count.
  EXPECT_EQ(handler->getRefCount(), 1);
  server.stop();
}

// A server that takes the request and never answers: the read time-out ends the open.
TEST_F(Http, AServerThatNeverAnswersTimesOut) {
  loopback::Server server(nullptr, true);  // reads until the client closes, answers nothing
  FUrl url(local(server.port(), "").c_str());
  ASSERT_TRUE(url.findHandler());
  auto* handler = static_cast<FUrlHttpHandler*>(url.getHandler());
  // Here the second value, the wait for an answer, is the short one.
  handler->setTimeouts(5000, 300, 5000);
  EXPECT_FALSE(handler->open());
  server.stop();
}

// A body shorter than its Content-Length is an error to its reader; a read past the body's end
// gets only the body.
TEST_F(Http, ABodyShorterThanItsLengthIsAnError) {
  struct Row {
    const char* answer;
    int64_t ask;
    int64_t got;
  };
  // Ten bytes are promised and five arrive: the read returns -1, not 5. In the second row 14 bytes
  // are sent but the length of 5 cuts the body there. Without a length the end of the connection
  // ends the body, and a short read is no error.
  const Row rows[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhello", 10, -1},
      {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello and more", 10, 5},
      {"HTTP/1.0 200 OK\r\n\r\nhello", 10, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    const std::string answer = row.answer;
    loopback::Server server([&](int, const std::string&) { return answer; });
    FUrl url(local(server.port(), "").c_str());
    ASSERT_TRUE(url.findHandler());
    ASSERT_TRUE(url.getHandler()->open());
    char body[16] = {};
    EXPECT_EQ(url.getHandler()->stream()->read(body, row.ask), row.got);
    url.getHandler()->close();
    server.stop();
  }
}

// The first server challenges, then redirects the authorised request to the second one. Same host
// but another port is enough to drop the Authorization line, which the exact comparison of the
// second server's request proves.
TEST_F(Http, ARedirectToAnotherPortDropsTheCredentials) {
  LoginSeam seam;
  // The target server must exist first, because its port is part of the Location that the other
  // one sends.
  loopback::Server second([](int, const std::string&) { return "HTTP/1.0 200 OK\r\n\r\n"; });
  const std::string target = local(second.port(), "moved");
  // The return type is spelled out because one branch returns a literal and the other a
  // std::string, which would not deduce to one type.
  loopback::Server first([&](int index, const std::string&) -> std::string {
    if (index == 0) return "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic\r\n\r\n";
    return "HTTP/1.0 302 Found\r\nLocation: " + target + "\r\n\r\n";
  });
  FUrl url(local(first.port(), "start").c_str());
  ASSERT_TRUE(url.findHandler());
  EXPECT_TRUE(openOffMainThread(url.getHandler()));
  url.getHandler()->close();
  first.stop();
  second.stop();
  ASSERT_EQ(first.requests().size(), 2u);
  EXPECT_NE(first.requests()[1].find("Authorization: Basic"), std::string::npos);
  ASSERT_EQ(second.requests().size(), 1u);
  EXPECT_EQ(second.requests()[0], "GET /moved HTTP/1.0\r\nHost: 127.0.0.1\r\n" + kAgent);
  // The URL object itself has moved to the new address.
  EXPECT_EQ(url.getPort(), second.port());
}

TEST_F(Http, RedirectsStopAfterFiveAndHttpsIsNeverFollowed) {
  // Filled in after the server is made, since only then is the port known. The lambda holds it by
  // reference, so it must be set before the first request and outlive the server.
  std::string self;
  loopback::Server loop([&](int, const std::string&) {
    return "HTTP/1.0 301 Moved\r\nLocation: " + self + "\r\n\r\n";
  });
  self = local(loop.port(), "again");
  FUrl url(self.c_str());
  ASSERT_TRUE(url.findHandler());
  EXPECT_FALSE(url.getHandler()->open());
  loop.stop();
  // The first request is not a retry: with a limit of five, the server sees six.
  EXPECT_EQ(loop.requests().size(), size_t(1 + FUrlHttpHandler::kMaxRetries));

  loopback::Server toHttps([](int, const std::string&) {
    return "HTTP/1.0 302 Found\r\nLocation: https://127.0.0.1/\r\n\r\n";
  });
  FUrl secure(local(toHttps.port(), "").c_str());
  ASSERT_TRUE(secure.findHandler());
  EXPECT_FALSE(secure.getHandler()->open());
}

// The URL is parsed and finds a handler like any other; the refusal comes from open.
TEST_F(Http, HttpsIsRefusedWithoutAByteSent) {
  loopback::Server server(nullptr, true);
  std::string text = "https://user:pw@127.0.0.1:" + std::to_string(server.port()) + "/x";
  FUrl url(text.c_str());
  EXPECT_EQ(FUrl("https://h/").getPort(), 443);
  ASSERT_TRUE(url.findHandler());
  EXPECT_FALSE(url.getHandler()->open());
  // The first connection the server sees is this one.
  NStream probe;
  ASSERT_TRUE(probe.connect("127.0.0.1", server.port(), 6));
  probe.write("probe", 5);
  probe.close();
  // Wait for the probe to be recorded before stopping. Had the handler connected earlier, its
  // connection would stand first in the list in place of the probe.
  ASSERT_TRUE(server.waitForRequests(1));
  server.stop();
  EXPECT_EQ(server.requests()[0], "probe");
}

}  // namespace http_tests
