// Valid inputs of the network readers: HTTP response headers, URL texts, a messenger frame and
// presence datagrams. The robustness run mutates them; the fuzzers' seed corpora are written
// from them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/String.h"
#include "framework/io/AttrLists.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"
#include "framework/io/NetMessenger.h"

namespace net_seeds {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A frame as the messenger sends it: receiver name, a word (0 in a good frame), the message's
// binary form.
inline Bytes frameOf(const char* receiver, FMessage& message, int32_t zero = 0) {
  FMemoryStream stream;
  stream.setByteSwap(1);
  writeStreamString(stream, receiver);
  stream.writeInt32(zero);
  FBinaryArchive archive(&stream, true);
  message.writeBinary(archive);
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

// Frames made to hurt: a message holding a message, levels deep; a message holding one that
// holds itself by a bare pointer. The caller releases each.
inline FMessage* nestedMessage(int levels) {
  auto* outer = new FMessage("deep");
  FMessage* chain = outer;
  for (int i = 0; i < levels; ++i) {
    auto* next = new FMessage("deep");
    chain->setObject("m", next, true);
    chain = next;
  }
  return outer;
}

inline FMessage* selfHoldingMessage() {
  auto* holder = new FMessage("holder");
  auto* self = new FMessage("self");
  self->setObject("self", self, false);
  holder->setObject("m", self, true);
  return holder;
}

// Reads data as one frame through a memory stream; the message (null when refused) is the
// caller's to release.
inline bool readFrameOf(const Bytes& data, CmTextBase& receiver, FMessage*& message) {
  FMemoryStream stream;
  stream.setByteSwap(1);
  stream.write(data.data(), int64_t(data.size()));
  stream.rewind();
  return NMessenger::readFrame(stream, receiver, message);
}

// Found by the frame fuzzer (124 bytes): a string attribute whose archive status failed after
// its object was read; the object leaked.
inline const uint8_t kFrameFinding0[] = {
    0x00, 0x00, 0x00, 0x06, 0x49, 0x6e, 0x62, 0x6f, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x06, 0x68, 0x65, 0x6c, 0x6c, 0x6f, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x08, 0xff, 0xff, 0xff, 0xfe, 0x00, 0x00, 0x00, 0x09, 0x43, 0x6d, 0x4f, 0x62, 0x6a, 0x65,
    0x63, 0x74, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x09, 0x43, 0x6d, 0x53,
    0x74, 0x72, 0x69, 0x6e, 0x67, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x05, 0x74, 0x74, 0x78, 0x65, 0x00, 0x00, 0x02, 0x73, 0x22, 0x00, 0x00, 0x80, 0x00, 0x00,
    0x47, 0x00, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x07, 0x73, 0x74, 0x72, 0x2c, 0x2c, 0x2c, 0x31,
    0x2c, 0x2c, 0x2c, 0x2c, 0x2c, 0x2c, 0x2c, 0x2c, 0x69, 0x6e, 0x67, 0x00,
};

// A frame whose set holds the old form of an object list promising one object the frame
// never brings (122 bytes): the empty list a writer makes, its sub-kind (201) and count (0)
// at the frame's end turned into the old form's (1) and one. The receiver read it for ever.
inline Bytes promisedObjectFrame() {
  FMessage message("hello from a peer");
  auto* set = new FAttributes;
  set->setObject("listed", new FObjectList(true), true);
  message.setObject("settings", set, true);
  Bytes bytes = frameOf("Inbox", message);
  const Bytes emptyList = {0x00, 0xc9, 0x00, 0x00, 0x00, 0x00};
  const Bytes oneOldObject = {0x00, 0x01, 0x00, 0x00, 0x00, 0x01};
  if (bytes.size() >= emptyList.size() &&
      Bytes(bytes.end() - 6, bytes.end()) == emptyList)
    std::copy(oneOldObject.begin(), oneOldObject.end(), bytes.end() - 6);
  return bytes;
}

// Found by the frame fuzzer from that frame, each read for ever before: its first `keep`
// bytes, then `tail` (a longer promise of null objects; a class head or name where the
// promised object should start; a second set that repeats the promise).
struct PromiseFinding {
  size_t keep;
  Bytes tail;
};

inline std::vector<PromiseFinding> promiseFindings() {
  return {
      {120, {0x0d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {122, {0x00, 0x00, 0x00, 0x43, 0x6d, 0x4c, 0x69, 0x6e, 0x6b, 0x65, 0x64, 0x00}},
      {121, {0x46, 0x53, 0x74, 0x72, 0x69, 0x6e, 0x67, 0x4c, 0x00}},
      {118, {0x43, 0x6d, 0x53, 0x74, 0x72, 0x69, 0x6e, 0x67}},
      {112, {0xcb, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x73, 0x65, 0x74, 0x74,
             0x69, 0x6e, 0x67, 0x73, 0x00, 0x00, 0x22, 0xff, 0xff, 0xff, 0xfe, 0x00, 0x00, 0x00,
             0x09, 0x43, 0x6d, 0x4f, 0x62, 0x6a, 0x65, 0x63, 0x74, 0x00, 0x00, 0x00, 0xff, 0xff,
             0xff, 0xff, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x0b, 0x41, 0x74, 0x74, 0x72, 0x69,
             0x62, 0x75, 0x74, 0x65, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
  };
}

inline std::vector<Bytes> frameFindings() {
  std::vector<Bytes> found = {Bytes(kFrameFinding0, kFrameFinding0 + sizeof kFrameFinding0),
                              promisedObjectFrame()};
  for (const PromiseFinding& finding : promiseFindings()) {
    Bytes bytes = promisedObjectFrame();
    bytes.resize(std::min(finding.keep, bytes.size()));
    bytes.insert(bytes.end(), finding.tail.begin(), finding.tail.end());
    found.push_back(bytes);
  }
  return found;
}

struct Seeds {
  std::vector<Bytes> http, urls, frames, presence;
};

inline Seeds makeSeeds() {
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
  seeds.presence.push_back(bytesOf(
      NPresence::build(true, "Sondrel Player", "3.0", 6991, "HOST", {"10.0.0.1", "10.0.0.2"})));
  seeds.presence.push_back(bytesOf(NPresence::build(false, "Sondrel", "3.0", 6991, "HOST", {})));
  return seeds;
}

}  // namespace net_seeds
