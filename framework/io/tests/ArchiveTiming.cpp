// Timing figures (not a test): reads and writes a 1 MB Defaults-style XML document, writes
// and reads a binary archive of 100000 entries, and reads a 10 MB binary archive of nested sets
// and messages (best of ten; the nesting and size checks are on this path). Goals: XML read at
// 20 MB/s or better; the binary round trip under 0.5 s.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"
#include "framework/base/String.h"
#include "framework/io/AttrLists.h"
#include "framework/io/Registration.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A 10 MB archive: 8 MB of groups of numbers, texts, a string list, a byte block and a nested set,
// then 2 MB of messages as object records.
void writeLargeArchive(FMemoryStream& out) {
  auto* root = new FAttributes;
  const std::string block(2048, 'b');
  for (int group = 0; out.getSize() < (8 << 20) && group < 100000; ++group) {
    auto* member = new FAttributes;
    for (int i = 0; i < 10; ++i) member->setInt(("n" + std::to_string(i)).c_str(), i * group);
    for (int i = 0; i < 5; ++i)
      member->setString(("t" + std::to_string(i)).c_str(), "C:\\Program Files\\Sondrel\\Skins");
    auto* list = new FStringList(true);
    for (int i = 0; i < 20; ++i) list->add(("item " + std::to_string(i)).c_str());
    member->setObject("list", list, true);
    member->setBinary("bytes", block.data(), int32_t(block.size()));
    auto* inner = new FAttributes;
    for (int i = 0; i < 5; ++i) inner->setInt(("m" + std::to_string(i)).c_str(), i);
    member->setObject("inner", inner, true);
    root->setObject(("Group" + std::to_string(group)).c_str(), member, true);
    if (group % 100 != 99) continue;
    out.setSize(0);
    out.rewind();
    FBinaryArchive archive(&out, true);
    archive.writeObject(root);
  }
  out.setSize(0);
  out.rewind();
  // Kept until the end: the archive knows what it wrote by address.
  std::vector<FMessage*> messages;
  FBinaryArchive archive(&out, true);
  archive.writeObject(root);
  for (int i = 0; i < 20000; ++i) {
    auto* message = new FMessage("note");
    message->setInt64("n", i);
    message->setText("text", "a message text");
    message->setObject("s", new CmString("string"), true);
    archive.writeObject(message, false);
    messages.push_back(message);
  }
  archive.writeObject(nullptr);
  for (FMessage* message : messages) message->release();
  root->release();
}

// Seconds for one read of the whole archive; false when a record failed.
bool readLargeArchive(FMemoryStream& in, double& time) {
  in.rewind();
  auto start = std::chrono::steady_clock::now();
  FBinaryArchive archive(&in, false);
  CmObject* root = archive.readObject("FAttributes");
  bool ok = root != nullptr;
  int messages = 0;
  while (CmObject* message = archive.readObject("FMessage", false)) {
    ++messages;
    message->release();
  }
  time = seconds(start);
  if (root) root->release();
  if (!ok || messages != 20000 || archive.getStatus() != 0)
    printf("root %d, %d messages, status %d\n", int(ok), messages, int(archive.getStatus()));
  return ok && messages == 20000 && archive.getStatus() == 0;
}

}  // namespace

int main() {
  registerFrameworkIo();
  // Groups of settings the way the Defaults file holds them.
  FAttributes defaults;
  int group = 0;
  FMemoryStream xml;
  for (;;) {
    auto* member = new FAttributes;
    for (int i = 0; i < 20; ++i) {
      std::string key = "Setting" + std::to_string(i);
      if (i % 3 == 0) member->setInt(key.c_str(), i * 1000 + group);
      else if (i % 3 == 1) member->setFloat(key.c_str(), i / 7.0);
      else member->setString(key.c_str(), "C:\\Program Files\\Sondrel\\Skins & <More>");
    }
    defaults.setObject(("Group" + std::to_string(group++)).c_str(), member, true);
    if (group % 50 != 0) continue;
    xml.setSize(0);
    xml.rewind();
    FAttributeArchive(&xml, true).writeDocument("Defaults", defaults);
    if (xml.getSize() >= (1 << 20)) break;
  }

  auto start = std::chrono::steady_clock::now();
  xml.setSize(0);
  xml.rewind();
  FAttributeArchive(&xml, true).writeDocument("Defaults", defaults);
  double write = seconds(start);
  const double megabytes = double(xml.getSize()) / (1 << 20);
  xml.rewind();
  start = std::chrono::steady_clock::now();
  FAttributes back;
  bool ok = FAttributeArchive(&xml, false).readRoot("Defaults", back);
  double read = seconds(start);
  printf("XML: %.2f MB, %d groups; write %.1f MB/s, read %.1f MB/s (goal 20)%s\n", megabytes,
         group, megabytes / write, megabytes / read, ok ? "" : " READ FAILED");

  FAttributes entries;
  for (int i = 0; i < 100000; ++i) entries.appendInt("values", i);
  start = std::chrono::steady_clock::now();
  FMemoryStream binary;
  {
    FBinaryArchive out(&binary, true);
    out.writeObject(&entries);
  }
  binary.rewind();
  FBinaryArchive in(&binary, false);
  CmObject* copy = in.readObject("FAttributes");
  double trip = seconds(start);
  printf("Binary: 100000 entries, %lld bytes, round trip %.3f s (goal 0.5)%s\n",
         static_cast<long long>(binary.getSize()), trip, copy ? "" : " READ FAILED");
  if (copy) copy->release();

  FMemoryStream large;
  writeLargeArchive(large);
  double best = 1e9;
  bool allRead = true;
  for (int run = 0; run < 10; ++run) {
    double time = 0;
    allRead = readLargeArchive(large, time) && allRead;
    if (time < best) best = time;
  }
  const double size = double(large.getSize()) / (1 << 20);
  printf("Binary read: %.2f MB archive in %.3f s, %.1f MB/s (best of 10)%s\n", size, best,
         size / best, allRead ? "" : " READ FAILED");
  return allRead ? 0 : 1;
}
