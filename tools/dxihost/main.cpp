// dxihost: loads a DirectX-instrument library, creates its filter and runs a list of
// commands against it.
#include "dxi/DxInterfaces.h"
#include "tools/CommandWords.h"
#include "tools/dxihost/DxiHost.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The exit codes come from two places: main returns 1 to 3 before any command runs, and
// Runner::run returns 1 or 4 afterwards. A new command needs a line here as well as a branch in
// runOne.
const char* const kUsage =
    "usage: dxihost [--registered] [--script FILE] LIBRARY.dll [COMMAND ...]\n"
    "Loads LIBRARY.dll, creates its DirectX-instrument filter through DllGetClassObject\n"
    "(--registered: CoCreateInstance of the registered class) and runs the commands in\n"
    "order (after those of the script file; '#' starts a comment there).\n"
    "  source CHANNELS RATE [BLOCK] [ext]  connect a float source to the input pin\n"
    "                           (ext: its samples offer the host's sample extension)\n"
    "  sinks                    connect one sink per output pin\n"
    "  pause | run | stop       graph state\n"
    "  push FRAMES [VALUE]      one timed block from the source\n"
    "  eos | flush              end of stream, flush from the source\n"
    "  save FILE | load FILE    the filter's state through IPersistStream\n"
    "  context [no-timebase] [no-meter] [no-converter] [no-queue] [no-pinsink] [offline] [further]\n"
    "                           choose what the host context offers (before connect)\n"
    "  tempo TICK BPM | meter TICK NUM DENPOWER | ppq TICKS   the host's time base\n"
    "  connect | disconnect     the instrument's connection to the host context\n"
    "  start TICK | loop RESTART END | halt TICK   the transport, in ticks\n"
    "  note TICK CHANNEL KEY VELOCITY DURATION [SOURCE]      a sequenced note\n"
    "  event TICK CHANNEL KIND DATA1 DATA2 [SOURCE]         any sequenced event (kinds 0-5, 16)\n"
    "  live TICK STATUS DATA1 DATA2                         a live input event\n"
    "  param INDEX VALUE | get-param INDEX                  IMediaParams\n"
    "  envelope INDEX START END FROM TO | flush-envelope INDEX START END   (times in 100 ns)\n"
    "  page | close-page        the property page in a window of its own\n"
    "  render FILE.wav FRAMES   push silence, write what the sinks got (32-bit float)\n"
    "  sent                     events the instrument sent to the host\n"
    "  latency                  each output pin's IAMLatency (and in frames at the source's rate)\n"
    "  pump MS                  deliver this thread's messages for MS milliseconds\n"
    "  info                     state, pins, samples and notifications so far\n"
    "  release                  release the filter and print DllCanUnloadNow\n"
    "Exit codes: 0 done, 1 usage, 2 library not loaded, 3 filter not created, 4 command failed.\n";

// Works through one flat list of words. Nothing separates the commands, so each branch of runOne
// must take exactly its own arguments, or the next command is read from the wrong place.
class Runner : CommandReader {
 public:
  Runner(DxiHost& host, std::vector<std::string> words) : CommandReader(std::move(words)), host_(host) {}

  // Runs commands until the words are used up or one fails; later ones are then skipped. Success
  // codes such as S_FALSE do not stop it.
  int run() {
    std::string command;
    while (word(command)) {
      HRESULT result = runOne(command);
      // E_INVALIDARG stands for a usage error and ends with 1. That holds as well when the host
      // call returned it rather than the argument checks in runOne, so such a failure does not end
      // with 4.
      if (result == E_INVALIDARG) {
        std::fprintf(stderr, "dxihost: bad command or arguments at \"%s\"\n", command.c_str());
        return 1;
      }
      if (FAILED(result)) {
        std::fprintf(stderr, "dxihost: %s failed: 0x%08lx\n", command.c_str(), static_cast<unsigned long>(result));
        return 4;
      }
    }
    return 0;
  }

 private:
  // Reads the arguments in the order the usage text gives and passes them to the host. Numbers
  // arrive as doubles and are cut to whole values where the target is an integer, so 480.9 becomes
  // 480. A command that matches no branch ends in E_INVALIDARG.
  HRESULT runOne(const std::string& command) {
    double a = 0, b = 0, c = 0;
    std::string text;
    if (command == "source") {
      if (!number(a) || !number(b)) return E_INVALIDARG;
      // The block size may be left out. In "source 2 44100 ext" the third number is missing, so
      // 512 is used, and this relies on the failed read leaving "ext" in place for take.
      if (!number(c)) c = 512;
      const bool extension = take("ext");
      return host_.connectSource(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c), extension);
    }
    if (command == "sinks") {
      int connected = 0;
      HRESULT result = host_.connectSinks(&connected);
      // Printed before the result is returned, so the number of sinks connected shows even when
      // the call failed.
      std::printf("sinks %d\n", connected);
      return result;
    }
    if (command == "pause") return host_.pause();
    if (command == "run") return host_.run();
    if (command == "stop") return host_.stop();
    if (command == "push") {
      // The source is needed already here, because its channel count sizes the block below.
      if (!number(a) || !host_.source()) return E_INVALIDARG;
      if (!number(b)) b = 0;
      // Every value in the block is the same, silence by default. With a stereo source 512 frames
      // make 1024 floats.
      return host_.push(std::vector<float>(static_cast<size_t>(a) * host_.source()->channels(), static_cast<float>(b)), true);
    }
    if (command == "eos") return host_.endOfStream();
    if (command == "flush") return host_.flush();
    if (command == "save") return word(text) ? host_.saveState(text) : E_INVALIDARG;
    if (command == "load") return word(text) ? host_.loadState(text) : E_INVALIDARG;
    if (command == "context") {
      HostContext::Options& o = host_.context().options;
      // Takes option words in any order until one does not match; that word is left to be read as
      // the next command. The changes add up over several context commands, and no word sets a
      // flag back. HostContext looks at the flags when it is queried, so interfaces already handed
      // out are not withdrawn.
      for (bool more = true; more;) {
        if (take("no-timebase")) o.timeBase = false;
        else if (take("no-meter")) o.meter = false;
        else if (take("no-converter")) o.converter = false;
        else if (take("no-queue")) o.outputQueue = false;
        else if (take("no-pinsink")) o.pinChangeSink = false;
        else if (take("offline")) o.offline = true;
        else if (take("further")) o.further = true;
        else more = false;
      }
      return S_OK;
    }
    if (command == "tempo") {
      if (!number(a) || !number(b)) return E_INVALIDARG;
      host_.context().setTempo(static_cast<int32_t>(a), b);
      return S_OK;
    }
    if (command == "meter") {
      if (!number(a) || !number(b) || !number(c)) return E_INVALIDARG;
      host_.context().setMeter(static_cast<int32_t>(a), static_cast<int32_t>(b), static_cast<int32_t>(c));
      return S_OK;
    }
    if (command == "ppq") {
      if (!number(a) || a <= 0) return E_INVALIDARG;
      // Entries already in the tempo and meter maps keep their tick numbers, so their musical
      // place moves: tick 1920 is two quarters in at 960 ticks per quarter but four at 480.
      host_.context().ticksPerQuarterNote = static_cast<int32_t>(a);
      return S_OK;
    }
    if (command == "connect") return host_.connectHost();
    if (command == "disconnect") return host_.disconnectHost();
    if (command == "start") return number(a) ? host_.startTransport(static_cast<LONG>(a)) : E_INVALIDARG;
    // The && fixes the reading order, so the restart tick is taken before the end tick.
    if (command == "loop") return number(a) && number(b) ? host_.loopTransport(static_cast<LONG>(a), static_cast<LONG>(b)) : E_INVALIDARG;
    if (command == "halt") return number(a) ? host_.stopTransport(static_cast<LONG>(a)) : E_INVALIDARG;
    // Both commands take five numbers but order them differently: a note has key, velocity and
    // duration after the channel, an event has its kind and two data bytes. That is why one array
    // is read first and picked apart below.
    if (command == "note" || command == "event") {
      double v[5];
      for (double& x : v)
        if (!number(x)) return E_INVALIDARG;
      double source = 0;
      // The source number is optional and falls back to 0 when the next word is not a number.
      if (!number(source)) source = 0;
      const DxHostSequencedEvent e =
          command == "note" ? hostNote(static_cast<int32_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
                                       static_cast<uint8_t>(v[3]), static_cast<int32_t>(v[4]))
                            : hostEvent(static_cast<int32_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<int32_t>(v[2]),
                                        static_cast<uint8_t>(v[3]), static_cast<uint8_t>(v[4]));
      return host_.sendSequenced({e}, static_cast<LONG>(source));
    }
    if (command == "live") {
      double v[4];
      for (double& x : v)
        if (!number(x)) return E_INVALIDARG;
      // The status byte is passed on as given, with the channel already in it: 144 with data 60
      // and 100 is a note-on for key 60 on the first MIDI channel.
      return host_.sendLive({hostLive(static_cast<int32_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
                                      static_cast<uint8_t>(v[3]))},
                            &host_);
    }
    if (command == "param") {
      if (!number(a) || !number(b)) return E_INVALIDARG;
      return host_.setParam(static_cast<DWORD>(a), static_cast<float>(b));
    }
    if (command == "get-param") {
      if (!number(a)) return E_INVALIDARG;
      float value = 0;
      HRESULT result = host_.getParam(static_cast<DWORD>(a), value);
      // Printed only on success, since value would otherwise show the 0 it started with.
      if (SUCCEEDED(result)) std::printf("param %d = %g\n", static_cast<int>(a), static_cast<double>(value));
      return result;
    }
    if (command == "envelope") {
      double v[5];
      for (double& x : v)
        if (!number(x)) return E_INVALIDARG;
      // Builds one straight segment from the first value to the second; the fields not set below
      // stay zero. Times are in 100 ns, so a start of 0 and an end of 10000000 span one second.
      MP_ENVELOPE_SEGMENT segment{};
      segment.rtStart = static_cast<REFERENCE_TIME>(v[1]);
      segment.rtEnd = static_cast<REFERENCE_TIME>(v[2]);
      segment.valStart = static_cast<float>(v[3]);
      segment.valEnd = static_cast<float>(v[4]);
      segment.iCurve = MP_CURVE_LINEAR;
      return host_.addEnvelope(static_cast<DWORD>(v[0]), {segment});
    }
    if (command == "flush-envelope") {
      if (!number(a) || !number(b) || !number(c)) return E_INVALIDARG;
      return host_.flushEnvelope(static_cast<DWORD>(a), static_cast<REFERENCE_TIME>(b), static_cast<REFERENCE_TIME>(c));
    }
    if (command == "page") return host_.showPropertyPage();
    if (command == "close-page") {
      host_.closePropertyPage();
      return S_OK;
    }
    if (command == "render") {
      if (!word(text) || !number(a)) return E_INVALIDARG;
      return host_.renderToWav(text, static_cast<int>(a));
    }
    if (command == "sent") {
      // Reads the record without emptying it, so a second sent command lists the earlier events
      // again. The tick is decimal and the message bytes are hexadecimal.
      for (const HostContext::Sent& e : host_.context().sent)
        std::printf("sent %d %02x %02x %02x\n", e.event.ticks, e.event.message[0], e.event.message[1], e.event.message[2]);
      return S_OK;
    }
    if (command == "latency") {
      const std::vector<IPin*> outputs = host_.pins(PINDIR_OUTPUT);
      // The pins come with references, and only their number is needed because outputLatency takes
      // an index. After this loop the pointers must not be used.
      for (IPin* p : outputs) p->Release();
      for (size_t pin = 0; pin < outputs.size(); ++pin) {
        REFERENCE_TIME latency = 0;
        const HRESULT result = host_.outputLatency(pin, latency);
        if (FAILED(result)) return result;
        // Without a source there is no rate to go by, so the frame figure is worked out for 44100
        // Hz.
        const int rate = host_.source() ? host_.source()->rate() : 44100;
        std::printf("latency pin %zu: %lld (%lld frames at %d Hz)\n", pin + 1, static_cast<long long>(latency),
                    static_cast<long long>(DxiHost::framesOf(latency, rate)), rate);
      }
      return S_OK;
    }
    if (command == "pump") {
      if (!number(a)) return E_INVALIDARG;
      DxiHost::pumpMessages(static_cast<DWORD>(a));
      return S_OK;
    }
    if (command == "info") return info();
    if (command == "release") {
      // The filter has to go before the library is asked, because a living object keeps it from
      // being unloadable. A printed 0x00000000 (S_OK) means it can be unloaded, 0x00000001
      // (S_FALSE) that something is still held.
      host_.releaseFilter();
      std::printf("DllCanUnloadNow 0x%08lx\n", static_cast<unsigned long>(host_.canUnloadNow()));
      return S_OK;
    }
    return E_INVALIDARG;
  }

  // Prints a snapshot and changes nothing, so it can be run between other commands; the samples,
  // pin changes and events it lists keep adding up.
  HRESULT info() {
    // Indexed by the state value, so the order must follow FILTER_STATE: 0 stopped, 1 paused, 2
    // running.
    static const char* const states[] = {"stopped", "paused", "running"};
    std::printf("state %s\n", states[host_.state()]);
    std::printf("pins in %zu out %zu\n", count(PINDIR_INPUT), count(PINDIR_OUTPUT));
    for (size_t i = 0; i < host_.sinkCount(); ++i) {
      HostSinkFilter* sink = host_.sink(i);
      // samples() copies the whole record just to be counted. Each of the two calls takes the
      // sink's lock on its own, so something may arrive between them while the graph runs.
      std::printf("sink %zu: %zu samples, %d end of stream\n", i + 1, sink->samples().size(), sink->endOfStreamCount());
    }
    for (const HostContext::PinChange& p : host_.context().pinChanges)
      std::printf("pin change phase %ld count %ld\n", static_cast<long>(p.phase), static_cast<long>(p.count));
    for (const GraphEvent& e : host_.graph().events())
      std::printf("event 0x%lx %lld %lld\n", e.code, static_cast<long long>(e.param1), static_cast<long long>(e.param2));
    return S_OK;
  }

  size_t count(PIN_DIRECTION direction) {
    std::vector<IPin*> pins = host_.pins(direction);
    // Each pin in the list carries a reference; leaving it would keep the filter alive after the
    // release command.
    for (IPin* p : pins) p->Release();
    return pins.size();
  }

  DxiHost& host_;
};

}  // namespace

// Options come first, then the library, then the commands. The steps are ordered by exit code:
// arguments, loading, creating the filter, running commands.
int main(int argc, char** argv) {
  bool registered = false;
  std::vector<std::string> words;
  std::string library;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--registered") {
      registered = true;
    } else if (arg == "--script" && i + 1 < argc) {
      // Several script files may be given; their words are joined in the order named. The
      // increment steps over the file name so that it is not taken for the library.
      if (!readScriptWords(argv[++i], words)) {
        std::fprintf(stderr, "dxihost: cannot read %s\n", argv[i]);
        return 1;
      }
    } else {
      // The first word that is not an option ends option parsing. Whatever follows belongs to the
      // commands, even if it starts with dashes.
      library = arg;
      ++i;
      break;
    }
  }
  if (library.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  // Command-line words go behind those of the scripts, so a script can set up the graph and the
  // command line can add to it.
  for (; i < argc; ++i) words.push_back(argv[i]);
  DxiHost host;
  std::string error;
  // Comes first with --registered too, so a library that cannot be loaded ends with 2 before COM
  // is asked for the class.
  if (!host.load(library, error)) {
    std::fprintf(stderr, "dxihost: %s\n", error.c_str());
    return 2;
  }
  HRESULT result = registered ? host.createRegistered(CLSID_DxInstrumentFilter) : host.createFilter(CLSID_DxInstrumentFilter);
  if (FAILED(result)) {
    std::fprintf(stderr, "dxihost: no filter: 0x%08lx\n", static_cast<unsigned long>(result));
    return 3;
  }
  // The runner holds only a reference to host, which lives until main returns. The value from run
  // becomes the exit code.
  return Runner(host, std::move(words)).run();
}
