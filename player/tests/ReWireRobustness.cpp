// Randomised robustness run of the ReWire device description reader: from a fixed seed,
// descriptions (every section, references, comments, long texts, deep and wide tags) are
// mutated and read, each text placed to end right before an inaccessible page so that a read
// past its end crashes. It fails on a crash or hang, on a record field that is not terminated
// inside its 256 bytes, a channel table that does not match its count or exceeds 256 entries,
// a text piece above 4093 bytes, a tag above 64 attributes or beyond the 4096-byte working
// buffer, nesting beyond the limit and an error text the tokenizer does not know.
//   player_rewire_robustness [iterations [seed]]
//   player_rewire_robustness --replay FILE     (also loaded as a description file)
// With RX_KEEP_FAILURE set, each input is written there before it is read (a crash leaves it)
// and the file is removed when the run passes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/io/Path.h"
#include "framework/io/tests/Mutator.h"
#include "player/ReWireDescription.h"

namespace rewire_robustness {

using robustness::Bytes;

const char* const kKnownErrors[] = {
    "", "Name is not legal", "Name too longDONT", "Bad token encountered",
    "Char Data too longDONT", "Attribute value invalid", "Attribute value too longDONT",
    "Non supported '<!' tag", "Non closed comment", "Too longDONT comment",
    "Non closed processing instruction ( '<? ... ?>')", "Too longDONT processing instruction",
    "Non expected end tag", "syntax error at end tag", "Attribute field not valid",
    "Too many attribute/value pairs", "Non expected ']]>' in text", "Elements nested too deep",
    "Not a ReWire device description", "Too many channels"};

bool knownError(const char* text) {
  for (const char* known : kKnownErrors)
    if (std::strcmp(known, text) == 0) return true;
  return false;
}

// The bytes copied to end exactly at a page that may not be touched.
class GuardedText {
 public:
  explicit GuardedText(const Bytes& bytes) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    const size_t data = (bytes.size() + page - 1) / page * page;
    base_ = static_cast<char*>(VirtualAlloc(nullptr, data + page, MEM_COMMIT | MEM_RESERVE,
                                            PAGE_READWRITE));
    if (!base_) return;
    DWORD old = 0;
    VirtualProtect(base_ + data, page, PAGE_NOACCESS, &old);
    text_ = base_ + data - bytes.size();
    if (!bytes.empty()) std::memcpy(text_, bytes.data(), bytes.size());
  }
  ~GuardedText() {
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
  }
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;
  const char* text() const { return text_; }

 private:
  char* base_ = nullptr;
  char* text_ = nullptr;
};

// Descends into every element and checks what the tokenizer hands over.
class Checker : public XmlTokenizer {
 public:
  Checker() : XmlTokenizer(nullptr, 0) {}
  std::string problem;

 protected:
  bool onText(const char* text) override {
    if (std::strlen(text) > size_t(kMaxTextPiece)) problem = "text piece too long";
    return true;
  }
  bool onElement(const char* name, bool empty, int count, const char* const* names,
                 const char* const* values) override {
    if (count < 0 || count > kMaxAttributes) problem = "attribute count " + std::to_string(count);
    size_t used = std::strlen(name) + 1;
    for (int i = 0; i < count && i < kMaxAttributes; ++i)
      used += std::strlen(names[i]) + std::strlen(values[i]) + 2;
    if (used > size_t(kWorkSize)) problem = "tag beyond the working buffer";
    if (++depth_ > kMaxDepth) problem = "nesting beyond the limit";
    const bool ok = empty || parse(name);
    --depth_;
    return ok;
  }

 private:
  int depth_ = 0;
};

std::string recordProblem(const ReWireDeviceDescription& record) {
  const char* texts[] = {record.getDeviceName(), record.getDeviceDLLName(),
                         record.getDeviceIPCName(), record.getDeviceSignature(),
                         record.getMidiChannelPrefix()};
  for (const char* text : texts)
    if (strnlen(text, ReWireDeviceDescription::kTextSize) >=
        size_t(ReWireDeviceDescription::kTextSize))
      return "text not terminated";
  const int32_t count = record.getChannelCount();
  if (count < 0 || count > ReWireDeviceDescription::kMaxChannels)
    return "channel count " + std::to_string(count);
  for (int32_t i = 0; i < count; ++i) {
    const ReWireChannelEntry* entry = record.getChannel(i);
    if (!entry) return "channel " + std::to_string(i) + " missing";
    if (strnlen(entry->name, sizeof entry->name) >= sizeof entry->name)
      return "channel name not terminated";
    if (entry->stereo > 1) return "stereo flag " + std::to_string(entry->stereo);
  }
  if (record.getChannel(count) || record.getChannel(-1)) return "channel outside the table";
  return std::string();
}

struct Run {
  long failures = 0;

  void report(long iteration, const std::string& problem) {
    ++failures;
    std::printf("iteration %ld: %s\n", iteration, problem.c_str());
  }

  // True when the input still reads as a description.
  bool feed(const Bytes& data, long iteration) {
    GuardedText guarded(data);
    if (!guarded.text()) {
      report(iteration, "no memory for the text");
      return false;
    }
    // A length of 0 would read up to a NUL, past the text: empty inputs are not read.
    const int32_t length = int32_t(data.size());
    bool read = false;
    if (length > 0) {
      ReWireDeviceDescription record;
      ReWireDescriptionReader reader(record, nullptr, 0);
      read = readXmlFile(reader, guarded.text(), length) && reader.sawRoot();
      if (!knownError(reader.getLastError()))
        report(iteration, std::string("error text ") + reader.getLastError());
      const std::string problem = recordProblem(record);
      if (!problem.empty()) report(iteration, problem);

      Checker checker;
      readXmlFile(checker, guarded.text(), length);
      if (!checker.problem.empty()) report(iteration, checker.problem);
      if (!knownError(checker.getLastError()))
        report(iteration, std::string("error text ") + checker.getLastError());
    }
    return read;
  }
};

std::string describe(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<ReWireDeviceDescription>\n" + body +
         "\n</ReWireDeviceDescription>\n";
}

std::vector<Bytes> seeds() {
  std::string channels = "<ReWireChannels numChannels=\"16\">";
  for (int i = 0; i < 18; ++i)
    channels += "<channel name=\"Out &#" + std::to_string(49 + i) + ";\" stereo=\"" +
                std::to_string(i % 3 == 0) + "\"/>\n";
  channels += "</ReWireChannels>";
  std::string manyAttributes = "<info name=\"deviceName\" value=\"wide\"";
  for (int i = 0; i < 62; ++i) manyAttributes += " x" + std::to_string(i) + "='&amp;'";
  manyAttributes += "/>";
  std::string deep;
  for (int i = 0; i < 60; ++i) deep += "<d>";
  deep += "text";
  for (int i = 0; i < 60; ++i) deep += "</d>";
  const std::string texts[] = {
      describe("<ReWireDeviceInfos>\n"
               "<info name=\"deviceName\" value=\"Rhyvex 3\"/>\n"
               "<info name=\"deviceDLLName\" value=\"RhyvexReWire\"/>\n"
               "<info name=\"deviceIPCName\" value=\"RhyvexIPC\"/>\n"
               "<info name=\"deviceSignature\" value=\"RHYV\"/>\n"
               "<info name=\"numMidiChannels\" value=\"16\"/>\n"
               "<info name=\"midiChannelPrefix\" value=\"Rhyvex &amp; Co \"/>\n"
               "</ReWireDeviceInfos>\n<KZOOutputInfos>\n"
               "<info name=\"numStereoOutputs\" value=\"8\"/>\n"
               "<info name=\"numMonoOutputs\" value=\"0\"/>\n"
               "<info name=\"num51Outputs\" value=\"0\"/>\n</KZOOutputInfos>\n" +
               channels),
      describe("<!-- comment --><?pi text?>some &lt;text&gt; &#x41;&#66;&quest;\n" + channels),
      describe("<ReWireDeviceInfos>" + manyAttributes + "</ReWireDeviceInfos>" + deep),
      describe("<ReWireDeviceInfos><info name='deviceIPCName' value='" + std::string(300, 'i') +
               "'/></ReWireDeviceInfos><ReWireChannels numChannels='256'><channel name='" +
               std::string(3000, 'c') + "'/></ReWireChannels>" + std::string(5000, 't')),
  };
  std::vector<Bytes> out;
  for (const std::string& text : texts) out.emplace_back(text.begin(), text.end());
  return out;
}

// Pieces of the description's own syntax, counts and references.
void mutateDescription(Bytes& data, std::mt19937& random) {
  if (random() % 2) return;
  static const char* const pieces[] = {
      "numChannels=\"257\"", "numChannels=\"-1\"", "numChannels=\"2147483647\"",
      "numChannels=\"99999999999\"", "<ReWireChannels numChannels=\"300\">",
      "<channel name=\"x\"/>", "&", "&#", "&#x", "&#;", "&#x41", "&amp", "&nosuch;", "]]>",
      "<a>", "</a>", "<a/>", "='", "=\"", " b", "<ReWireDeviceDescription>",
      "</ReWireDeviceDescription>", "<info name=\"deviceName\" value=\""};
  const char* piece = pieces[random() % (sizeof pieces / sizeof pieces[0])];
  std::string insert(piece);
  if (random() % 8 == 0) {
    // A long run: names, values and texts past the working buffer.
    insert = std::string(3000 + random() % 3000, "a:'\" -"[random() % 6]);
  } else if (random() % 8 == 0) {
    std::string nested;
    for (unsigned i = 0, n = 1 + random() % 200; i < n; ++i) nested += "<n>";
    insert = nested;
  }
  const size_t at = data.empty() ? 0 : random() % data.size();
  data.insert(data.begin() + long(at), insert.begin(), insert.end());
}

void keep(const char* path, const Bytes& data) {
  if (FILE* file = std::fopen(path, "wb")) {
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), file);
    std::fclose(file);
  }
}

}  // namespace rewire_robustness

int main(int argc, char** argv) {
  using namespace rewire_robustness;
  // Lines written before a crash still reach the log.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  Run run;
  if (argc > 2 && std::strcmp(argv[1], "--replay") == 0) {
    const Bytes data = robustness::readFile(argv[2]);
    run.feed(data, 0);
    FNPath path(argv[2], FPath::kFile);
    ReWireDeviceDescription record;
    const bool loaded = loadReWireDeviceDescription(path, record);
    const std::string problem = recordProblem(record);
    if (!problem.empty()) run.report(0, problem);
    std::printf("replayed %s (%zu bytes, %s): %ld failures\n", argv[2], data.size(),
                loaded ? "loaded" : "not loaded", run.failures);
    return run.failures ? 1 : 0;
  }
  const long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 4000;
  const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 7113u;
  const char* keepPath = std::getenv("RX_KEEP_FAILURE");

  const std::vector<Bytes> inputs = seeds();
  for (long i = 0; i < long(inputs.size()); ++i) run.feed(inputs[size_t(i)], -1 - i);
  std::mt19937 random(seed);
  long loaded = 0;
  for (long i = 0; i < iterations; ++i) {
    Bytes data = robustness::mutate(inputs[size_t(i) % inputs.size()], random);
    mutateDescription(data, random);
    if (keepPath) keep(keepPath, data);
    const long before = run.failures;
    if (run.feed(data, i)) ++loaded;
    if (keepPath && run.failures != before) break;
  }
  if (keepPath && !run.failures) std::remove(keepPath);
  std::printf("%ld iterations from seed %u (%ld still read): %ld failures\n", iterations, seed,
              loaded, run.failures);
  return run.failures ? 1 : 0;
}
