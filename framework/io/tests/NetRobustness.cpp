// Randomised robustness run of the network readers, fed through memory streams (no sockets):
// the HTTP response header, the URL parser, the messenger's message frame and the presence
// datagram. From a fixed seed it mutates valid inputs and checks that every reader stops
// cleanly and answers something consistent.
//   fw_io_net_robustness [iterations] [seed]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Mutator.h"
#include "framework/base/String.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/HttpHandler.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"
#include "framework/io/NetMessenger.h"
#include "framework/io/Registration.h"
#include "framework/io/Url.h"

namespace net_robustness {

using robustness::Bytes;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes frameOf(const char* receiver, FMessage& message) {
  FMemoryStream stream;
  stream.setByteSwap(1);
  writeStreamString(stream, receiver);
  stream.writeInt32(0);
  FBinaryArchive archive(&stream, true);
  message.writeBinary(archive);
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

struct Seeds {
  std::vector<Bytes> http, urls, frames, presence;
};

Seeds makeSeeds() {
  Seeds seeds;
  for (const char* text :
       {"HTTP/1.0 200 OK\r\nContent-Length: 12\r\nContent-Type: text/plain\r\n\r\nhello world!",
        "HTTP/1.0 302 Found\r\nLocation: http://h:81/next\r\n\r\n",
        "HTTP/1.0 401 U\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n",
        "HTTP/1.0 407 P\r\nProxy-Authenticate: Basic\r\n\r\n"})
    seeds.http.push_back(bytesOf(text));
  for (const char* text : {"http://user:pw@host:8080/a/b%20c.txt?x=1", "file:///C:/a/b",
                           "stmp://10.0.0.1:6991/", "https://h"})
    seeds.urls.push_back(bytesOf(text));
  FMessage message("hello");
  message.setInt64("n", 7);
  message.setText("t", "text");
  message.setObject("s", new CmString("string"), true);
  seeds.frames.push_back(frameOf("Inbox", message));
  seeds.presence.push_back(bytesOf(std::string(NPresence::kAnnounce) +
                                   "Sondrel_Player 3.0 6991 HOST 10.0.0.1 10.0.0.2"));
  seeds.presence.push_back(bytesOf("bye byeSondrel 3.0 6991 HOST"));
  return seeds;
}

int failures = 0;
void check(bool ok, const char* what) {
  if (!ok && ++failures <= 10) fprintf(stderr, "inconsistent: %s\n", what);
}

void readHttp(const Bytes& data) {
  FMemoryStream stream;
  stream.write(data.data(), int64_t(data.size()));
  stream.rewind();
  FHttpResponse response;
  readHttpResponse(stream, response);
  // Each line gains at most one "\n" (a last line without its end).
  check(response.header.length() <= int(data.size()) + 1, "header longer than the input");
  check(response.action != FHttpResponse::kBody || (response.status < 400 || response.status > 599),
        "an error status with a body");
}

void parseUrl(const Bytes& data) {
  std::string text(data.begin(), data.end());
  FUrl url(text.c_str());
  CmText full;
  url.toString(full);
  FUrl again(full.text());
  check(again.getPort() == url.getPort() || url.getHost()[0] == '\0', "port lost in a round trip");
  CmText coded(text.c_str());
  encodeUrlText(coded);
  CmText decoded(coded);
  decodeUrlText(decoded);
  check(decoded.compare(CmText(text.c_str())) == 0, "percent coding does not round-trip");
}

void readFrame(const Bytes& data) {
  FMemoryStream stream;
  stream.setByteSwap(1);
  stream.write(data.data(), int64_t(data.size()));
  stream.rewind();
  CmText receiver;
  FMessage* message = nullptr;
  bool ok = NMessenger::readFrame(stream, receiver, message);
  check(ok == (message != nullptr), "a frame result without its message");
  if (message) message->release();
}

// No name look-ups here: sender names resolve to nothing.
bool resolveNothing(const char*, CmTextBase&) { return false; }

void parsePresence(const Bytes& data) {
  std::vector<FMessage*> messages =
      NPresence::parse(reinterpret_cast<const char*>(data.data()), int32_t(data.size()),
                       "127.0.0.1", "SELF", &resolveNothing);
  for (FMessage* message : messages) {
    check(message->getInt64("kMsgRemotePort") > 0, "a presence without a port");
    message->release();
  }
}

}  // namespace net_robustness

int main(int argc, char** argv) {
  using namespace net_robustness;
  registerFrameworkIo();
  const long iterations = argc > 1 ? atol(argv[1]) : 5000;
  const unsigned seed = argc > 2 ? unsigned(atol(argv[2])) : 41u;
  std::mt19937 random(seed);
  const Seeds seeds = makeSeeds();
  auto pick = [&](const std::vector<Bytes>& list) {
    return robustness::mutate(list[size_t(random()) % list.size()], random);
  };
  for (long i = 0; i < iterations; ++i) {
    readHttp(pick(seeds.http));
    parseUrl(pick(seeds.urls));
    readFrame(pick(seeds.frames));
    parsePresence(pick(seeds.presence));
  }
  if (failures) {
    printf("%d inconsistent results (seed %u)\n", failures, seed);
    return 1;
  }
  printf("%ld inputs of each reader read without a fault (seed %u)\n", iterations, seed);
  return 0;
}
