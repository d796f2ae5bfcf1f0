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
#include "NetSeeds.h"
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

using net_seeds::bytesOf;
using net_seeds::frameOf;
using net_seeds::makeSeeds;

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
  CmText receiver;
  FMessage* message = nullptr;
  bool ok = net_seeds::readFrameOf(data, receiver, message);
  check(ok == (message != nullptr), "a frame result without its message");
  if (message) message->release();
}

void parsePresence(const Bytes& data) {
  std::vector<FMessage*> messages =
      NPresence::parse(reinterpret_cast<const char*>(data.data()), int32_t(data.size()),
                       "127.0.0.1", "SELF");
  check(messages.size() <= 1, "more than one peer from one datagram");
  for (FMessage* message : messages) {
    const int64_t port = message->getInt64("kMsgRemotePort");
    check(port >= 1 && port <= 65535, "a presence port outside 1-65535");
    auto* address = static_cast<CmString*>(message->getObject("kMsgRemoteIPAddr"));
    check(address && std::string(address->text()) == "127.0.0.1", "an address not the source");
    message->release();
  }
}

// Frames made to hurt: messages nested far past the limit, a message holding itself, a frame
// cut short after a count. Each must be refused.
std::vector<Bytes> hostileFrames() {
  std::vector<Bytes> frames;
  // Messages nested past the limit; a message record whose attribute refers back to that record
  // (a bare pointer to itself).
  for (FMessage* hostile : {net_seeds::nestedMessage(200), net_seeds::selfHoldingMessage()}) {
    frames.push_back(frameOf("Inbox", *hostile));
    hostile->release();
  }
  // A frame whose last attribute is cut off.
  FMessage cut("cut");
  cut.setInt64("n", 1);
  cut.setText("t", "text");
  Bytes shortened = frameOf("Inbox", cut);
  shortened.resize(shortened.size() - 3);
  frames.push_back(shortened);
  return frames;
}

void readHostileFrames() {
  for (const Bytes& data : hostileFrames()) {
    CmText receiver;
    FMessage* message = nullptr;
    check(!net_seeds::readFrameOf(data, receiver, message),
          data.size() > 1000 ? "a frame nested past the limit" : "a self-referring or cut frame");
    if (message) message->release();
  }
  // A header line of 16 MB, and a header of many short lines, both refused.
  for (const std::string& header :
       {"HTTP/1.0 200 OK\r\nX: " + std::string(16 << 20, 'a') + "\r\n\r\n",
        "HTTP/1.0 200 OK\r\n" + [] {
          std::string lines;
          for (int i = 0; i < 20000; ++i) lines += "X-Line: abc\r\n";
          return lines;
        }() + "\r\n"}) {
    FMemoryStream stream;
    stream.write(header.data(), int64_t(header.size()));
    stream.rewind();
    FHttpResponse response;
    readHttpResponse(stream, response);
    check(response.action == FHttpResponse::kFailed && response.header.length() <= kMaxHttpHeader,
          "an oversized header accepted");
  }
}

}  // namespace net_robustness

int main(int argc, char** argv) {
  using namespace net_robustness;
  registerFrameworkIo();
  const long iterations = argc > 1 ? atol(argv[1]) : 5000;
  const unsigned seed = argc > 2 ? unsigned(atol(argv[2])) : 41u;
  std::mt19937 random(seed);
  const net_seeds::Seeds seeds = makeSeeds();
  auto pick = [&](const std::vector<Bytes>& list) {
    return robustness::mutate(list[size_t(random()) % list.size()], random);
  };
  readHostileFrames();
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
