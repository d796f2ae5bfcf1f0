// rewire-test-mixer: the stand-in ReWire mixer as a program. It creates the device's named
// objects, waits for the player, answers 'rInf' with 'AInf', runs blocks with the notes it
// was given, records the taken channels to a WAV, can send 'quit' and waits for 'pKil'.
//
//   rewire-test-mixer --ipc NAME --signature SIG [--channels 8] [--block 512] [--rate 44100]
//     [--take 0-7] [--blocks 100] [--note BLOCK:FRAME:KEY:VELOCITY]... [--tempo 120000]
//     [--period-ms 0] [--connect-timeout-ms 30000] [--block-timeout-ms 2000]
//     [--quit] [--kill-timeout-ms 10000] [--wav FILE] [--log FILE] [--session NAME]
//
// The log names each record received ("received rInf"), each block's written set
// ("block 3 written 0000000f 00000000 ..."), timed-out blocks and the end ("exit 0").
// Exit codes: 0 done; 1 a block or the 'pKil' timed out; 2 bad arguments or objects not
// made; 3 no player; 4 no 'rInf' or no 'pRdy'; 5 the WAV could not be written.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/rewire-test-mixer/ReWireStandInNames.h"
#include "tools/rewire-test-mixer/ReWireTestMixer.h"

namespace rwmixermain {

using namespace rwstandin;

// block counts from 0 and frame is the offset within that block. "2:128:60:100" starts key 60 with
// velocity 100 at frame 128 of the third block.
struct Note {
  int32_t block, frame, key, velocity;
};

struct Options {
  MixerSetup setup;
  int32_t blocks = 100;
  // In thousandths of a beat per minute: 120000 is 120 BPM.
  uint32_t tempo = 120000;
  // A pause added after each block, on top of the time the block itself took.
  int32_t periodMs = 0;
  DWORD connectTimeoutMs = 30000;
  DWORD blockTimeoutMs = 2000;
  DWORD killTimeoutMs = 10000;
  bool quit = false;
  std::string wav;
  std::string log;
  std::vector<Note> notes;
};

// Reads the code from its top byte down, so 0x72496E66 becomes "rInf". Bytes outside printable
// ASCII show as '?', which keeps a log line whole whatever code arrives.
std::string codeText(int32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((uint32_t(code) >> shift) & 0xFF);
    text += (c >= 32 && c < 127) ? c : '?';
  }
  return text;
}

// "0-7,12" into the taken set; false on anything else.
bool parseTaken(const char* text, uint32_t* taken) {
  // Cleared first, so --take replaces the whole set instead of adding to it; empty text selects no
  // channel.
  std::memset(taken, 0, 8 * sizeof(uint32_t));
  const char* p = text;
  while (*p) {
    char* end = nullptr;
    const long first = std::strtol(p, &end, 10);
    // end == p means no digits were read, which catches stray text and a doubled comma.
    if (end == p || first < 0 || first >= kMaxChannels) return false;
    long last = first;
    p = end;
    if (*p == '-') {
      last = std::strtol(p + 1, &end, 10);
      if (end == p + 1 || last < first || last >= kMaxChannels) return false;
      p = end;
    }
    // Both ends are included: "0-7,12" sets bits 0 to 7 and then bit 12, nine channels in all.
    for (long c = first; c <= last; ++c) setBit(taken, int(c));
    if (*p == ',') ++p;
    else if (*p) return false;
  }
  return true;
}

// The whole text must be a number within low and high, both included. strtol clamps on overflow,
// so a huge value fails the range check instead of wrapping. *value is left alone on failure.
bool parseInt(const char* text, long low, long high, int32_t* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end || v < low || v > high) return false;
  *value = int32_t(v);
  return true;
}

bool parseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    int32_t n = 0;
    // The one option without a value, so it is handled before the check for a missing one.
    if (a == "--quit") {
      o.quit = true;
      continue;
    }
    if (!v) return false;
    // Every other option takes the next argument, even one that begins with dashes: "--wav --log"
    // names the file "--log".
    ++i;
    if (a == "--ipc") o.setup.ipcName = v;
    else if (a == "--signature") o.setup.signature = v;
    else if (a == "--channels") { if (!parseInt(v, 1, kMaxChannels, &o.setup.channels)) return false; }
    else if (a == "--block") { if (!parseInt(v, 16, 8192, &o.setup.blockSize)) return false; }
    else if (a == "--rate") { if (!parseInt(v, 8000, 384000, &n)) return false; o.setup.sampleRate = float(n); }
    else if (a == "--take") { if (!parseTaken(v, o.setup.taken)) return false; }
    else if (a == "--blocks") { if (!parseInt(v, 0, 1000000, &o.blocks)) return false; }
    else if (a == "--tempo") { if (!parseInt(v, 1000, 999000, &n)) return false; o.tempo = uint32_t(n); }
    else if (a == "--period-ms") { if (!parseInt(v, 0, 1000, &o.periodMs)) return false; }
    else if (a == "--connect-timeout-ms") { if (!parseInt(v, 0, 600000, &n)) return false; o.connectTimeoutMs = DWORD(n); }
    else if (a == "--block-timeout-ms") { if (!parseInt(v, 0, 600000, &n)) return false; o.blockTimeoutMs = DWORD(n); }
    else if (a == "--kill-timeout-ms") { if (!parseInt(v, 0, 600000, &n)) return false; o.killTimeoutMs = DWORD(n); }
    else if (a == "--wav") o.wav = v;
    else if (a == "--log") o.log = v;
    else if (a == "--session") SetEnvironmentVariableA(kSessionVariable, v);
    else if (a == "--note") {
      Note note{};
      if (std::sscanf(v, "%d:%d:%d:%d", &note.block, &note.frame, &note.key, &note.velocity) != 4) return false;
      // Velocity 0 is refused because a MIDI note-on with velocity 0 means note-off.
      if (note.block < 0 || note.frame < 0 || note.key < 0 || note.key > 127 || note.velocity < 1 ||
          note.velocity > 127)
        return false;
      o.notes.push_back(note);
    } else {
      return false;
    }
  }
  // The IPC name and the signature are required and have no default. The name's length is checked
  // here, before any object is created from it.
  return !o.setup.ipcName.empty() && !o.setup.signature.empty() && o.setup.ipcName.size() <= 188;
}

class Log {
 public:
  // With no path, or when the file cannot be opened, file_ is null and lines go to standard output
  // only.
  explicit Log(const std::string& path) : file_(path.empty() ? nullptr : std::fopen(path.c_str(), "w")) {}
  ~Log() {
    if (file_) std::fclose(file_);
  }
  void line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    if (file_) {
      std::fprintf(file_, "%s\n", text.c_str());
      // Flushed after each line, so the log is complete up to the last step even if the process is
      // killed.
      std::fflush(file_);
    }
  }

 private:
  FILE* file_;
};

// logged is the caller's position in the mixer's growing list; each call prints what came since
// the last one, so no record is logged twice.
void logReceived(ReWireTestMixer& mixer, size_t& logged, Log& log) {
  for (; logged < mixer.received().size(); ++logged) log.line("received " + codeText(mixer.received()[logged]));
}

// Goes through the session in a fixed order: objects, player, info exchange, blocks, WAV, quit.
// Failures before the first block return at once; later ones are kept in result, so the WAV and
// the quit are still carried out.
int run(const Options& o, Log& log) {
  ReWireTestMixer mixer;
  if (!mixer.start(o.setup)) {
    log.line("objects not made");
    return 2;
  }
  log.line("started");
  size_t logged = 0;
  if (!mixer.waitForPlayer(o.connectTimeoutMs)) {
    log.line("no player");
    return 3;
  }
  log.line("player connected");
  // The && skips the wait for kPlayerReady when the info request was never answered. Each step
  // gets the full connect timeout, so the start can take several times that long.
  const bool ready = mixer.answerInfoRequest(o.connectTimeoutMs) && mixer.waitForCode(kPlayerReady, o.connectTimeoutMs);
  logReceived(mixer, logged, log);
  if (!ready) {
    log.line("no rInf or pRdy");
    return 4;
  }

  int result = 0;
  const int32_t frames = o.setup.blockSize;
  // Ticks advance by frames / rate seconds at tempo / 1000 beats per minute.
  const double ticksPerBlock = double(frames) / o.setup.sampleRate * (o.tempo / 1000.0) / 60.0 * kTicksPerQuarter;
  for (int32_t b = 0; b < o.blocks; ++b) {
    MixerBlock block;
    block.frames = frames;
    block.tempo = o.tempo;
    // Computed from the block number, not added up, so rounding down never builds up over a long
    // run. At the defaults a block lasts 512 / 44100 = 0.0116 s, which at 120 BPM is 0.0232 of a
    // quarter note.
    block.songPosition = int32_t(ticksPerBlock * b);
    for (const Note& n : o.notes)
      if (n.block == b)
        block.events.push_back(MixerEvent{n.frame, 0, 0x90, uint8_t(n.key), uint8_t(n.velocity)});
    if (!mixer.runBlock(block, o.blockTimeoutMs)) {
      log.line("block " + std::to_string(b) + " timed out");
      result = 1;
      break;
    }
    // The longest line, for block 999999, has 20 characters and eight groups of 9, 92 in all, and
    // fits.
    char text[160];
    const uint32_t* w = mixer.lastWritten();
    std::snprintf(text, sizeof text, "block %d written %08x %08x %08x %08x %08x %08x %08x %08x", int(b),
                  unsigned(w[0]), unsigned(w[1]), unsigned(w[2]), unsigned(w[3]), unsigned(w[4]), unsigned(w[5]),
                  unsigned(w[6]), unsigned(w[7]));
    log.line(text);
    std::vector<uint8_t> message;
    // Reads until nothing is left. The message contents are not used here; the log lines come from
    // mixer.received().
    while (mixer.readMessage(message, 0)) {
    }
    logReceived(mixer, logged, log);
    if (o.periodMs > 0) Sleep(DWORD(o.periodMs));
  }
  if (!o.wav.empty() && !mixer.writeWav(o.wav)) {
    log.line("wav not written");
    // The first failure decides the exit code: after a timed-out block it stays 1 even if the WAV
    // fails too.
    result = result ? result : 5;
  }
  if (o.quit) {
    log.line(mixer.sendQuit() ? "quit sent" : "quit not sent");
    // Waits even when sendQuit reported failure, so the player can still end the session itself
    // within the kill timeout.
    if (!mixer.waitForCode(kPlayerKill, o.killTimeoutMs)) {
      log.line("no pKil");
      result = result ? result : 1;
    }
    logReceived(mixer, logged, log);
  }
  return result;
}

}  // namespace rwmixermain

int main(int argc, char** argv) {
  rwmixermain::Options options;
  // Bad arguments end here before the log is opened, so they leave no log file and no "exit" line,
  // only the usage text on stderr.
  if (!rwmixermain::parseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: rewire-test-mixer --ipc NAME --signature SIG [options] (see MixerMain.cpp)\n");
    return 2;
  }
  rwmixermain::Log log(options.log);
  const int result = rwmixermain::run(options, log);
  log.line("exit " + std::to_string(result));
  return result;
}
