/*
 * Renders one-beat audio phrases from coded drum patterns and writes them with the text that
 * refers to them. writePhrases walks two style tables; for a style it makes the folders, turns the
 * patterns into lists of hits for one shared Writer, then writes the config text. The Writer mixes
 * synthesized drums into a dry phrase per beat, derives a wet one from it and adds a MIDI part to
 * a listing held in memory. That listing grows through the whole run, so finish has to come last.
 * Noise seeds come from the hit or from the path inside the output folder, so a rerun draws the
 * same noise.
 */
#include "tools/content/DefaultPhrases.h"

#include "tools/content/DrumSynth.h"
#include "tools/content/SampleEncoders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace default_phrases {

namespace {

using default_kits::Profile;
using drum_synth::Kind;

// Ticks per beat. The MThd line in writePattern spells out the same 480, so the two have to change
// together.
constexpr int kPpq = 480;
constexpr int kBeatsPerBar = 4;

// One drum hit of a pattern: where (in beats from the pattern's start), what, how hard.
struct Hit {
  double beat;
  Kind kind;
  double velocity;
  double tune = 1.0;
};

// The drum sounds, made once for each kind, level and tuning.
class Drums {
 public:
  Drums(int rate, double length) : rate_(rate), length_(length) {}

  // Velocity is rounded to eighths before the lookup, so near levels share one sound: 0.55 gives
  // level 4 and is played at 0.5, 0.85 gives level 7 and is played at 0.875. The returned
  // reference stays good while more sounds are added, because a std::map does not move its
  // entries.
  const drum_synth::Sound& get(const Hit& h) {
    const int level = static_cast<int>(std::lround(h.velocity * 8));
    const auto key =
        std::make_tuple(static_cast<int>(h.kind), level, static_cast<int>(std::lround(h.tune * 100)));
    auto it = sounds_.find(key);
    if (it != sounds_.end()) return it->second;
    drum_synth::Voice v;
    v.kind = h.kind;
    // A velocity that rounds to level 0 is raised to 1/8 here, though it keeps its own key.
    v.velocity = std::max(1, level) / 8.0;
    v.tune = h.tune;
    v.length = length_;
    v.rate = rate_;
    v.stereo = true;
    v.seed = static_cast<std::uint32_t>(level * 131 + static_cast<int>(h.kind) * 7 + 3);
    return sounds_.emplace(key, drum_synth::synthesize(v)).first->second;
  }

 private:
  int rate_;
  double length_;
  std::map<std::tuple<int, int, int>, drum_synth::Sound> sounds_;
};

class Writer {
 public:
  Writer(Profile profile, std::string outDir) : profile_(profile), outDir_(std::move(outDir)) {}

  // The phrases of one pattern, one a beat (phrase q starts at beat q - 1 and rings a
  // little past its beat), and the MIDI file that plays them on channel 1.
  void writePattern(const std::string& folder, const std::string& prefix, const char* kind, int number,
                    const std::vector<Hit>& hits, int beats, double bpm, int rate, int phraseBeats) {
    // The cache lives for one pattern, since its sounds are tied to this sample rate and length.
    Drums drums(rate, lite() ? 0.35 : 0.6);
    const double beatSeconds = 60.0 / bpm;
    // At 120 bpm and 44100 Hz a beat is 22050 frames; the tail added below lets the phrase ring
    // over the start of the next one.
    const size_t beatFrames = static_cast<size_t>(beatSeconds * rate);
    const size_t frames = beatFrames + static_cast<size_t>((lite() ? 0.1 : 0.3) * rate);
    char name[64];
    for (int q = 1; q <= phraseBeats; ++q) {
      drum_synth::Sound dry;
      dry.left.assign(frames, 0.0f);
      dry.right.assign(frames, 0.0f);
      for (const Hit& h : hits) {
        // A phrase takes the hits from beat q - 1 up to but not including q, so a hit on a beat
        // line goes to one phrase only. Hits at or after phraseBeats are not rendered.
        if (h.beat < q - 1 || h.beat >= q) continue;
        const drum_synth::Sound& s = drums.get(h);
        const size_t at = static_cast<size_t>((h.beat - (q - 1)) * beatSeconds * rate);
        // A sound longer than the phrase is cut at its end. The half gain leaves headroom for hits
        // that overlap, such as kick and hat on one beat.
        for (size_t i = 0; at + i < frames && i < s.frames(); ++i) {
          dry.left[at + i] += s.left[i] * 0.5f;
          dry.right[at + i] += (s.right.empty() ? s.left[i] : s.right[i]) * 0.5f;
        }
      }
      // A fade of 20 ms takes off the cut end. It is shorter than the tail in both profiles, so
      // the beat itself keeps its level.
      const size_t fade = static_cast<size_t>(rate / 50);
      for (size_t i = 0; i < fade; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(fade);
        dry.left[frames - 1 - i] *= g;
        dry.right[frames - 1 - i] *= g;
      }
      // This result is itself a format: the doubled percent sign leaves one %s for "dry" or "wet",
      // giving for example "01_loop_dry_01 003.flac". The prefix and kind must therefore hold no
      // percent sign.
      std::snprintf(name, sizeof name, "%s_%s_%%s_%02d %03d.flac", prefix.c_str(), kind, number, q);
      char dryName[80], wetName[80];
      std::snprintf(dryName, sizeof dryName, name, "dry");
      std::snprintf(wetName, sizeof wetName, name, "wet");
      const std::string flac = folder + "/" + prefix + "_flac/";
      save(flac + dryName, dry, rate);
      // The room is computed from the finished dry mix, so both files of a phrase carry the same
      // hits.
      save(flac + wetName,
           drum_synth::ambience(dry, rate, lite() ? 0.2 : 0.6, drum_synth::seedOf(flac + wetName)), rate);
    }
    // The MIDI file: phrase q on note q + 35 at its beat, beat after beat.
    std::snprintf(name, sizeof name, "%s_%s_dry_%02d.mid", prefix.c_str(), kind, number);
    smf_ +=
        "file " + folder + "/" + prefix + "_midi/" + name + "\nMThd 1 1 480\nMTrk\n0 FF 58 04 04 02 18 08\n";
    char line[64];
    for (int b = 0; b < beats; ++b) {
      // With 16 beats and 4 phrases the notes run 36 to 39 four times over; with 16 phrases they
      // run 36 to 51 once.
      const int note = 36 + b % phraseBeats;
      // The note is held for 60 ticks, so the next one starts kPpq - 60 = 420 ticks after its
      // release, which makes 480 a beat.
      std::snprintf(line, sizeof line, "%d 90 %02X 64\n60 80 %02X 00\n", b == 0 ? 0 : kPpq - 60, note, note);
      smf_ += line;
    }
    smf_ += "0 FF 2F 00\nend\n";
  }

  void writeConfig(const std::string& folder, const std::string& text) {
    sample_encoders::saveFile("rxsample", outDir_ + "/" + folder + "/config.txt",
                              sample_encoders::Bytes(text.begin(), text.end()));
  }

  void makeFolders(const std::string& folder, const std::string& prefix) {
    // Parent folders are made as well, and folders that exist already are no error.
    std::filesystem::create_directories(outDir_ + "/" + folder + "/" + prefix + "_flac");
    std::filesystem::create_directories(outDir_ + "/" + folder + "/" + prefix + "_midi");
  }

  void finish(const std::string& listing) {
    sample_encoders::saveFile("rxsample", listing, sample_encoders::Bytes(smf_.begin(), smf_.end()));
  }

  bool lite() const { return profile_ == Profile::Lite; }

 private:
  // The path is relative to outDir_ and also seeds the dither, so the samples do not depend on
  // where the output goes. The encoder is told two channels, so the sound must have both sides
  // filled.
  void save(const std::string& path, const drum_synth::Sound& sound, int rate) {
    const auto pcm = drum_synth::quantize(sound, 16, drum_synth::seedOf(path));
    sample_encoders::saveFile("rxsample", outDir_ + "/" + path,
                              sample_encoders::encodeFlac(rate, 16, 2, true, pcm));
  }

  Profile profile_;
  std::string outDir_;
  // Text of the MIDI files so far; writePattern appends to it and finish writes it out.
  std::string smf_;
};

// Eighth-note positions of one beat: straight, or the triplet feel's first and third.
std::vector<double> eighths(bool triplet) {
  return triplet ? std::vector<double>{0.0, 2.0 / 3.0} : std::vector<double>{0.0, 0.5};
}

// Loop n of a style phrase set: four bars of kick, snare and hats (ride for loop 3).
std::vector<Hit> loopHits(int n, bool triplet, bool half) {
  std::vector<Hit> hits;
  for (int bar = 0; bar < 4; ++bar)
    for (int beat = 0; beat < kBeatsPerBar; ++beat) {
      const double at = bar * kBeatsPerBar + beat;
      for (double e : eighths(triplet)) {
        // Loop 4 ends on an open hat, on the last offbeat of its fourth bar (15.5 when straight).
        const bool open = n == 4 && bar == 3 && beat == 3 && e > 0;
        const Kind cymbal = open                           ? Kind::HatOpen
                            : (n == 3 || (half && n == 2)) ? Kind::Ride
                                                           : Kind::HatClosed;
        hits.push_back({at + e, cymbal, e == 0 ? 0.85 : 0.55});
      }
      // Half-time: one kick on the first beat and one snare on the third of a bar. The continue
      // below keeps the normal backbeat out.
      if (half) {
        if (beat == 0) hits.push_back({at, Kind::Kick, 1.0});
        if (beat == 2) hits.push_back({at, Kind::Snare, 1.0});
        if (n == 2 && beat == 1) hits.push_back({at + eighths(triplet)[1], Kind::Kick, 0.7});
        continue;
      }
      if (beat == 0 || beat == 2) hits.push_back({at, Kind::Kick, 1.0});
      if (n == 2 && beat == 2) hits.push_back({at + eighths(triplet)[1], Kind::Kick, 0.7});
      if (beat == 1 || beat == 3) hits.push_back({at, Kind::Snare, 1.0});
      if (n == 4 && beat == 1) hits.push_back({at + eighths(triplet)[1], Kind::Snare, 0.25});
    }
  return hits;
}

// Fill n: one bar, the groove for two beats, then a run over the toms and snare.
std::vector<Hit> fillHits(int n, bool triplet) {
  std::vector<Hit> hits;
  hits.push_back({0.0, Kind::Kick, 1.0});
  hits.push_back({1.0, Kind::Snare, 1.0});
  for (double e : eighths(triplet)) {
    hits.push_back({0.0 + e, Kind::HatClosed, 0.7});
    hits.push_back({1.0 + e, Kind::HatClosed, 0.7});
  }
  const double step = triplet ? 1.0 / 3.0 : 0.25;
  // Tunings from the highest tom to the lowest.
  static const double kToms[] = {1.92, 1.62, 1.38, 1.16, 0.98, 0.82};
  int k = 0;
  // The small margin keeps rounding in the summed thirds from adding a step at beat 4: a straight
  // run has 8 steps, a triplet run 6.
  for (double at = 2.0; at < 4.0 - 1e-9; at += step, ++k) {
    // The run swells from 0.6 at beat 2 to 0.95 at beat 3.75, its last straight step.
    const double velocity = 0.6 + 0.4 * (at - 2.0) / 2.0;
    if (n == 1)
      hits.push_back({at, Kind::Snare, velocity});
    else if (n == 2)
      hits.push_back({at, Kind::Tom, velocity, kToms[std::min(5, k * 6 / 8)]});
    else if (n == 3)
      hits.push_back({at, k % 2 ? Kind::Tom : Kind::Snare, velocity, kToms[k % 6]});
    else if (k % 2 == 0) {
      // Fill 4 strikes snare and kick together on each second step, which is beats 2, 2.5, 3 and
      // 3.5 when straight.
      hits.push_back({at, Kind::Snare, 1.0});
      hits.push_back({at, Kind::Kick, 1.0});
    }
  }
  return hits;
}

// The first two characters of name become the file prefix, while label opens the config text. Kind
// and tune pick the voice: the congas are a tom tuned up, the triangle a ride bell.
struct PaStyle {
  const char* name;  // as the built-in PA table has it
  const char* label;
  Kind kind;
  double tune;
  int rate;
};

// The order counts: a style's index is written to its config as its place, and the lite profile
// takes the first entry alone.
const PaStyle kPaStyles[] = {
    {"50 Shaker 120-8", "Shaker 120-8", Kind::Shaker, 1.0, 44100},
    {"51 HiTech Tamb. 120-8", "HiTech Tamb. 120-8", Kind::Tambourine, 1.0, 44100},
    {"55 Hand Claps 120-8", "Hand Claps 120-8", Kind::Clap, 1.0, 44100},
    {"57 Congas 120-8", "Congas 120-8", Kind::Tom, 2.6, 48000},
    {"60 Cowbell Junior 120-8", "Cowbell Junior 120-8", Kind::Cowbell, 1.0, 44100},
    {"63 Triangle 120-8", "Triangle 120-8", Kind::RideBell, 2.2, 44100},
};

// Variation v (1..5) of a percussion bar in eighths and sixteenths.
std::vector<Hit> percussionHits(const PaStyle& s, int v) {
  std::vector<Hit> hits;
  for (int i = 0; i < 16; ++i) {  // sixteenths of one bar
    const double at = i * 0.25;
    const bool eighth = i % 2 == 0, offbeat = i % 4 == 2, beat = i % 4 == 0;
    double velocity = 0.0;
    switch (v) {
      case 1:
        velocity = eighth ? (offbeat ? 0.9 : 0.55) : 0.0;
        break;
      case 2:
        velocity = offbeat ? 0.9 : 0.0;
        break;
      case 3:
        velocity = eighth ? 0.8 : 0.4;
        break;
      case 4:
        velocity = beat ? 0.9 : 0.0;
        break;
      default:
        // Variation 5 plays eighths at 0.6 and lifts the last beat to 1.0, with one more sixteenth
        // at i = 15.
        velocity = eighth || i == 15 ? (i >= 12 ? 1.0 : 0.6) : 0.0;
        break;
    }
    // Claps are thinned to the second and fourth beat (i = 4 and 12), and from variation 3 on i =
    // 14 may sound too.
    if (s.kind == Kind::Clap && !(i == 4 || i == 12 || (v >= 3 && i == 14))) velocity = 0.0;
    // Offbeat toms are tuned 1.3 times higher, so the congas alternate between 2.6 and 3.38.
    if (velocity > 0.0)
      hits.push_back({at, s.kind, velocity, s.kind == Kind::Tom && offbeat ? s.tune * 1.3 : s.tune});
  }
  return hits;
}

// Counts from 1 to cycle and starts over: 25 entries with a cycle of 4 end on 1. The cycle must
// not be 0.
std::string numbers(int count, int cycle) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? " " : "") + std::to_string(i % cycle + 1);
  return out;
}

}  // namespace

void writePhrases(Profile profile, const std::string& outDir, const std::string& listing) {
  Writer w(profile, outDir);
  struct SaStyle {
    const char* name;  // as the built-in SA table has it
    const char* label;
    double bpm;
    bool triplet;
    const char* range;
  };
  const SaStyle saStyles[] = {{"01 Motown 120", "Motown 120", 120.0, false, "100-140"},
                              {"24 Jazz Ballad 70T", "Jazz Ballad 70T", 70.0, true, "60-80"}};
  // These counts also go to numbers below, so the config refers to no pattern number that was not
  // rendered.
  const int loops = w.lite() ? 1 : 4, fills = w.lite() ? 1 : 4, halves = w.lite() ? 1 : 2;
  int place = 0;
  for (const SaStyle& s : saStyles) {
    if (w.lite() && place > 0) break;
    const std::string folder = std::string("SA/") + s.name;
    const std::string prefix = std::string(s.name).substr(0, 2);
    w.makeFolders(folder, prefix);
    for (int n = 1; n <= loops; ++n)
      w.writePattern(folder, prefix, "loop", n, loopHits(n, s.triplet, false), 16, s.bpm, 44100, 16);
    for (int n = 1; n <= fills; ++n)
      w.writePattern(folder, prefix, "fill", n, fillHits(n, s.triplet), 4, s.bpm, 44100, 4);
    for (int n = 1; n <= halves; ++n)
      w.writePattern(folder, prefix, "half", n, loopHits(n, s.triplet, true), 16, s.bpm, 44100, 16);
    // Accent hits on notes 60 and 61: the Studio kick and crash.
    std::string config = std::string(s.label) + "\n" + std::to_string(place++) + "\n" + numbers(25, loops) +
                         "\n" + numbers(25, fills) + "\n" + numbers(25, halves) + "\n0 0\n" + s.range + "\n";
    // Each line holds the note, the dry sample name and the ambience name. Just the names are
    // written here, not the samples.
    for (const auto& [note, source] : {std::pair<int, int>{60, 36}, {61, 64}})
      config += std::to_string(note) + " " + default_kits::studioSampleName(profile, source, false) + " " +
                default_kits::studioSampleName(profile, source, true) + "\n";
    w.writeConfig(folder, config);
  }
  // The percussion styles count their places from 0 again.
  place = 0;
  for (const PaStyle& s : kPaStyles) {
    if (w.lite() && place > 0) break;
    const std::string folder = std::string("PA/") + s.name;
    const std::string prefix = std::string(s.name).substr(0, 2);
    w.makeFolders(folder, prefix);
    const int variations = w.lite() ? 1 : 5;
    for (int v = 1; v <= variations; ++v)
      w.writePattern(folder, prefix, "loop", v, percussionHits(s, v), 16, 120.0, s.rate, 4);
    w.writeConfig(folder, std::string(s.label) + "\n" + std::to_string(place++) + "\n" +
                              numbers(5, variations) + "\n0 0\n0\n");
  }
  w.finish(listing);
}

}  // namespace default_phrases
