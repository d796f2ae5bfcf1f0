// rxstyle: turns the drum grooves of a text file into the Classic style files, written as
// an rxsmf listing, and the style table "styles.txt".
//
//   rxstyle GROOVES full|lite OUTDIR
//   rxstyle GROOVES --schedule STYLE SECTION VARIATION BARS
//
// The second form prints the notes the main pattern of one variation plays over BARS bars
// from its start, one "BEAT NOTE VELOCITY" line each (BEAT in quarter notes), for checks
// of rendered audio.
// Writes OUTDIR/styles.smf (for rxsmf), OUTDIR/styles.txt and OUTDIR/styles.list (the
// archive entries in list order). Grooves file (# starts a comment):
//   style NAME            a new style (lite builds only the styles marked "lite")
//   lite                  the style is part of the lite content
//   meter NUM DEN         time signature (default 4 4)
//   steps N               grid steps per bar
//   variations N          5 (default) or 25
//   tempo LOW HIGH        tempo range of the style table
//   section N             the grid lines that follow belong to section N (0..3); sections
//                         not given are made from section 0: 1 with side stick, 2 half
//                         time, 3 both
//   NOTE GRID             one bar of one note; X 120, x 96, o 70, g 40, . rest
//   extra CHANNEL NOTE GRID   a bar played on channel 13..16 in every bar of the style
// A style file (SMF 1: a conductor chunk and one chunk of all channels) holds four main
// patterns (channels 1, 3, 5, 7: one a section) of the variations as 4-bar segments in a
// row, and their fills (channels 2, 4, 6, 8), where every bar ends in a fill. Every segment of every track
// has a marker (note 2, velocity 1) in its first and last bar, so each keeps its full length.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPpq = 480;
constexpr int kBars = 4;  // bars per segment
constexpr int kMarker = 2;
constexpr int kKick = 36, kSideStick = 37, kSnare = 38, kHat = 42, kPedal = 44, kOpenHat = 46;
constexpr int kRide = 60, kBell = 61, kCrash = 64, kTambourine = 53;
constexpr int kToms[] = {50, 48, 47, 45, 43, 41};

using Bar = std::map<int, std::vector<int>>;  // note -> velocity per step (0 = rest)

struct Extra {
  int channel;
  int note;
  std::vector<int> grid;
};

struct Style {
  std::string name;
  bool lite = false;
  int numerator = 4, denominator = 4, steps = 16, variations = 5, tempoLow = 80, tempoHigh = 140;
  std::map<int, Bar> sections;
  std::vector<Extra> extras;
};

struct Event {
  int tick;
  int order;  // note-offs first at one tick
  int status;
  int note;
  int velocity;
};

int velocityOf(char c) {
  switch (c) {
    case 'X':
      return 120;
    case 'x':
      return 96;
    case 'o':
      return 70;
    case 'g':
      return 40;
    default:
      return 0;
  }
}

std::vector<int> gridOf(const std::string& text, int steps) {
  std::vector<int> grid(static_cast<size_t>(steps), 0);
  for (int i = 0; i < steps && i < static_cast<int>(text.size()); ++i)
    grid[static_cast<size_t>(i)] = velocityOf(text[static_cast<size_t>(i)]);
  return grid;
}

bool has(const Bar& bar, int note, int step) {
  auto it = bar.find(note);
  return it != bar.end() && it->second[static_cast<size_t>(step)] > 0;
}

void set(Bar& bar, int note, int step, int velocity, int steps) {
  auto& grid = bar[note];
  if (grid.empty()) grid.assign(static_cast<size_t>(steps), 0);
  grid[static_cast<size_t>(step)] = velocity;
}

void move(Bar& bar, int from, int to) {
  auto it = bar.find(from);
  if (it == bar.end()) return;
  bar[to] = it->second;
  bar.erase(from);
}

// Sections 1..3 from section 0 where the file gives none.
Bar deriveSection(const Style& s, int section) {
  Bar bar = s.sections.at(0);
  if (section & 2) {  // half time: the backbeat moves to the middle of the bar
    auto it = bar.find(kSnare);
    if (it != bar.end()) {
      std::vector<int> grid(static_cast<size_t>(s.steps), 0);
      grid[static_cast<size_t>(s.steps / 2)] = 110;
      it->second = grid;
    }
    auto kick = bar.find(kKick);
    if (kick != bar.end())
      for (int i = s.steps / 2; i < s.steps; ++i) kick->second[static_cast<size_t>(i)] = 0;
  }
  if (section & 1) move(bar, kSnare, kSideStick);
  return bar;
}

// Bar b (0..3) of main variation v.
Bar mainBar(const Style& s, int section, int v, int b) {
  Bar bar = s.sections.count(section) ? s.sections.at(section) : deriveSection(s, section);
  const int steps = s.steps;
  const int kind = v % 5;
  const int layer = v / 5;
  if (kind == 1) {
    move(bar, kHat, kRide);
    for (int i = 0; i < steps; i += steps / s.numerator)
      if (has(bar, kRide, i) && i == 0) set(bar, kBell, i, 90, steps);
  }
  if (kind == 2) {
    if (b % 2 == 1 && !has(bar, kKick, steps - 2)) set(bar, kKick, steps - 2, 90, steps);
    if (b == 3 && has(bar, kHat, steps - 2)) {
      bar[kHat][static_cast<size_t>(steps - 2)] = 0;
      set(bar, kOpenHat, steps - 2, 100, steps);
    }
  }
  if (kind == 3) {
    if (steps >= 12) {
      for (int i = 1; i < steps; i += 2)
        if (!has(bar, kSnare, i) && !has(bar, kSideStick, i) && (i * 7 + b) % 3 == 0)
          set(bar, kSnare, i, 40, steps);
    }
    for (int i = 0; i < steps; i += steps / s.numerator) set(bar, kPedal, i, 70, steps);
  }
  if (kind == 4) {
    if (b == 0) set(bar, kCrash, 0, 115, steps);
    if (b >= 2)
      for (int i = 0; i + 1 < steps; ++i)
        if (has(bar, kKick, i) && !has(bar, kKick, i + 1) && i % 4 == 0 && i > 0) {
          set(bar, kKick, i + 1, 80, steps);
          break;
        }
  }
  if (kind == 0 && b == 3 && has(bar, kHat, steps - 1)) {
    bar[kHat][static_cast<size_t>(steps - 1)] = 0;
    set(bar, kOpenHat, steps - 1, 96, steps);
  }
  // The showcase's further variations add a layer each.
  if (layer == 1)
    for (int i = steps / 4; i < steps; i += steps / 2) set(bar, kTambourine, i, 85, steps);
  if (layer == 2 && b == 3)
    for (int i = 0; i < steps; i += steps / s.numerator)
      set(bar, kToms[5 - (i * s.numerator / steps) % 3], i, 90, steps);
  if (layer == 3)
    for (int i = 0; i < steps; i += 2) set(bar, kBell, i, i % (steps / 2) ? 60 : 90, steps);
  if (layer == 4) set(bar, kCrash + 1, 0, 100, steps);
  return bar;
}

// A fill bar of variation v: the groove, then a run over the bar's second half.
Bar fillBar(const Style& s, int section, int v, int b) {
  Bar bar = mainBar(s, section, v, b);
  const int steps = s.steps;
  const int from = steps / 2;
  for (auto& [note, grid] : bar)
    if (note != kKick)
      for (int i = from; i < steps; ++i) grid[static_cast<size_t>(i)] = 0;
  const int kind = v % 5;
  const bool flip = (v / 5) % 2 == 1;
  const int n = steps - from;
  for (int k = 0; k < n; ++k) {
    const int i = from + k;
    const int velocity = 60 + 60 * (k + 1) / n;
    const int tom = kToms[(flip ? n - 1 - k : k) * 6 / n];
    switch (kind) {
      case 0:
        set(bar, kSnare, i, velocity, steps);
        break;
      case 1:
        set(bar, tom, i, velocity, steps);
        break;
      case 2:
        set(bar, k % 2 ? tom : kSnare, i, velocity, steps);
        break;
      case 3:
        if (k % 2 == 0) {
          set(bar, kSnare, i, 110, steps);
          set(bar, kKick, i, 100, steps);
        }
        break;
      default:
        if (k % 3 != 2) set(bar, kToms[(k + b) % 6], i, velocity, steps);
        break;
    }
  }
  return bar;
}

class Writer {
 public:
  explicit Writer(const Style& s) : s_(s), ticksPerBar_(kPpq * 4 * s.numerator / s.denominator) {}

  void addBar(std::vector<Event>& events, const Bar& bar, int channel, int barIndex) const {
    const int stepTicks = ticksPerBar_ / s_.steps;
    for (const auto& [note, grid] : bar)
      for (int i = 0; i < s_.steps; ++i)
        if (int velocity = grid[static_cast<size_t>(i)])
          addNote(events, channel, note, velocity, barIndex * ticksPerBar_ + i * stepTicks);
  }

  void addNote(std::vector<Event>& events, int channel, int note, int velocity, int tick) const {
    const int length = std::min(60, ticksPerBar_ / s_.steps / 2);
    events.push_back({tick, 1, 0x90 | (channel - 1), note, velocity});
    events.push_back({tick + length, 0, 0x80 | (channel - 1), note, 0});
  }

  // One track chunk of the style in rxsmf lines.
  std::string track(std::vector<Event> events) const {
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
      return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::string out = "MTrk\n";
    int at = 0;
    char line[64];
    for (const Event& e : events) {
      std::snprintf(line, sizeof line, "%d %02X %02X %02X\n", e.tick - at, e.status, e.note, e.velocity);
      out += line;
      at = e.tick;
    }
    out += "0 FF 2F 00\nend\n";
    return out;
  }

  std::string file() const {
    const int segments = s_.variations;
    std::string out = "file " + s_.name + ".mid\n";
    char header[160];
    std::vector<int> channels = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const Extra& e : s_.extras)
      if (std::find(channels.begin(), channels.end(), e.channel) == channels.end())
        channels.push_back(e.channel);
    // A conductor chunk with the time signature, then every channel in one chunk: the
    // reader folds channels 13 to 16 onto the section tracks as it goes through a chunk.
    std::snprintf(header, sizeof header, "MThd 1 2 %d\nMTrk\n0 FF 58 04 %02X %02X 18 08\n0 FF 2F 00\nend\n",
                  kPpq, s_.numerator,
                  s_.denominator == 8   ? 3
                  : s_.denominator == 2 ? 1
                                        : 2);
    out += header;
    std::vector<Event> events;
    for (int channel : channels) {
      if (channel <= 8) {
        const int section = (channel - 1) / 2;
        const bool fill = channel % 2 == 0;
        for (int v = 0; v < segments; ++v)
          for (int b = 0; b < kBars; ++b)
            addBar(events, fill ? fillBar(s_, section, v, b) : mainBar(s_, section, v, b), channel,
                   v * kBars + b);
      } else {
        for (const Extra& e : s_.extras) {
          if (e.channel != channel) continue;
          Bar bar;
          bar[e.note] = e.grid;
          for (int b = 0; b < segments * kBars; ++b) addBar(events, bar, channel, b);
        }
      }
      for (int v = 0; v < segments; ++v) {
        addNote(events, channel, kMarker, 1, v * kBars * ticksPerBar_);
        addNote(events, channel, kMarker, 1, (v * kBars + kBars - 1) * ticksPerBar_);
      }
    }
    out += track(events);
    return out;
  }

 private:
  const Style& s_;
  int ticksPerBar_;
};

int fail(const std::string& where, const std::string& message) {
  std::fprintf(stderr, "rxstyle: %s: %s\n", where.c_str(), message.c_str());
  return 1;
}

bool save(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int readGrooves(const char* path, std::vector<Style>& styles) {
  std::ifstream in(path);
  if (!in) return fail(path, "cannot open");
  int section = 0;
  int number = 0;
  for (std::string raw; std::getline(in, raw);) {
    const std::string where = std::string(path) + ":" + std::to_string(++number);
    const std::string text = raw.substr(0, raw.find('#'));
    std::istringstream words(text);
    std::string head;
    if (!(words >> head)) continue;
    if (head == "style") {
      styles.emplace_back();
      std::getline(words >> std::ws, styles.back().name);
      while (!styles.back().name.empty() &&
             std::isspace(static_cast<unsigned char>(styles.back().name.back())))
        styles.back().name.pop_back();
      section = 0;
      continue;
    }
    if (styles.empty()) return fail(where, "a line before the first style");
    Style& s = styles.back();
    if (head == "lite")
      s.lite = true;
    else if (head == "meter")
      words >> s.numerator >> s.denominator;
    else if (head == "steps")
      words >> s.steps;
    else if (head == "variations")
      words >> s.variations;
    else if (head == "tempo")
      words >> s.tempoLow >> s.tempoHigh;
    else if (head == "section")
      words >> section;
    else if (head == "extra") {
      Extra e{};
      std::string grid;
      if (!(words >> e.channel >> e.note >> grid) || e.channel < 13 || e.channel > 16)
        return fail(where, "extra CHANNEL NOTE GRID");
      e.grid = gridOf(grid, s.steps);
      s.extras.push_back(e);
    } else {
      std::string grid;
      const int note = std::atoi(head.c_str());
      if (note < 35 || note > 69 || !(words >> grid) || static_cast<int>(grid.size()) != s.steps)
        return fail(where, "NOTE GRID: a note 35..69 and one character a step");
      s.sections[std::clamp(section, 0, 3)][note] = gridOf(grid, s.steps);
    }
    if (words.fail() || s.steps <= 0 || s.numerator <= 0 || (s.variations != 5 && s.variations != 25))
      return fail(where, "bad numbers");
  }
  for (const Style& s : styles)
    if (!s.sections.count(0)) return fail(s.name, "no section 0");
  return 0;
}

int printSchedule(const std::vector<Style>& styles, const std::string& name, int section, int variation,
                  int bars) {
  for (const Style& s : styles) {
    if (s.name != name) continue;
    const double barBeats = 4.0 * s.numerator / s.denominator;
    for (int b = 0; b < bars; ++b) {
      const Bar bar = mainBar(s, section, variation, b % kBars);
      std::vector<std::pair<double, std::pair<int, int>>> notes;
      for (const auto& [note, grid] : bar)
        for (int i = 0; i < s.steps; ++i)
          if (grid[static_cast<size_t>(i)])
            notes.push_back({b * barBeats + i * barBeats / s.steps, {note, grid[static_cast<size_t>(i)]}});
      std::sort(notes.begin(), notes.end());
      for (const auto& n : notes) std::printf("%.4f %d %d\n", n.first, n.second.first, n.second.second);
    }
    return 0;
  }
  return fail(name, "no such style");
}

int main(int argc, char** argv) {
  std::vector<Style> styles;
  if (argc == 7 && std::string(argv[2]) == "--schedule") {
    if (int r = readGrooves(argv[1], styles)) return r;
    return printSchedule(styles, argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
  }
  if (argc != 4 || (std::string(argv[2]) != "full" && std::string(argv[2]) != "lite")) {
    std::fputs(
        "usage: rxstyle GROOVES full|lite OUTDIR\n"
        "       rxstyle GROOVES --schedule STYLE SECTION VARIATION BARS\n",
        stderr);
    return 2;
  }
  const bool lite = std::string(argv[2]) == "lite";
  if (int r = readGrooves(argv[1], styles)) return r;
  std::string listing, table, list;
  const std::string dir = argv[3];
  for (const Style& s : styles) {
    if (lite && !s.lite) continue;
    listing += Writer(s).file();
    list += "Styles/" + s.name + ".mid=Styles/" + s.name + ".mid\n";
    char block[600];
    std::snprintf(block, sizeof block,
                  "%s\nTempo Range %d %d\nSlot Mutes 0 0 0 0 0 0 0 0\nSlot Kits 1 1 1 1 1 1 1 1\n"
                  "Slot Ambience 50 50 50 50 50 50 50 50\nSlot Volume 50 50 50 50 50 50 50 50\n"
                  "Slot Pitch 50 50 50 50 50 50 50 50\nSlot Decay 50 50 50 50 50 50 50 50\n"
                  "Slot Velocity 50 50 50 50 50 50 50 50\nSlot Spare 0 0 0 0 0 0 0 0\n",
                  s.name.c_str(), s.tempoLow, s.tempoHigh);
    table += block;
  }
  list += "Styles/styles.txt=styles.txt\n";
  if (!save(dir + "/styles.smf", listing) || !save(dir + "/styles.txt", table) ||
      !save(dir + "/styles.list", list))
    return fail(dir, "cannot write");
  return 0;
}
