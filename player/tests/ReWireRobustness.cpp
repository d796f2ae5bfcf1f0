// Randomised robustness run of ReWire device mode, from a fixed seed.
// The description half: descriptions (every section, references, comments, long texts, deep and
// wide tags) are mutated and read, each text placed to end right before an inaccessible page so
// that a read past its end crashes. It fails on a crash or hang, on a record field that is not
// terminated inside its 256 bytes, a channel table that does not match its count or exceeds 256
// entries, a text piece above 4093 bytes, a tag above 64 attributes or beyond the 4096-byte
// working buffer, nesting beyond the limit and an error text the tokenizer does not know.
// The panel half: scripts of mutated block headers, event records and 'RMsg' records from the
// in-process test mixer reach the panel playing the test plug-in (the stand-in library beside
// the program). Each view ends a whole page before inaccessible memory where the system places
// it so (counted and printed). It fails on a crash, on a block the panel does not finish in
// time, on a frame count above the plug-in's block, on more events than the list, the event
// view or the header hold, on an event offset outside the block, and on written bits for
// channels the mixer did not take or the panel did not fill.
//   player_rewire_robustness [iterations [seed [scripts]]]
//   player_rewire_robustness --replay FILE     (a script, or a description also loaded as
//                                               the program's description file)
// With RX_KEEP_FAILURE set, each input is written there before it is used (a crash leaves it)
// and the file is removed when the run passes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/io/Path.h"
#include "framework/io/tests/Mutator.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/ReWireDescription.h"
#include "player/ReWirePanel.h"
#include "player/tests/PluginHostTestSupport.h"
#include "tools/rewire-test-mixer/ReWireStandInNames.h"
#include "tools/rewire-test-mixer/ReWireTestMixer.h"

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

namespace rewire_panel_robustness {

using robustness::Bytes;

constexpr char kScriptMagic[] = "RWPANEL1";
constexpr size_t kMagicBytes = sizeof kScriptMagic - 1;
constexpr DWORD kBlockWait = 3000;  // a block not finished by then counts as a hang
constexpr int kMaxActions = 48;
constexpr int32_t kPage = 4096;

// Little-endian fields of a script; 0 once it has ended.
class ScriptReader {
 public:
  explicit ScriptReader(const Bytes& data) : data_(data), at_(kMagicBytes) {}
  uint32_t next(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i, ++at_)
      if (at_ < data_.size()) value |= uint32_t(data_[at_]) << (8 * i);
    return value;
  }
  int32_t i32() { return int32_t(next(4)); }
  bool ended() const { return at_ >= data_.size(); }

 private:
  const Bytes& data_;
  size_t at_;
};

class ScriptWriter {
 public:
  ScriptWriter() { bytes.assign(kScriptMagic, kScriptMagic + kMagicBytes); }
  void put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
  }
  Bytes bytes;
};

bool isScript(const Bytes& data) {
  return data.size() >= kMagicBytes && std::memcmp(data.data(), kScriptMagic, kMagicBytes) == 0;
}

enum Action : uint32_t { kBlock, kMessage, kRacingBlock, kReattach, kActionCount };
enum MessageKind : uint32_t { kAudioInfoMessage, kQuitMessage, kRawMessage, kMisfitAudioInfo, kMessageKinds };

// A value that is mostly sound and now and then hostile.
int32_t pick(std::mt19937& random, int32_t low, int32_t high) {
  switch (random() % 8) {
    case 0:
      return robustness::kInteresting[random() % (sizeof robustness::kInteresting / sizeof robustness::kInteresting[0])];
    case 1:
      return int32_t(random());
    case 2:
      return high + 1 + int32_t(random() % 64);
    default:
      return low + int32_t(random() % uint32_t(high - low + 1));
  }
}

// A script from the seed: the mixer's set-up, then actions.
Bytes makeScript(std::mt19937& random) {
  ScriptWriter w;
  w.put(random() % 33, 1);     // plug-in outputs
  w.put(random() % 40, 2);     // channels in the header at the start
  w.put(random() % 4096, 2);   // the header's block size (channel stride)
  w.put(random() % 15, 1);     // audio view pages - 1 (short of 64 KiB)
  w.put(random() % 8, 1);      // event view pages - 1 (256 records a page)
  for (int i = 0; i < 8; ++i) w.put(random() % 4 == 0 ? uint32_t(random()) : (i == 0 ? 0xFFFFu : 0u), 4);
  w.put(uint32_t(pick(random, 16, 4096)), 4);  // first 'AInf' block size
  const int actions = 1 + int(random() % kMaxActions);
  for (int a = 0; a < actions; ++a) {
    const uint32_t action = random() % 16 < 10 ? kBlock : random() % kActionCount;
    w.put(action, 1);
    if (action == kBlock || action == kRacingBlock) {
      w.put(uint32_t(pick(random, 0, 4096)), 4);   // frames
      w.put(uint32_t(random() % 4 == 0 ? pick(random, 0, 2100) : pick(random, 0, 64)), 4);  // header's event count
      w.put(random() % 4 == 0 ? uint32_t(pick(random, 0, 300)) : 0x8000u, 4);  // channel count (0x8000: keep)
      w.put(random() % 4 == 0 ? uint32_t(pick(random, 1, 8192)) : 0x8000u, 4);  // stride (0x8000: keep)
      w.put(uint32_t(pick(random, 0, 300000)), 4);  // tempo
      w.put(uint32_t(pick(random, 0, 16)), 4);      // numerator
      w.put(uint32_t(pick(random, 0, 16)), 4);      // denominator
      w.put(uint32_t(pick(random, 0, 1 << 20)), 4);  // song position
      w.put(random() % 8 == 0 ? 1 + random() % 2048 : random() % 70, 2);  // records written
      w.put(random(), 4);                           // seed of their bytes
      if (action == kRacingBlock) w.put(uint32_t(pick(random, 16, 4096)), 4);  // 'AInf' block size
    } else if (action == kMessage) {
      w.put(random() % kMessageKinds, 1);
      w.put(uint32_t(pick(random, 16, 4096)), 4);  // block size of an 'AInf'
      w.put(random() % 4 == 0 ? random() : 0x472C4400u, 4);  // rate (44100.0f) or any bits
      w.put(uint32_t(pick(random, 12, 24)), 4);      // size field of a misfit
      w.put(random() % 4200, 2);                    // bytes sent of a misfit or raw record
      w.put(random(), 4);                           // seed of raw bytes
    }
  }
  return w.bytes;
}

// True when the byte after the region of view cannot be touched.
bool endsBeforeNoAccess(const volatile void* view) {
  MEMORY_BASIC_INFORMATION info{};
  if (!view || VirtualQuery(const_cast<const void*>(view), &info, sizeof info) != sizeof info) return false;
  const char* end = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
  MEMORY_BASIC_INFORMATION next{};
  if (VirtualQuery(end, &next, sizeof next) != sizeof next) return true;
  return next.State != MEM_COMMIT || (next.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0;
}

struct Totals {
  long failures = 0;
  long blocks = 0;
  long renders = 0;
  long messages = 0;
  long views = 0;
  long guardedViews = 0;
};

class Session {
 public:
  Session(Totals& totals, long iteration) : totals_(totals), iteration_(iteration) {}

  void report(const std::string& problem) {
    ++totals_.failures;
    std::printf("script %ld: %s\n", iteration_, problem.c_str());
  }

  void run(const Bytes& script);

 private:
  bool start(ScriptReader& in);
  void finish();
  bool block(ScriptReader& in, bool racing);
  void message(ScriptReader& in);
  void pollAll();
  void drainMixer();
  bool enableWith(int32_t blockSize);
  bool checkLog(int32_t eventLimit, int32_t frames);
  void checkWritten(int32_t channelCount);

  Totals& totals_;
  long iteration_;
  std::string name_;
  rwstandin::MixerSetup setup_;
  rwstandin::ReWireTestMixer mixer_;
  std::unique_ptr<plugin_host_support::TestPluginDll> dll_;
  std::unique_ptr<KzoPluginManager> manager_;
  KzoPlugin* plugin_ = nullptr;
  ReWirePanel* panel_ = nullptr;
  int32_t outputs_ = 0;
  int32_t pluginBlock_ = -1;  // the plug-in's block size, from its log
  bool hung_ = false;
};

void Session::pollAll() {
  for (int turn = 0; turn < 8; ++turn) {
    panel_->poll();
    ReWireComChannel* channel = panel_->getComChannel();
    if (!channel || channel->bytesAvailable() == 0) break;
  }
}

void Session::drainMixer() {
  std::vector<uint8_t> message;
  while (mixer_.readMessage(message, 0)) {
  }
}

bool Session::enableWith(int32_t blockSize) {
  if (!mixer_.sendAudioInfo(blockSize, 44100.0f)) return false;
  pollAll();
  drainMixer();
  return true;
}

bool Session::start(ScriptReader& in) {
  name_ = "RxRwRobust" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(iteration_);
  outputs_ = int32_t(in.next(1) % 33);
  setup_.ipcName = name_;
  setup_.signature = name_ + "Sig";
  setup_.channels = int32_t(in.next(2) % 257);
  setup_.blockSize = 1 + int32_t(in.next(2) % 4096);
  setup_.audioBytes = (1 + int32_t(in.next(1) % 15)) * kPage;
  setup_.eventCapacity = (1 + int32_t(in.next(1) % 8)) * kPage / int32_t(sizeof(rwstandin::EventRecord));
  for (uint32_t& word : setup_.taken) word = in.next(4);
  const int32_t firstBlock = in.i32();
  if (!mixer_.start(setup_)) {
    report("the test mixer did not start");
    return false;
  }
  ReWireDeviceDescription& description = ReWireDeviceDescription::global();
  description.clear();
  description.setInfo("deviceIPCName", setup_.ipcName.c_str());
  description.setInfo("deviceSignature", setup_.signature.c_str());
  description.setLoaded(true);

  dll_.reset(new plugin_host_support::TestPluginDll(RX_TEST_PLUGIN_DLL));
  if (!dll_->loaded()) {
    report("the test plug-in did not load");
    return false;
  }
  dll_->configure("outputs", outputs_);
  dll_->configure("passThrough", 1);  // every output written for the frames given
  dll_->configure("logRender", 1);
  dll_->configure("logEvents", 1);
  manager_.reset(new KzoPluginManager(nullptr, true));
  plugin_ = manager_->loadPlugin(0);
  if (!plugin_) {
    report("the test plug-in was not loaded by the manager");
    return false;
  }
  panel_ = ReWirePanel::instance();
  if (!panel_->open()) {
    report("the panel did not open on the test mixer");
    return false;
  }
  const ReWireSharedMemory& memory = panel_->getSharedMemory();
  for (const volatile void* view : {static_cast<const volatile void*>(memory.header()),
                                     static_cast<const volatile void*>(memory.events()),
                                     static_cast<const volatile void*>(memory.audioView())}) {
    ++totals_.views;
    if (endsBeforeNoAccess(view)) ++totals_.guardedViews;
  }
  panel_->attachPlugin(plugin_);
  if (!mixer_.waitForCode(rwstandin::kRequestInfo, kBlockWait)) {
    report("no 'rInf' after the attach");
    return false;
  }
  enableWith(firstBlock);
  return checkLog(0, 0);
}

void Session::finish() {
  if (panel_) {
    panel_->attachPlugin(nullptr);
    ReWirePanel::destroyInstance();
    panel_ = nullptr;
  }
  plugin_ = nullptr;
  manager_.reset();
  if (dll_ && !hung_) checkLog(0, 0);
  dll_.reset();
  mixer_.stop();
  ReWireDeviceDescription::global().clear();
}

// The plug-in's log since the last look: block sizes it was given, events and renders. Events
// before a render belong to its block.
bool Session::checkLog(int32_t eventLimit, int32_t frames) {
  std::istringstream log(dll_->takeLog());
  int32_t events = 0;
  bool fine = true;
  std::vector<int32_t> offsets;
  for (std::string line; std::getline(log, line);) {
    if (line.compare(0, 6, "block ") == 0) pluginBlock_ = std::atoi(line.c_str() + 6);
    if (line.compare(0, 3, "ev ") == 0) {
      ++events;
      offsets.push_back(std::atoi(line.c_str() + 3));
    }
    if (line.compare(0, 7, "render ") == 0) {
      ++totals_.renders;
      const int32_t rendered = std::atoi(line.c_str() + 7);
      if (rendered < 0 || rendered > pluginBlock_ || rendered > frames) {
        report("render " + std::to_string(rendered) + " with the plug-in's block " + std::to_string(pluginBlock_) +
               " and the block's frames " + std::to_string(frames));
        fine = false;
      }
      for (int32_t offset : offsets)
        if (offset < 0 || offset >= (rendered > 0 ? rendered : 1)) {
          report("event offset " + std::to_string(offset) + " in a block of " + std::to_string(rendered));
          fine = false;
          break;
        }
      offsets.clear();
    }
  }
  if (events > eventLimit) {
    report(std::to_string(events) + " events in a block that allows " + std::to_string(eventLimit));
    fine = false;
  }
  return fine;
}

void Session::checkWritten(int32_t channelCount) {
  const rwstandin::BlockHeader* header = mixer_.header();
  const int32_t channels = channelCount < 0 ? 0 : (channelCount > 256 ? 256 : channelCount);
  for (int32_t bit = 0; bit < 256; ++bit) {
    if (!((header->written[bit / 32] >> (bit % 32)) & 1u)) continue;
    const bool taken = (header->taken[bit / 32] >> (bit % 32)) & 1u;
    if (!taken || bit >= channels || bit >= outputs_) {
      report("written bit " + std::to_string(bit) + " (taken " + std::to_string(taken) + ", channels " +
             std::to_string(channels) + ", outputs " + std::to_string(outputs_) + ")");
      return;
    }
  }
}

bool Session::block(ScriptReader& in, bool racing) {
  rwstandin::BlockHeader* header = mixer_.header();
  const int32_t frames = in.i32();
  const int32_t eventCount = in.i32();
  const int32_t channelCount = in.i32();
  const int32_t stride = in.i32();
  header->frames = frames;
  header->eventCount = eventCount;
  if (channelCount != 0x8000) header->channelCount = channelCount;
  if (stride != 0x8000) header->blockSize = stride;
  header->tempo = in.next(4);
  header->numerator = in.i32();
  header->denominator = in.i32();
  header->songPosition = in.i32();
  header->playing = frames & 1;
  const uint32_t records = in.next(2);
  std::mt19937 bytes(in.next(4));
  const int32_t racingBlock = racing ? in.i32() : 0;
  const size_t capacity = mixer_.eventBytes() / sizeof(rwstandin::EventRecord);
  auto* events = reinterpret_cast<uint8_t*>(mixer_.events());
  for (size_t r = 0; r < records && r < capacity; ++r) {
    uint8_t* record = events + r * sizeof(rwstandin::EventRecord);
    for (size_t b = 0; b < sizeof(rwstandin::EventRecord); ++b) record[b] = uint8_t(bytes());
    if (bytes() % 2) {
      const int32_t offset = int32_t(bytes() % 5000) - 100;
      std::memcpy(record, &offset, sizeof offset);
    }
  }
  std::memset(header->written, 0, sizeof header->written);
  // What the panel may deliver: the list, the view it mapped, the header's count.
  int32_t limit = eventCount < 0 ? 0 : eventCount;
  if (limit > ReWirePanel::kMaxEvents) limit = ReWirePanel::kMaxEvents;
  if (limit > panel_->getSharedMemory().eventCapacity()) limit = panel_->getSharedMemory().eventCapacity();
  const int32_t channelsNow = header->channelCount;
  mixer_.signalStart();
  // A racing block meets an 'AInf' handled while it may be inside.
  if (racing && mixer_.sendAudioInfo(racingBlock, 44100.0f)) pollAll();
  if (!mixer_.waitStop(kBlockWait)) {
    report("the block did not end within " + std::to_string(kBlockWait) + " ms");
    hung_ = true;
    return false;
  }
  if (racing) drainMixer();
  ++totals_.blocks;
  checkWritten(channelsNow);
  checkLog(limit, frames < 0 ? 0 : frames);
  return true;
}

void Session::message(ScriptReader& in) {
  const uint32_t kind = in.next(1) % kMessageKinds;
  const int32_t blockSize = in.i32();
  const uint32_t rateBits = in.next(4);
  const int32_t sizeField = in.i32();
  const int32_t sent = int32_t(in.next(2) % 4097);
  std::mt19937 bytes(in.next(4));
  float rate = 0.0f;
  std::memcpy(&rate, &rateBits, sizeof rate);
  std::vector<uint8_t> record(24, 0);
  bool ok = true;
  ++totals_.messages;
  switch (kind) {
    case kAudioInfoMessage:
      ok = mixer_.sendAudioInfo(blockSize, rate);
      break;
    case kQuitMessage:
      ok = mixer_.sendQuit();
      break;
    case kMisfitAudioInfo: {
      const int32_t fields[4] = {rwstandin::kMagic, rwstandin::kAudioInfo, sizeField, blockSize};
      record.resize(size_t(sent > 0 ? sent : 1));
      for (uint8_t& b : record) b = uint8_t(bytes());
      std::memcpy(record.data(), fields, std::min(record.size(), sizeof fields));
      if (record.size() >= 20) std::memcpy(record.data() + 16, &rate, sizeof rate);
      ok = mixer_.sendRaw(record.data(), int32_t(record.size()));
      break;
    }
    default: {
      record.resize(size_t(sent > 0 ? sent : 1));
      for (uint8_t& b : record) b = uint8_t(bytes());
      if (record.size() >= 4 && bytes() % 2) std::memcpy(record.data(), &rwstandin::kMagic, 4);
      ok = mixer_.sendRaw(record.data(), int32_t(record.size()));
      break;
    }
  }
  if (!ok) report("the mixer could not send a record");
  pollAll();
  drainMixer();
  // Reconfiguring logs the block size (renders only come with blocks).
  checkLog(0, 0);
}

void Session::run(const Bytes& script) {
  ScriptReader in(script);
  if (start(in)) {
    for (int action = 0; action < kMaxActions && !in.ended(); ++action) {
      const uint32_t kind = in.next(1) % kActionCount;
      if (kind == kBlock || kind == kRacingBlock) {
        if (!block(in, kind == kRacingBlock)) break;
      } else if (kind == kMessage) {
        message(in);
      } else {
        // The plug-in again: 'rInf', answered by the next 'AInf' the script sends.
        panel_->attachPlugin(plugin_);
        drainMixer();
        checkLog(0, 0);
      }
    }
  }
  finish();
}

// Random byte changes on a script keep its magic.
Bytes mutateScript(const Bytes& script, std::mt19937& random) {
  if (random() % 4 != 0) return script;
  Bytes body(script.begin() + long(kMagicBytes), script.end());
  body = robustness::mutate(body, random);
  Bytes out(script.begin(), script.begin() + long(kMagicBytes));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void prepare() {
  const std::string session = "RxRwRobust" + std::to_string(GetCurrentProcessId());
  SetEnvironmentVariableA(rwstandin::kSessionVariable, session.c_str());
  ReWireLibrary::setFileName(nullptr);
}

}  // namespace rewire_panel_robustness

int main(int argc, char** argv) {
  using namespace rewire_robustness;
  namespace panel = rewire_panel_robustness;
  // Lines written before a crash still reach the log.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  Run run;
  panel::prepare();
  if (argc > 2 && std::strcmp(argv[1], "--replay") == 0) {
    const Bytes data = robustness::readFile(argv[2]);
    if (panel::isScript(data)) {
      panel::Totals totals;
      panel::Session(totals, 0).run(data);
      std::printf("replayed script %s (%zu bytes, %ld blocks): %ld failures\n", argv[2], data.size(), totals.blocks,
                  totals.failures);
      return totals.failures ? 1 : 0;
    }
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
  const long scripts = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 40;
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
  std::printf("%ld iterations from seed %u (%ld still read): %ld failures\n", iterations, seed,
              loaded, run.failures);

  panel::Totals totals;
  if (!keepPath || !run.failures) {
    std::mt19937 scriptRandom(seed);
    for (long i = 0; i < scripts; ++i) {
      const Bytes script = panel::mutateScript(panel::makeScript(scriptRandom), scriptRandom);
      if (keepPath) keep(keepPath, script);
      const long before = totals.failures;
      panel::Session(totals, i).run(script);
      if (keepPath && totals.failures != before) break;
    }
  }
  std::printf("%ld panel scripts from seed %u: %ld blocks, %ld renders, %ld records; %ld of %ld views end before "
              "inaccessible memory: %ld failures\n",
              scripts, seed, totals.blocks, totals.renders, totals.messages, totals.guardedViews, totals.views,
              totals.failures);
  const long failures = run.failures + totals.failures;
  if (keepPath && !failures) std::remove(keepPath);
  return failures ? 1 : 0;
}
