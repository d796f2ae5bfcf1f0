// Timing figures (not a test): reads and writes a 1 MB Defaults-style XML document, and writes
// and reads a binary archive of 100000 entries. Goals: XML read at 20 MB/s or better; the binary
// round trip under 0.5 s.
#include <chrono>
#include <cstdio>
#include <string>

#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Registration.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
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
  return 0;
}
