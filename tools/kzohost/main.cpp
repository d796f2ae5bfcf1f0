// kzohost: loads a Kzo plug-in and runs a list of commands against it.
#include "tools/CommandWords.h"
#include "tools/WindowThreads.h"
#include "tools/kzohost/KzoHost.h"
#include "tools/kzohost/MessageBoxWatcher.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

namespace {

// Reads options, a plug-in path and command words, loads the plug-in into one KzoHost and runs the
// words against it in order. main settles what must stand before the load (content folder, box
// watcher, log and resize switches), then hands host and words to a Runner. The Runner takes a
// command word, lets that command take its own arguments, and calls the host. Results go to
// standard output as key=value lines and complaints to standard error. The first non-zero result
// ends the run and becomes the exit code, so a script can rely on the earlier commands having
// worked.
const char* const kUsage =
    "usage: kzohost [--log-requests] [--dismiss-boxes] [--refuse-resize] [--install-dir DIR] [--script FILE] PLUGIN.dll [COMMAND ...]\n"
    "Loads PLUGIN.dll, calls its entry and runs the commands in order (after those of\n"
    "the script file, if any; '#' starts a comment there). Numbers may be decimal or 0x hex.\n"
    "  open                     opcode 0\n"
    "  rate HZ                  sample rate (opcode 10)\n"
    "  block FRAMES             block size (opcode 11); also the host's block length\n"
    "  on | off                 switch processing on or off (opcode 12)\n"
    "  tempo BPM | play | stop | meter NUM DEN     the host transport\n"
    "  offline | realtime       the process level the host reports (request 23: 4 or 0)\n"
    "  midi FRAME STATUS DATA1 DATA2   queue an event; FRAME counts from the next process\n"
    "  note FRAME CHANNEL NOTE VELOCITY  queue a note-on (channel 0-15)\n"
    "  process FRAMES           process in blocks; prints peak and rms per output\n"
    "  render FILE.wav SECONDS  process that long and write outputs 1 and 2 as 16-bit WAV\n"
    "  param INDEX VALUE        set a parameter;  get-param INDEX  print one\n"
    "  program INDEX            select a program (opcode 2)\n"
    "  save-chunk FILE bank|program   write the plug-in's chunk (opcode 23) to FILE\n"
    "  load-chunk FILE bank|program   hand FILE to the plug-in (opcode 24)\n"
    "  idle                     one idle turn (opcodes 53 when asked for, 19)\n"
    "  pump MS                  run the thread's messages (the plug-in's timers) for MS ms\n"
    "  info                     print the record and the plug-in's texts\n"
    "  dispatch OPCODE INDEX VALUE OPT   any opcode without a pointer; prints the answer\n"
    "  close                    opcode 1 (the host also closes at the end)\n"
    "  free-library             unload the library with the instance open (it is not closed);\n"
    "                           prints whether the library is still mapped\n"
    "  editor-open              the editor in a window of its own (opcodes 13, 14)\n"
    "  editor-idle MS           pump messages, opcode 19 every 20 ms, for MS milliseconds\n"
    "  editor-click X Y [right] | editor-drag X Y DX DY | editor-key VIRTUAL-KEY\n"
    "                           window messages to the editor's own window\n"
    "  editor-shot FILE.png     the editor window's client area as a PNG\n"
    "  editor-close             opcode 15 and the window goes\n"
    "  editor SECONDS [FILE.png]  open, idle that long, optionally shoot, close\n"
    "  params                   print every parameter's index and title\n"
    "  gdi                      print the process's GDI object and window counts\n"
    "--dismiss-boxes presses OK on every message box and prints its caption and text.\n"
    "--refuse-resize answers no to the plug-in's request to size the editor window.\n"
    "--install-dir DIR stores DIR as the Rhyvex 3 content folder (registry \"InstallDir\")\n"
    "before the library is loaded.\n"
    "Exit codes: 0 done, 1 usage, 2 library not loaded, 3 entry failed, 4 command failed.\n";

// Dispatches this thread's messages until ms have passed, sleeping 5 ms between rounds so the wait
// does not spin. The body runs before the test, so 0 still empties the queue once.
void pumpMessages(DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  } while (GetTickCount() - start < ms);
}

// Runs the word list against a host it borrows, which must outlive it. Commands and arguments
// share one list with no separator, so a command that takes too few or too many words makes the
// next one start in the wrong place.
class Runner : CommandReader {
 public:
  Runner(KzoHost& host, std::vector<std::string> words) : CommandReader(std::move(words)), host_(host) {}

  // Stops at the first command that answers non-zero; the words after it are not run.
  int run() {
    std::string command;
    while (word(command)) {
      int result = runOne(command);
      if (result != 0) return result;
    }
    return 0;
  }

 private:
  // The exit code hangs on the exact text: "missing or bad arguments" gives 1 (usage), while
  // another reason gives 4. Rewording that phrase at a call site alone would turn its usage error
  // into a command failure.
  int fail(const std::string& command, const std::string& why) {
    std::cerr << "kzohost: " << command << ": " << why << "\n";
    return why == "missing or bad arguments" ? 1 : 4;
  }

  // Matches the word against the commands, reads that command's arguments and acts. Answers 0 to
  // go on, or the exit code to stop with. Numbers arrive as doubles and are cast, so fractions are
  // cut off: a block of 256.9 becomes 256.
  int runOne(const std::string& c) {
    double a = 0, b = 0, d = 0, e = 0;
    std::string text;
    // Fetched anew for each command, since an earlier one may have made the host forget the
    // instance.
    KzoEffectRecord* r = host_.record();
    // This comes before the name is matched, so without an instance even an unknown word reports
    // "no plug-in instance". The two exceptions do not need a record: info prints "record none"
    // and pump just runs messages.
    if (!r && c != "info" && c != "pump") return fail(c, "no plug-in instance");
    if (c == "open") {
      host_.dispatch(kzo::op::Open);
    } else if (c == "rate") {
      if (!number(a)) return fail(c, "missing or bad arguments");
      host_.setSampleRate(static_cast<float>(a));
      // Kept here as well because render needs the rate for its frame count and the WAV header;
      // the two must change together.
      sampleRate_ = static_cast<float>(a);
    } else if (c == "block") {
      // Below 1 is refused before the cast, so 0.5 cannot become a block of 0 frames.
      if (!number(a) || a < 1) return fail(c, "missing or bad arguments");
      host_.setBlockSize(static_cast<int32_t>(a));
    } else if (c == "on" || c == "off") {
      host_.dispatch(kzo::op::Switch, 0, c == "on" ? 1 : 0);
    } else if (c == "tempo") {
      if (!number(a) || a <= 0) return fail(c, "missing or bad arguments");
      host_.setTempo(a);
    } else if (c == "play" || c == "stop") {
      host_.setPlaying(c == "play");
    } else if (c == "offline" || c == "realtime") {
      host_.setProcessLevel(c == "offline" ? kzo::kProcessLevelOffline : 0);
    } else if (c == "meter") {
      if (!number(a) || !number(b) || a < 1 || b < 1) return fail(c, "missing or bad arguments");
      host_.setMeter(static_cast<int32_t>(a), static_cast<int32_t>(b));
    } else if (c == "midi") {
      if (!number(a) || !number(b) || !number(d) || !number(e)) return fail(c, "missing or bad arguments");
      host_.queueMidi(static_cast<int32_t>(a), static_cast<unsigned char>(b), static_cast<unsigned char>(d),
                      static_cast<unsigned char>(e));
    } else if (c == "note") {
      if (!number(a) || !number(b) || !number(d) || !number(e)) return fail(c, "missing or bad arguments");
      // Status 0x90 is a note-on with the channel in the low four bits: channel 9 gives 0x99. The
      // mask keeps a larger number out of the status bits, so 16 becomes channel 0.
      host_.queueMidi(static_cast<int32_t>(a), static_cast<unsigned char>(0x90 | (static_cast<int>(b) & 15)),
                      static_cast<unsigned char>(d), static_cast<unsigned char>(e));
    } else if (c == "process") {
      if (!number(a) || a < 0) return fail(c, "missing or bad arguments");
      std::vector<ChannelStats> stats;
      int blocks = host_.process(static_cast<int32_t>(a), stats);
      std::cout << "processed frames=" << static_cast<long>(a) << " blocks=" << blocks << "\n";
      for (size_t ch = 0; ch < stats.size(); ++ch) {
        // Root of the mean square over the requested frames: a sum of squares of 128 over 512
        // frames is 0.25, so rms 0.5. Zero frames would divide by zero and print 0 instead.
        double rms = a > 0 ? std::sqrt(stats[ch].sumSquares / a) : 0.0;
        std::cout << "out " << ch << " peak=" << stats[ch].peak << " rms=" << rms << " sum=" << stats[ch].sum
                  << "\n";
      }
    } else if (c == "render") {
      if (!word(text) || !number(a) || a <= 0) return fail(c, "missing or bad arguments");
      return render(text, a);
    } else if (c == "param") {
      if (!number(a) || !number(b)) return fail(c, "missing or bad arguments");
      host_.setParameter(static_cast<int32_t>(a), static_cast<float>(b));
    } else if (c == "get-param") {
      if (!number(a)) return fail(c, "missing or bad arguments");
      std::cout << "param " << static_cast<int>(a) << " value=" << host_.getParameter(static_cast<int32_t>(a))
                << "\n";
    } else if (c == "program") {
      if (!number(a)) return fail(c, "missing or bad arguments");
      host_.dispatch(kzo::op::SetProgram, 0, static_cast<intptr_t>(a));
      // Asks the plug-in which program is current instead of echoing the argument, so the output
      // shows whether the selection took.
      std::cout << "program " << host_.dispatch(kzo::op::GetProgram) << "\n";
    } else if (c == "save-chunk" || c == "load-chunk") {
      std::string kind;
      if (!word(text) || !word(kind) || (kind != "bank" && kind != "program"))
        return fail(c, "missing or bad arguments");
      bool programOnly = kind == "program";
      std::vector<unsigned char> data;
      if (c == "save-chunk") {
        if (!host_.readChunk(programOnly, data)) return fail(c, "the plug-in gave no chunk");
        std::ofstream out(text, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        // Covers a file that did not open too, as writing to a failed stream leaves it failed.
        if (!out) return fail(c, "cannot write " + text);
        std::cout << "chunk-saved bytes=" << data.size() << "\n";
      } else {
        // Binary mode matters in both directions: text mode on Windows would alter line-end bytes
        // inside the chunk.
        std::ifstream in(text, std::ios::binary);
        if (!in) return fail(c, "cannot read " + text);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The plug-in's answer is printed but not judged, so the run goes on whatever it is.
        std::cout << "chunk-loaded bytes=" << data.size() << " answer=" << host_.restoreChunk(programOnly, data)
                  << "\n";
      }
    } else if (c == "idle") {
      // Opcode 53 goes out when the plug-in has asked for idle turns; opcode 19 follows in either
      // case.
      if (host_.wantsIdle()) host_.dispatch(kzo::op::Reserved53);
      host_.dispatch(kzo::op::EditorIdle);
    } else if (c == "pump") {
      if (!number(a) || a < 0) return fail(c, "missing or bad arguments");
      pumpMessages(static_cast<DWORD>(a));
      std::cout << "pumped ms=" << static_cast<long>(a) << "\n";
    } else if (c == "info") {
      printInfo();
    } else if (c == "dispatch") {
      if (!number(a) || !number(b) || !number(d) || !number(e)) return fail(c, "missing or bad arguments");
      std::cout << "answer " << host_.dispatch(static_cast<int32_t>(a), static_cast<int32_t>(b),
                                                static_cast<intptr_t>(d), nullptr, static_cast<float>(e))
                << "\n";
    } else if (c.rfind("editor", 0) == 0) {
      return runEditor(c);
    } else if (c == "params") {
      const int32_t count = host_.record() ? host_.record()->parameterCount : 0;
      for (int32_t i = 0; i < count; ++i) {
        // Zeroed for each parameter, with one byte beyond the text size: a full-length title still
        // ends in a null, and a plug-in that writes nothing yields an empty title, not the
        // previous one.
        char title[kzo::kParamTextSize + 1] = {};
        host_.dispatch(kzo::op::GetParamTitle, i, 0, title);
        std::cout << "param index=" << i << " title=\"" << title << "\"\n";
      }
    } else if (c == "gdi") {
      std::cout << "gdi objects=" << countGdiObjects() << " windows=" << countProcessWindows() << "\n";
    } else if (c == "close") {
      std::cout << "closed answer=" << (host_.close() ? 1 : 0) << "\n";
    } else if (c == "free-library") {
      // From here on commands that need a record fail; info and pump still run.
      const bool mapped = host_.unloadWithoutClose();
      std::cout << "library-freed mapped=" << (mapped ? 1 : 0) << "\n";
    } else {
      std::cerr << "kzohost: unknown command " << c << "\n" << kUsage;
      return 1;
    }
    return 0;
  }

  // Handles the editor commands. Opening comes first because the branches after it need an open
  // editor; the editorOpen test between them guards them all. "editor" is open, idle, optional
  // picture and close in one.
  int runEditor(const std::string& c) {
    double a = 0, b = 0, d = 0, e = 0;
    std::string text;
    if (c == "editor-open" || c == "editor") {
      int32_t width = 0, height = 0;
      // Read before the window opens, so a bad number fails without starting the editor.
      if (c == "editor" && !number(a)) return fail(c, "missing or bad arguments");
      if (!host_.openEditor(width, height)) return fail(c, "the plug-in's editor did not open");
      std::cout << "editor-open width=" << width << " height=" << height << "\n";
      if (c == "editor-open") return 0;
      host_.idleEditor(static_cast<int32_t>(a * 1000));
      // The file name is optional, so the next word is looked at before it is taken. "a.png" is
      // the picture's path; "close" stays in the list as the next command. The match is
      // case-sensitive and needs a character before the dot, so "a.PNG" is left to run as a
      // command.
      text = peek();
      if (text.size() > 4 && text.compare(text.size() - 4, 4, ".png") == 0) {
        word(text);
        if (int result = shoot(text)) return result;
      }
      host_.closeEditor();
      std::cout << "editor-closed\n";
    } else if (!host_.editorOpen()) {
      return fail(c, "no editor window");
    } else if (c == "editor-idle") {
      if (!number(a) || a < 0) return fail(c, "missing or bad arguments");
      host_.idleEditor(static_cast<int32_t>(a));
    } else if (c == "editor-click") {
      if (!number(a) || !number(b)) return fail(c, "missing or bad arguments");
      // Without this optional word the click is a left one.
      const bool right = take("right");
      if (!host_.clickEditor(int32_t(a), int32_t(b), right)) return fail(c, "no editor window");
    } else if (c == "editor-drag") {
      if (!number(a) || !number(b) || !number(d) || !number(e)) return fail(c, "missing or bad arguments");
      if (!host_.dragEditor(int32_t(a), int32_t(b), int32_t(d), int32_t(e))) return fail(c, "no editor window");
    } else if (c == "editor-key") {
      if (!number(a)) return fail(c, "missing or bad arguments");
      if (!host_.keyEditor(int32_t(a))) return fail(c, "no editor window");
    } else if (c == "editor-shot") {
      if (!word(text)) return fail(c, "missing or bad arguments");
      return shoot(text);
    } else if (c == "editor-close") {
      host_.closeEditor();
      std::cout << "editor-closed\n";
    } else {
      std::cerr << "kzohost: unknown command " << c << "\n" << kUsage;
      return 1;
    }
    return 0;
  }

  // Writes the picture and prints two sizes: width and height are the host window's client area,
  // frame is the plug-in's own window inside it. A difference shows that the two do not fit each
  // other.
  int shoot(const std::string& path) {
    int32_t width = 0, height = 0;
    host_.editorSize(width, height);
    if (!host_.shootEditor(path)) return fail("editor-shot", "cannot write " + path);
    RECT frame{};
    // A client rectangle starts at 0,0, so right and bottom are its width and height. With no
    // child window the frame prints as 0x0.
    if (HWND child = static_cast<HWND>(host_.editorChild())) GetClientRect(child, &frame);
    std::cout << "editor-shot " << path << " width=" << width << " height=" << height << " frame=" << frame.right
              << "x" << frame.bottom << "\n";
    return 0;
  }

  // Processes the given time with capture on and writes the first two outputs. It is an ordinary
  // process call, so events queued before it sound in it, and the transport is whatever earlier
  // commands set. 2 seconds at 44100 make 88200 frames, all held in memory until written.
  int render(const std::string& path, double seconds) {
    const int rate = static_cast<int>(sampleRate_);
    const auto frames = static_cast<int32_t>(seconds * rate);
    std::vector<ChannelStats> stats;
    // process adds to what was captured, so an earlier render must be dropped first.
    host_.clearCapture();
    host_.setCapture(true);
    host_.process(frames, stats);
    host_.setCapture(false);
    const auto& out = host_.captured();
    if (out.size() < 2) return fail("render", "the plug-in has fewer than two outputs");
    if (!writeWavFile(path, out[0], out[1], rate)) return fail("render", "cannot write " + path);
    // The peak is taken before the WAV writer clips to -1..1, so a value above 1 tells that the
    // file is clipped.
    std::cout << "rendered " << path << " frames=" << frames << " peak=" << std::max(stats[0].peak, stats[1].peak)
              << "\n";
    return 0;
  }

  void printInfo() {
    KzoEffectRecord* r = host_.record();
    if (!r) {
      std::cout << "record none\n";
      return;
    }
    char text[kzo::kNameTextSize + 1] = {};
    // The texts share one buffer: it is cleared before each opcode so no tail of a longer text
    // remains, and a copy is returned so the next call cannot change it.
    auto textOf = [&](int32_t opcode) {
      std::fill(std::begin(text), std::end(text), '\0');
      host_.dispatch(opcode, 0, 0, text);
      return std::string(text);
    };
    std::cout << "name=\"" << textOf(kzo::op::GetPluginName) << "\" product=\"" << textOf(kzo::op::GetProductText)
              << "\" maker=\"" << textOf(kzo::op::GetMakerText) << "\" version=" << host_.dispatch(kzo::op::GetVersion)
              << " category=" << host_.dispatch(kzo::op::GetCategory) << "\n";
    std::cout << "record-detail programs=" << r->programCount << " params=" << r->parameterCount
              << " inputs=" << r->inputCount << " outputs=" << r->outputCount << " flags=0x" << std::hex
              << r->capabilityFlags << std::dec << " latency=" << r->latencyFrames << "\n";
  }

  KzoHost& host_;
  float sampleRate_ = 44100.0f;
};

}  // namespace

int main(int argc, char** argv) {
  // Each line reaches the file as it is written: a run ended from outside still shows how far
  // it came.
  std::cout << std::unitbuf;
  // Script words go in while the options are read and command-line words after the loop, which
  // gives the promised order.
  std::vector<std::string> words;
  std::string plugin;
  bool logRequests = false;
  bool refuseResize = false;
  bool dismissBoxes = false;
  int i = 1;
  // Options end at the first word without a dash, the plug-in's path. Words after it are commands,
  // even ones starting with a dash. An option missing its value falls through to "unknown option".
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--log-requests") {
      logRequests = true;
    } else if (arg == "--dismiss-boxes") {
      dismissBoxes = true;
    } else if (arg == "--refuse-resize") {
      refuseResize = true;
    } else if (arg == "--install-dir" && i + 1 < argc) {
      // Stored at once while the options are read, so it is in place before the plug-in loads.
      if (!storeInstallDir(argv[++i])) {
        std::cerr << "kzohost: cannot store the content folder " << argv[i] << "\n";
        return 1;
      }
    } else if (arg == "--script" && i + 1 < argc) {
      if (!readScriptWords(argv[++i], words)) {
        std::cerr << "kzohost: cannot read script " << argv[i] << "\n";
        return 1;
      }
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "kzohost: unknown option " << arg << "\n" << kUsage;
      return 1;
    } else {
      plugin = arg;
      ++i;
      break;
    }
  }
  if (plugin.empty()) {
    std::cerr << kUsage;
    return 1;
  }
  for (; i < argc; ++i) words.push_back(argv[i]);

  // Before the box watcher's thread and the plug-in's load.
  window_threads::makeFirstWindowCall();
  // Declared before the host and so destroyed after it: boxes raised while the plug-in loads or
  // while the host is torn down are still dismissed.
  std::unique_ptr<MessageBoxWatcher> dismisser;
  if (dismissBoxes)
    dismisser = std::make_unique<MessageBoxWatcher>([](const std::string& caption, std::string text) {
      // Line breaks become spaces so each box stays on one output line.
      std::replace(text.begin(), text.end(), '\n', ' ');
      std::replace(text.begin(), text.end(), '\r', ' ');
      std::printf("message-box caption=\"%s\" text=\"%s\"\n", caption.c_str(), text.c_str());
      // This runs on the watcher's thread and through stdio, which the unitbuf set on std::cout
      // does not flush.
      std::fflush(stdout);
    });
  KzoHost host(std::cout);
  // Both switches are set before load, since the plug-in may already make requests from its entry.
  host.setLogRequests(logRequests);
  host.setResizeAllowed(!refuseResize);
  std::string error;
  // Printed first, so a load that hangs or crashes still shows which plug-in it was.
  std::cout << "loading " << plugin << "\n";
  KzoHost::LoadResult loaded = host.load(plugin, error);
  if (loaded != KzoHost::LoadResult::Loaded) {
    std::cerr << "kzohost: " << error << "\n";
    // A library without an entry counts as not loaded (2); a null answer or a wrong magic counts
    // as a failed entry (3).
    bool noLibrary = loaded == KzoHost::LoadResult::LibraryNotLoaded || loaded == KzoHost::LoadResult::NoEntry;
    return noLibrary ? 2 : 3;
  }
  KzoEffectRecord* r = host.record();
  std::cout << "record magic=" << fourCCText(r->signature) << " id=" << fourCCText(r->pluginId)
            << " programs=" << r->programCount << " params=" << r->parameterCount << " inputs=" << r->inputCount
            << " outputs=" << r->outputCount << " flags=0x" << std::hex << r->capabilityFlags << std::dec << "\n";
  int result = Runner(host, words).run();
  std::cout.flush();
  return result;
}
