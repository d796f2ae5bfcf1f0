// rxsmf: assembles Standard MIDI Files from a readable listing, for test fixtures.
//
//   rxsmf LISTING OUTDIR
//
// Listing lines (# starts a comment):
//   file NAME             starts the file OUTDIR/NAME (every file ends where the next starts;
//                         single blanks in NAME are kept)
//   MThd FORMAT TRACKS DIVISION [LENGTH]   a header chunk (LENGTH 6 unless given)
//   MTrk [LENGTH]         opens a track chunk; its length is counted at `end` unless given
//   DELTA TOKEN...        one event in a track: DELTA as a variable-length number, then
//                         the tokens: hex bytes (90 24 64), v:N (variable-length N),
//                         s:TEXT (the characters of TEXT)
//   raw TOKEN...          the tokens alone, no delta (damage, data after a chunk)
//   repeat N ... endrepeat   the lines between, N times
//   end                   closes the track chunk
//   cut N                 the file keeps only its first N bytes
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void putNumber(Bytes& b, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putVariable(Bytes& b, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n > 1) b.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  b.push_back(groups[0]);
}

bool putToken(Bytes& b, const std::string& token) {
  if (token.rfind("v:", 0) == 0) {
    putVariable(b, static_cast<uint32_t>(std::strtoul(token.c_str() + 2, nullptr, 10)));
  } else if (token.rfind("s:", 0) == 0) {
    b.insert(b.end(), token.begin() + 2, token.end());
  } else {
    char* end = nullptr;
    const unsigned long v = std::strtoul(token.c_str(), &end, 16);
    if (*end || v > 0xFF) return false;
    b.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

struct Builder {
  std::string outdir;
  std::string name;
  Bytes bytes;
  size_t trackStart = 0;  // offset of the open chunk's length field
  bool inTrack = false;
  bool fixedLength = false;
  long cutAt = -1;

  bool finish() {
    if (name.empty()) return true;
    if (cutAt >= 0 && static_cast<size_t>(cutAt) < bytes.size()) bytes.resize(static_cast<size_t>(cutAt));
    std::ofstream out(outdir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    name.clear();
    bytes.clear();
    cutAt = -1;
    inTrack = false;
    return static_cast<bool>(out);
  }
};

int fail(const std::string& where, const std::string& message) {
  std::fprintf(stderr, "rxsmf: %s: %s\n", where.c_str(), message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: rxsmf LISTING OUTDIR\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) return fail(argv[1], "cannot open");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  Builder b;
  b.outdir = argv[2];
  struct Loop {
    size_t start;
    long left;
  };
  std::vector<Loop> loops;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string where = std::string(argv[1]) + ":" + std::to_string(i + 1);
    std::istringstream words(lines[i].substr(0, lines[i].find('#')));
    std::string head;
    if (!(words >> head)) continue;
    std::vector<std::string> rest;
    for (std::string w; words >> w;) rest.push_back(w);
    if (head == "file") {
      if (!b.finish()) return fail(where, "cannot write " + b.name);
      if (rest.empty()) return fail(where, "file NAME");
      b.name = rest[0];
      for (size_t k = 1; k < rest.size(); ++k) b.name += " " + rest[k];  // names may hold blanks
    } else if (head == "MThd") {
      if (rest.size() < 3) return fail(where, "MThd FORMAT TRACKS DIVISION [LENGTH]");
      b.bytes.insert(b.bytes.end(), {'M', 'T', 'h', 'd'});
      putNumber(b.bytes, rest.size() > 3 ? std::stoul(rest[3]) : 6, 4);
      for (int k = 0; k < 3; ++k) putNumber(b.bytes, static_cast<uint32_t>(std::stoul(rest[static_cast<size_t>(k)])), 2);
    } else if (head == "MTrk") {
      b.bytes.insert(b.bytes.end(), {'M', 'T', 'r', 'k'});
      b.trackStart = b.bytes.size();
      b.fixedLength = !rest.empty();
      putNumber(b.bytes, rest.empty() ? 0 : static_cast<uint32_t>(std::stoul(rest[0])), 4);
      b.inTrack = true;
    } else if (head == "end") {
      if (!b.inTrack) return fail(where, "end outside a track");
      if (!b.fixedLength) {
        const uint32_t length = static_cast<uint32_t>(b.bytes.size() - b.trackStart - 4);
        for (int k = 0; k < 4; ++k) b.bytes[b.trackStart + static_cast<size_t>(k)] = static_cast<uint8_t>(length >> (8 * (3 - k)));
      }
      b.inTrack = false;
    } else if (head == "repeat") {
      if (rest.size() != 1) return fail(where, "repeat N");
      loops.push_back({i, std::stol(rest[0])});
    } else if (head == "endrepeat") {
      if (loops.empty()) return fail(where, "endrepeat without repeat");
      if (--loops.back().left > 0) i = loops.back().start;
      else loops.pop_back();
    } else if (head == "cut") {
      if (rest.size() != 1) return fail(where, "cut N");
      b.cutAt = std::stol(rest[0]);
    } else if (head == "raw") {
      for (const std::string& t : rest)
        if (!putToken(b.bytes, t)) return fail(where, "bad token " + t);
    } else {
      char* end = nullptr;
      const unsigned long delta = std::strtoul(head.c_str(), &end, 10);
      if (*end) return fail(where, "unknown line " + head);
      putVariable(b.bytes, static_cast<uint32_t>(delta));
      for (const std::string& t : rest)
        if (!putToken(b.bytes, t)) return fail(where, "bad token " + t);
    }
  }
  if (!b.finish()) return fail(argv[1], "cannot write the last file");
  return 0;
}
