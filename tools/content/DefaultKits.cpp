/*
 * Synthesizes drum kits and writes, for each slot of a kit, a text file of note lines and the FLAC
 * or Ogg samples those lines name, plus a bank file where the kit asks for one. writeKits picks
 * the kit by name, creates the directories and calls Writer::writeKit per slot, which combines the
 * kit's limits with the slot's notes. Sounds pass from drum_synth to sample_encoders.
 * studioSampleName rebuilds sample names without writing anything, so its suffixes must stay in
 * step with those in writeKit.
 */
#include "tools/content/DefaultKits.h"

#include "tools/content/DrumSynth.h"
#include "tools/content/KitBank.h"
#include "tools/content/SampleEncoders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace default_kits {

namespace {

using drum_synth::Character;
using drum_synth::Kind;

// One note of a slot: internal note, the channel-10 notes mapped to it, its sound, and
// its velocity layers and round robins in the full Studio kit.
struct NoteDef {
  int note;
  std::vector<int> gm;
  Kind kind;
  double tune;
  // Upper bounds: the kit's maxLayers and maxAlternatives, and the Lite profile, can lower them.
  int layers;
  int alternatives;
};

struct SlotDef {
  char letter;
  const char* word;  // in sample names
  bool stereo;
  std::vector<NoteDef> notes;
};

// Built on the first call and shared afterwards. Internal notes are unique across all slots, which
// studioSampleName needs because it returns the first match.
const std::vector<SlotDef>& slots() {
  static const std::vector<SlotDef> table = {
      {'K', "kick", false, {{36, {36, 35}, Kind::Kick, 1.0, 4, 3}}},
      {'S',
       "snare",
       false,
       {{37, {37}, Kind::SideStick, 1.0, 2, 3},
        {38, {38}, Kind::Snare, 1.0, 5, 3},
        {39, {}, Kind::Roll, 1.0, 2, 3},
        {40, {40}, Kind::Rim, 1.0, 3, 3}}},
      {'T',
       "tom",
       false,
       {{41, {41}, Kind::Tom, 0.82, 3, 2},
        {43, {43}, Kind::Tom, 0.98, 3, 2},
        {45, {45}, Kind::Tom, 1.16, 3, 2},
        {47, {47}, Kind::Tom, 1.38, 3, 2},
        {48, {48}, Kind::Tom, 1.62, 3, 2},
        {50, {50}, Kind::Tom, 1.92, 3, 2}}},
      {'H',
       "hat",
       true,
       {{35, {}, Kind::HatHalf, 1.0, 3, 3},
        {42, {42}, Kind::HatClosed, 1.0, 3, 3},
        {44, {44}, Kind::HatPedal, 1.0, 3, 3},
        {46, {46}, Kind::HatOpen, 1.0, 3, 3}}},
      {'R',
       "ride",
       true,
       {{60, {51}, Kind::Ride, 1.0, 2, 2},
        {61, {53}, Kind::RideBell, 1.0, 2, 2},
        {62, {59}, Kind::Ride, 1.12, 2, 2},
        {63, {}, Kind::Ride, 0.9, 2, 2}}},
      {'C',
       "crash",
       true,
       {{64, {49}, Kind::Crash, 1.0, 3, 1},
        {65, {55}, Kind::Splash, 1.0, 3, 1},
        {66, {57}, Kind::Crash, 1.12, 3, 1},
        {67, {}, Kind::China, 1.0, 3, 1},
        {68, {}, Kind::Crash, 0.88, 3, 1},
        {69, {}, Kind::Splash, 1.25, 3, 1}}},
      {'1',
       "perca",
       false,
       {{53, {54}, Kind::Tambourine, 1.0, 2, 2},
        {54, {82}, Kind::Shaker, 1.0, 2, 2},
        {55, {69}, Kind::Cabasa, 1.0, 2, 2}}},
      {'2',
       "percb",
       false,
       {{57, {56}, Kind::Cowbell, 1.0, 2, 2},
        {58, {39}, Kind::Clap, 1.0, 2, 2},
        {59, {76}, Kind::WoodBlock, 1.0, 2, 2}}},
  };
  return table;
}

struct KitDef {
  const char* prefix;  // file name before the slot letter
  const char* name;
  const char* word;
  Character character;
  int rate;
  // Caps on the note table. Studio's 10 is above the largest layer count, 5, so it cuts nothing,
  // while Vintage's 2 cuts a five-layer snare to two.
  int maxLayers;
  int maxAlternatives;
  double roomSeconds;
  bool bank;
};

// Studio must stay first, since studioSampleName takes its word from kKits[0].
const KitDef kKits[] = {
    {"01", "Studio", "studio", Character::Studio, 44100, 10, 3, 1.2, false},
    {"02", "Vintage", "vintage", Character::Vintage, 48000, 2, 2, 1.5, true},
    {"03", "Electro", "electro", Character::Electro, 44100, 1, 1, 0.8, false},
};

// Layers count from 0 in code and from 1 in names: Studio note 36, layer 0, gives
// "studio_kick36_v1".
std::string layerName(const char* kitWord, const SlotDef& slot, const NoteDef& n, int layer) {
  return std::string(kitWord) + "_" + slot.word + std::to_string(n.note) + "_v" + std::to_string(layer + 1);
}

class Writer {
 public:
  Writer(Profile profile, std::string outDir) : profile_(profile), outDir_(std::move(outDir)) {}

  void writeKit(const KitDef& kit, const SlotDef& slot) {
    const bool lite = profile_ == Profile::Lite;
    const bool studio = kit.character == Character::Studio;
    // Group words on every line when a kit note has round robins (all notes have as many).
    int alternatives = 1;
    // The largest count in the slot, after the kit's cap, applies to every note of it.
    for (const NoteDef& n : slot.notes)
      alternatives = std::max(alternatives, std::min(n.alternatives, kit.maxAlternatives));
    if (lite) alternatives = (studio && slot.letter == 'K') ? 2 : 1;  // a 24- and a 16-bit twin
    std::string text = std::string("; ") + kit.name + " " + slot.word +
                       ": note, channel-10 note, 0, 0, top velocity, dry sample, ambience sample";
    if (alternatives > 1) text += ", group";
    text += "\n";
    std::vector<kit_bank::Value> bank;
    for (const NoteDef& n : slot.notes) {
      const int layers = lite ? 1 : std::min(n.layers, kit.maxLayers);
      size_t mapped = 0;
      for (int layer = 0; layer < layers; ++layer) {
        // Splits 0 to 127 evenly and rounds: five layers end at 25, 51, 76, 102 and 127. The last
        // layer always reaches 127.
        const int top = static_cast<int>(std::lround(127.0 * (layer + 1) / layers));
        const std::string base = layerName(kit.word, slot, n, layer);
        const std::string amb = base + "_amb";
        drum_synth::Sound first;
        for (int alt = 0; alt < alternatives; ++alt) {
          drum_synth::Voice v;
          v.kind = n.kind;
          v.character = kit.character;
          v.velocity = static_cast<double>(layer + 1) / layers;
          v.tune = n.tune;
          static const double kPitch[] = {1.0, 1.01, 0.99};  // round robins: seed and +-1 % pitch
          v.pitch = kPitch[alt % 3];
          v.length = lite ? 0.35 : 1.0;
          // The seed comes from the layer name, and the step keeps the round robins of one layer
          // apart.
          v.seed = drum_synth::seedOf(base) + static_cast<std::uint32_t>(alt) * 7777u;
          v.rate = kit.rate;
          v.stereo = slot.stereo;
          const drum_synth::Sound dry = drum_synth::synthesize(v);
          // Only the first round robin feeds the ambience, so all takes of a layer share one
          // ambience sample.
          if (alt == 0) first = dry;
          const std::string name = base + "_a" + std::to_string(alt + 1);
          // Percussion B of the Studio kit is Ogg Vorbis under a ".ogg.flac" entry.
          if (studio && slot.letter == '2') {
            writeOgg(name + ".ogg", dry, kit.rate);
            line(text, n, mapped, top, name + ".ogg", amb, alternatives > 1);
          } else {
            // The conditional binds last, so either side of the || gives 24 bits. Mono Studio
            // takes alternate 24, 16, 24; stereo Studio slots get 16, and the 48000 Hz kit always
            // 24.
            const int bits = (studio && alt % 2 == 0 && !slot.stereo) || kit.rate == 48000 ? 24 : 16;
            writeFlac(name, dry, kit.rate, bits, v.seed);
            line(text, n, mapped, top, name, amb, alternatives > 1);
          }
        }
        const double room = lite ? 0.3 : kit.roomSeconds;
        const std::uint32_t seed = drum_synth::seedOf(amb);
        writeFlac(amb, drum_synth::ambience(first, kit.rate, room, seed), kit.rate, 16, seed);
        // Needs at least two layers, so Lite adds none of these entries. Vintage, capped at 2,
        // adds 35 and 36 for each note.
        if (kit.bank && layers > 1) bank.push_back({n.note, 35 + layer, layer == 0 ? 0.42f : 0.5f});
      }
      if (kit.bank && slot.letter == 'T') {
        // The loop holds n by reference, so the pointer difference is its index. Six toms run from
        // 0.3 to 0.7 in steps of 0.08; the divisor needs a slot of at least two notes.
        const float pan = 0.3f + 0.4f * static_cast<float>(&n - slot.notes.data()) /
                                     static_cast<float>(slot.notes.size() - 1);
        bank.push_back({n.note, 4, pan});
      }
    }
    // Gives names such as "01K Studio", to which the extensions are added.
    const std::string file = outDir_ + "/Instruments/" + kit.prefix + slot.letter + " " + kit.name;
    sample_encoders::saveFile("rxsample", file + ".txt", sample_encoders::Bytes(text.begin(), text.end()));
    if (kit.bank) sample_encoders::saveFile("rxsample", file + ".fxb", kit_bank::make(bank));
  }

 private:
  // One kit line; the note's channel-10 notes go on its first lines, one a line.
  static void line(std::string& text, const NoteDef& n, size_t& mapped, int top, const std::string& dry,
                   const std::string& amb, bool group) {
    // mapped runs on across the layers and round robins of a note. Once the list is used up its
    // last entry repeats: the kick writes 36 on its first line and 35 on those after it. A note
    // without channel-10 notes writes 0.
    const int gm = n.gm.empty() ? 0 : n.gm[std::min(mapped, n.gm.size() - 1)];
    ++mapped;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%d %d 0 0 %d %s %s%s\n", n.note, gm, top, dry.c_str(), amb.c_str(),
                  group ? " rr" : "");
    text += buffer;
  }

  void writeFlac(const std::string& name, const drum_synth::Sound& sound, int rate, int bits,
                 std::uint32_t seed) {
    const auto pcm = drum_synth::quantize(sound, bits, seed);
    sample_encoders::saveFile("rxsample", outDir_ + "/Samples/" + name + ".flac",
                              sample_encoders::encodeFlac(rate, bits, sound.channels(), true, pcm));
  }

  void writeOgg(const std::string& name, const drum_synth::Sound& sound, int rate) {
    // The encoder gets one vector per channel, so a mono sound passes the left one alone.
    std::vector<std::vector<float>> planar{sound.left};
    if (sound.channels() == 2) planar.push_back(sound.right);
    sample_encoders::saveFile("rxsample", outDir_ + "/Samples/" + name + ".flac",
                              sample_encoders::encodeOgg(rate, planar, 0.5f));
  }

  Profile profile_;
  std::string outDir_;
};

}  // namespace

std::string studioSampleName(Profile profile, int note, bool ambience) {
  for (const SlotDef& slot : slots())
    for (const NoteDef& n : slot.notes)
      if (n.note == note) {
        // Picks the loudest layer and its first round robin: note 38 gives "studio_snare38_v5_a1"
        // in the full kit and "studio_snare38_v1_a1" in Lite. The kit's cap can be left out only
        // while it exceeds every layer count in the table.
        const int layers = profile == Profile::Lite ? 1 : n.layers;
        const std::string base = layerName(kKits[0].word, slot, n, layers - 1);
        const std::string dry = base + "_a1" + (slot.letter == '2' ? ".ogg" : "");
        return ambience ? base + "_amb" : dry;
      }
  // An unknown note gives an empty name.
  return {};
}

// A zero slotLetter writes all slots. The result tells only whether the kit name is known, not
// whether a slot matched.
bool writeKits(Profile profile, const std::string& kit, const std::string& outDir, char slotLetter) {
  // Both directories must exist before the first save; ones already there are left as they are.
  std::filesystem::create_directories(outDir + "/Instruments");
  std::filesystem::create_directories(outDir + "/Samples");
  bool found = false;
  Writer writer(profile, outDir);
  for (const KitDef& k : kKits) {
    if (kit != k.name) continue;
    found = true;
    for (const SlotDef& s : slots())
      if (!slotLetter || s.letter == slotLetter) writer.writeKit(k, s);
  }
  return found;
}

}  // namespace default_kits
