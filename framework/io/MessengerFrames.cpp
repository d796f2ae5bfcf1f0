#include "framework/io/NetMessenger.h"

#include <cstring>

#include "framework/base/String.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"

namespace {

thread_local bool gRefusedClass = false;

// What a peer's bytes may build: the message, its attribute sets and values, strings.
bool allowedFromPeer(const char* className) {
  static const char* const kAllowed[] = {
      "CmObject",   "CmString",         "FMessage",        "FAttributes", "Attributes",
      "FAttrList",  "FAttributeValue",  "FStringIDAttribute", "FIntIDAttribute",
      "FStringList", "FIntList",        "FFloatList"};
  for (const char* name : kAllowed)
    if (className && std::strcmp(className, name) == 0) return true;
  gRefusedClass = true;
  return false;
}

// A peer's frame as the reader sees it: at most kMaxFrameBytes, read from the connection in
// chunks, its end reported as the cap (so a length the frame gives is checked against that),
// forward seeks made by reading. A short read or a step past the cap fails the stream for good.
class FrameStream : public FStream {
 public:
  explicit FrameStream(FStream& inner) : inner_(inner) { setByteSwap(inner.getByteSwap()); }
  FrameStream(const FrameStream&) = delete;
  FrameStream& operator=(const FrameStream&) = delete;
  CmObject* clone() const override { return nullptr; }  // bound to one reading

  int64_t read(void* buffer, int64_t count) override {
    if (failed_ || count <= 0) return 0;
    if (count > NMessenger::kMaxFrameBytes - position_) {
      failed_ = true;
      return 0;
    }
    auto* bytes = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
      const int64_t step = count - done < kChunk ? count - done : kChunk;
      const int64_t got = inner_.read(bytes + done, step);
      if (got <= 0) break;
      done += got;
    }
    position_ += done;
    if (done < count) failed_ = true;
    return done;
  }
  int64_t write(const void*, int64_t) override { return -1; }
  // The end is the cap: asked for it, the stream answers without moving (bytesLeft asks so).
  int64_t seek(int64_t offset, int32_t mode) override {
    if (mode == seekFromEnd) return NMessenger::kMaxFrameBytes + offset;
    const int64_t target = mode == seekFromCurrent ? position_ + offset : offset;
    if (failed_ || target < position_ || target > NMessenger::kMaxFrameBytes) return -1;
    char scratch[4096];
    while (position_ < target) {
      const int64_t step = target - position_ < int64_t(sizeof scratch) ? target - position_
                                                                         : int64_t(sizeof scratch);
      if (read(scratch, step) != step) return -1;
    }
    return position_;
  }
  int64_t tell() override { return position_; }
  void rewind() override {}
  bool isGood() override { return !failed_ && inner_.isGood(); }

 private:
  static constexpr int64_t kChunk = 64 << 10;
  FStream& inner_;
  int64_t position_ = 0;
  bool failed_ = false;
};

}  // namespace

namespace NPresence {

namespace {

std::string underscored(const char* text) {
  std::string out(text ? text : "");
  for (char& c : out)
    if (c == ' ') c = '_';
  return out;
}

std::string blanked(std::string text) {
  for (char& c : text)
    if (c == '_') c = ' ';
  return text;
}

}  // namespace

std::string build(bool announce, const char* program, const char* version, uint16_t tcpPort,
                  const char* hostName, const std::vector<std::string>& addresses) {
  std::string text = announce ? kAnnounce : kDeparture;
  text += underscored(program);
  text += ' ';
  text += underscored(version);
  text += ' ';
  text += std::to_string(unsigned(tcpPort));
  text += ' ';
  bool known = hostName && *hostName;
  text += known ? hostName : "unknown";
  if (known)
    for (const std::string& address : addresses) text += ' ' + address;
  return text;
}

std::vector<FMessage*> parse(const char* bytes, int32_t size, const char* sourceAddress,
                             const char* ownName) {
  std::vector<FMessage*> messages;
  if (!bytes || size <= 0 || !sourceAddress || !*sourceAddress) return messages;
  std::string text(bytes, size_t(size));
  text.resize(std::strlen(text.c_str()));  // up to the NUL
  CmText trimmed(text.c_str());
  trimmed.trim();
  text = trimmed.text();
  const char* kind;
  size_t start;
  if (text.compare(0, 24, kAnnounce) == 0) {
    kind = "kNetAvailableMessage";
    start = 24;
  } else if (text.compare(0, 7, kDeparture) == 0) {
    kind = "kNetByeByeMessage";
    start = 7;
  } else {
    return messages;
  }
  // Program, version, port, sender; addresses after them are the sender's claim and unused.
  std::vector<std::string> fields;
  size_t at = start;
  while (fields.size() < 4) {
    size_t blank = text.find(' ', at);
    fields.push_back(text.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
    if (blank == std::string::npos) break;
    at = blank + 1;
  }
  if (fields.size() < 4) return messages;
  if (ownName && *ownName && CmText(ownName).compare(fields[3].c_str(), kCaseIgnore) == 0)
    return messages;
  const std::string& portText = fields[2];
  if (portText.empty() || portText.size() > 5 ||
      portText.find_first_not_of("0123456789") != std::string::npos)
    return messages;
  const int64_t port = std::stoll(portText);
  if (port < 1 || port > 65535) return messages;
  auto* message = new FMessage(kind);
  message->setObject("kNetProgramName", new CmString(blanked(fields[0]).c_str()), true);
  message->setObject("kNetProgramVersion", new CmString(blanked(fields[1]).c_str()), true);
  message->setObject("Sender", new CmString(fields[3].c_str()), true);
  message->setInt64("kMsgRemotePort", port);
  message->setObject("kMsgRemoteIPAddr", new CmString(sourceAddress), true);
  messages.push_back(message);
  return messages;
}

}  // namespace NPresence

bool NMessenger::writeFrame(FStream& stream, const char* receiver, FMessage* message) {
  if (!message) return false;
  // The frame is made in memory: the archive's offsets then count from the message's start,
  // as the reader's do, whatever the target stream tells (a socket tells bytes read).
  FMemoryStream frame;
  frame.setByteSwap(stream.getByteSwap());
  if (!writeStreamString(frame, receiver) || !frame.writeInt32(0)) return false;
  {
    FBinaryArchive archive(&frame, true);
    if (!message->writeBinary(archive)) return false;
  }
  return stream.write(frame.getBuffer(), frame.getSize()) == frame.getSize();
}

bool NMessenger::readFrame(FStream& stream, CmTextBase& receiver, FMessage*& message) {
  message = nullptr;
  FrameStream frame(stream);
  int32_t zero = -1;
  if (!receiver.readFromStream(frame) || !frame.readInt32(zero) || zero != 0) return false;
  FBinaryArchive archive(&frame, false);
  archive.setClassFilter(&allowedFromPeer);
  gRefusedClass = false;
  auto* read = new FMessage;
  if (!read->readBinary(archive) || gRefusedClass || archive.getStatus() != 0) {
    read->release();
    return false;
  }
  message = read;
  return true;
}
