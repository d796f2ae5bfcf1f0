// The default content through the real readers: the lite archives and their families,
// every kit of every slot loaded by the kit sampler and played note by note, every sample
// decoded to its exact length, the full Studio snare's layers and round robins, the
// Classic styles with their segments, and the instrument graph with its kits loaded once.
#include "engine/content/DbFileWrapper.h"
#include "engine/content/DiskImage.h"
#include "engine/effects/EffectFile.h"
#include "engine/effects/EffectGraphReader.h"
#include "engine/effects/EffectWriter.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "modules/ModuleRegistry.h"
#include "samplers/MidiFile.h"
#include "samplers/MidiFilePlayer.h"
#include "samplers/PhraseSampler.h"
#include "samplers/Rx3ClassicControl.h"
#include "samplers/SampleData.h"
#include "samplers/SamplerRegistry.h"
#include "samplers/StyleLibrary.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace default_content_test {

class Content : public ::testing::Environment {
 public:
  void SetUp() override {
    platform::writeRegistryString(kRhyvexRegistryKey, "InstallDir", RX_CONTENT_DIR);
    DiskImageStore::setVirtualRoot("C:/RX3/");
  }
};
::testing::Environment* const kContent = ::testing::AddGlobalTestEnvironment(new Content);

DiskImageStore& store() {
  std::string error;
  return DiskImageStore::instance(error);
}

// The note map of the kits, slot by slot: internal note and the channel-10 notes that
// reach it.
struct SlotNotes {
  int slot;
  std::map<int, std::vector<int>> notes;
};
const SlotNotes kSlots[] = {
    {0, {{36, {36, 35}}}},
    {1, {{37, {37}}, {38, {38}}, {39, {}}, {40, {40}}}},
    {2, {{41, {41}}, {43, {43}}, {45, {45}}, {47, {47}}, {48, {48}}, {50, {50}}}},
    {3, {{35, {}}, {42, {42}}, {44, {44}}, {46, {46}}}},
    {4, {{60, {51}}, {61, {53}}, {62, {59}}, {63, {}}}},
    {5, {{64, {49}}, {65, {55}}, {66, {57}}, {67, {}}, {68, {}}, {69, {}}}},
    {6, {{53, {54}}, {54, {82}}, {55, {69}}}},
    {7, {{57, {56}}, {58, {39}}, {59, {76}}}},
};

struct Decoded {
  int rate = 0;
  int channels = 0;
  int frames = 0;  // as the stream tells
  std::vector<float> left, right;
  float peak() const {
    float p = 0.0f;
    for (float x : left) p = std::max(p, std::fabs(x));
    for (float x : right) p = std::max(p, std::fabs(x));
    return p;
  }
};

// A whole FLAC or Ogg decode through SampleData.
Decoded decode(const std::string& name, bool fromDisk) {
  SampleData data(name, fromDisk);
  Decoded d;
  float left[4096], right[4096];
  if (data.isOgg()) {
    if (!data.openOgg()) return d;
    for (int n; (n = data.decodeOggChunk(left, right, 4096)) > 0;) {
      d.left.insert(d.left.end(), left, left + n);
      d.right.insert(d.right.end(), right, right + n);
    }
  } else {
    if (!data.makeFlacReady()) return d;
    for (int n; (n = data.decodeFlacFrame(left, right, 4096)) > 0;) {
      d.left.insert(d.left.end(), left, left + n);
      d.right.insert(d.right.end(), right, right + n);
    }
  }
  d.rate = data.getSampleRate();
  d.channels = data.getChannels();
  d.frames = data.getFrames();
  return d;
}

// Bits per sample from a FLAC file's STREAMINFO.
int flacBits(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 26 || std::string(b.begin(), b.begin() + 4) != "fLaC") return 0;
  return (((b[20] & 1) << 4) | (b[21] >> 4)) + 1;
}

float rms(const std::vector<float>& x) {
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return x.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(x.size())));
}

TEST(DefaultContent, ArchivesHoldEveryFamilyOnceUnderItsFolders) {
  DiskImageStore& s = store();
  EXPECT_EQ(s.getArchiveCount(), 4);
  EXPECT_EQ(s.listEntries("C:/RX3/Instruments/", ".txt").size(), 24u);  // three kits a slot
  EXPECT_EQ(s.listEntries("C:/RX3/Styles", ".mid").size(), 8u);         // every Classic style
  EXPECT_TRUE(s.exists("C:/RX3/SA/01 Motown 120/config.txt"));
  EXPECT_TRUE(s.exists("C:/RX3/PA/50 Shaker 120-8/config.txt"));
  EXPECT_TRUE(s.exists("C:/RX3/Styles/styles.txt"));
  EXPECT_TRUE(s.exists("C:/RX3/CommonFiles/Rhyvex3.enc"));
  EXPECT_TRUE(s.exists("C:/RX3/Instruments/02T Vintage.fxb"));
  const std::vector<std::string> all = s.listEntries("C:/RX3/", "");
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size()) << "a name in two archives";
}

TEST(DefaultContent, EveryKitOfEverySlotLoadsCompleteAndPlaysEachMappedNote) {
  for (const SlotNotes& slot : kSlots) {
    stk::KitRig rig(slot.slot);
    EXPECT_EQ(rig.sampler->getInst()->getEntryList(),
              (std::vector<std::string>{"OFF", "Studio", "Vintage", "Electro", "USER"}));
    for (const char* kit : {"Studio", "Vintage", "Electro"}) {
      SCOPED_TRACE(std::to_string(slot.slot) + " " + kit);
      rig.root.getMessages().takeCollected();
      rig.load(kit);
      ASSERT_NE(rig.sampler->getLibrary(), nullptr);
      EXPECT_TRUE(rig.root.getMessages().takeCollected().empty()) << "a missing sample";
      std::vector<int> played;
      for (const auto& [note, gm] : slot.notes) {
        std::vector<int> statusAndNote{0x90, note};
        for (int g : gm) statusAndNote.insert(statusAndNote.end(), {0x99, g});
        for (size_t k = 0; k < statusAndNote.size(); k += 2) {
          rig.sampler->reset();
          rig.out.blocks.clear();
          EXPECT_TRUE(rig.note(statusAndNote[k], statusAndNote[k + 1], 110))
              << "status " << statusAndNote[k] << " note " << statusAndNote[k + 1];
          for (int b = 0; b < 8; ++b) rig.block();
          EXPECT_GT(rms(rig.out.left()), 1e-3f) << "note " << statusAndNote[k + 1];
        }
      }
      EXPECT_EQ(rig.sampler->getAuditionList().size(), slot.notes.size());
    }
  }
}

TEST(DefaultContent, EverySampleDecodesToTheLengthItsStreamTells) {
  const std::vector<std::string> samples = store().listEntries("C:/RX3/Samples/", ".flac");
  ASSERT_GT(samples.size(), 100u);
  int ogg = 0, rate48 = 0;
  for (const std::string& name : samples) {
    SCOPED_TRACE(name);
    const Decoded d = decode(name, false);
    ASSERT_GT(d.frames, 0);
    EXPECT_EQ(static_cast<int>(d.left.size()), d.frames);
    EXPECT_GT(d.peak(), 1e-3f);
    EXPECT_LT(d.peak(), 1.0f);
    ogg += name.find(".ogg") != std::string::npos;
    rate48 += d.rate == 48000;
  }
  EXPECT_GT(ogg, 0);     // Studio percussion B
  EXPECT_GT(rate48, 0);  // Vintage
}

TEST(DefaultContent, TheTwentyFourAndSixteenBitTwinsOfOneKickPeakWithinADecibel) {
  const std::string folder = std::string(RX_LITE_STAGE_DIR) + "/system1/Samples/";
  EXPECT_EQ(flacBits(folder + "studio_kick36_v1_a1.flac"), 24);
  EXPECT_EQ(flacBits(folder + "studio_kick36_v1_a2.flac"), 16);
  const float a = decode("C:/RX3/Samples/studio_kick36_v1_a1.flac", false).peak();
  const float b = decode("C:/RX3/Samples/studio_kick36_v1_a2.flac", false).peak();
  ASSERT_GT(a, 0.0f);
  EXPECT_LT(std::fabs(20.0f * std::log10(a / b)), 1.0f);
}

TEST(DefaultContent, TheStudioSnaresLayersGrowAndItsRoundRobinsDiffer) {
  const std::string folder = std::string(RX_STUDIO_SNARE_DIR) + "/Samples/";
  auto snare = [&](int layer, int alternative) {
    return decode(
        folder + "studio_snare38_v" + std::to_string(layer) + "_a" + std::to_string(alternative) + ".flac",
        true);
  };
  float previous = 0.0f;
  for (int layer = 1; layer <= 5; ++layer) {
    SCOPED_TRACE(layer);
    const Decoded first = snare(layer, 1);
    EXPECT_GT(first.peak(), previous * 1.2f);  // louder layer by layer
    previous = first.peak();
    for (int alternative = 2; alternative <= 3; ++alternative) {
      const Decoded other = snare(layer, alternative);
      ASSERT_EQ(other.frames, first.frames);
      std::vector<float> diff(first.left.size());
      for (size_t i = 0; i < diff.size(); ++i) diff[i] = first.left[i] - other.left[i];
      EXPECT_GT(rms(diff), 0.2f * rms(first.left)) << "alternative " << alternative;
      EXPECT_NEAR(other.peak(), first.peak(), 0.01f);  // the same level
    }
  }
}

TEST(DefaultContent, EveryClassicStyleReadsWithSegmentsOfFourBarsForEachVariation) {
  std::string names[kMaxClassicStyles];
  const int count = listClassicStyles(names);
  ASSERT_EQ(count, 8);  // every Classic style: each program of the graph names one
  const std::map<std::string, std::pair<double, int>> expected = {
      {"Rock 8ths.mid", {4.0, 5}}, {"Funk 16ths.mid", {4.0, 5}}, {"Shuffle.mid", {4.0, 5}},
      {"Waltz.mid", {3.0, 5}},     {"Bossa.mid", {4.0, 5}},      {"Disco.mid", {4.0, 5}},
      {"Half-time.mid", {4.0, 5}}, {"Showcase.mid", {4.0, 25}}};
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_EQ(expected.count(names[i]), 1u);
    const auto [barBeats, variations] = expected.at(names[i]);
    MidiFile file(44100, "C:/RX3/Styles/" + names[i], 4, -1, false);
    ASSERT_TRUE(file.isLoaded());
    EXPECT_EQ(file.getPpq(), 480);
    EXPECT_EQ(file.getQuarterNotesPerBar(), barBeats);
    for (int track = 0; track < 8; ++track) {
      SCOPED_TRACE(track);
      file.selectTrack(track);
      MidiTrack* t = file.getCurrentTrack();
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->getSegmentCount(), variations);
      EXPECT_FLOAT_EQ(t->getLengthQuarterNotes(), static_cast<float>(4 * barBeats));
    }
  }
}

TEST(DefaultContent, TheGraphBuildsItsCompoundsAndLoadsEachSlotsStudioKitOnceFromTheStyleRow) {
  registerAllModules();
  registerSamplerModules();
  CompoundModule root(CompoundModule::kTypeId, "", 44100, nullptr);
  std::string error;
  ASSERT_TRUE(root.openEffect("CommonFiles/Rhyvex3.enc", error)) << error;
  root.onTimer();
  std::vector<std::string> compounds;
  for (ADspModule* m : root.getChildren())
    if (dynamic_cast<CompoundModule*>(m)) {
      compounds.push_back(m->getName());
      // The root connects to them by name: one name an output.
      std::set<std::string> outputs;
      for (OutputPinS* out : m->getStereoOutputs()) outputs.insert(out->getName());
      EXPECT_EQ(outputs.size(), m->getStereoOutputs().size()) << m->getName();
    }
  EXPECT_EQ(compounds, (std::vector<std::string>{"RX_algo", "SAAlgo", "ThePAAlgo", "RX_algo:2", "SAAlgo:2",
                                                  "ThePAAlgo:2"}));
  std::map<std::string, std::set<int>> slots;  // by compound
  std::map<int, int> players;                  // by variant
  std::map<std::string, int> routing;          // the kit samplers' bank, by compound
  int controls = 0;
  for (ADspModule* m : root.collectAllModules()) {
    // The file leaves every kit OFF: each compound's control chooses the Studio kits of
    // its style row.
    if (auto* s = dynamic_cast<SamplerRx3*>(m)) {
      const std::string owner = s->getOwner()->getName();
      slots[owner].insert(static_cast<int>(s->findParam("ID")->getValue()));
      routing[owner] = static_cast<int>(s->findParam("Bank")->getValue());
      EXPECT_EQ(s->getRequestedKit(), "Studio") << owner;
      EXPECT_EQ(s->getLoadCount(), 1) << owner;
      EXPECT_NE(s->getLibrary(), nullptr) << owner;
    }
    if (auto* p = dynamic_cast<MidiFilePlayer*>(m)) ++players[p->getVariant()];
    if (dynamic_cast<Rx3ClassicControl*>(m)) {
      ++controls;
      EXPECT_EQ(m->getParamList().at(3)->getValue(), 0.75f) << "linked";
    }
  }
  const std::set<int> eight{0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(slots, (std::map<std::string, std::set<int>>{{"RX_algo", eight}, {"RX_algo:2", eight}}));
  EXPECT_EQ(routing, (std::map<std::string, int>{{"RX_algo", 0}, {"RX_algo:2", 1}}));
  EXPECT_EQ(players,
            (std::map<int, int>{{MidiFilePlayer::Classic, 2}, {MidiFilePlayer::Sa, 2}, {MidiFilePlayer::Pa, 16}}));
  EXPECT_EQ(controls, 2);
  EXPECT_TRUE(root.getMessages().takeCollected().empty());

  // The host layout: 678 of the graph's own and 38 of the panel's icons, each name once.
  std::set<std::string> names;
  const std::vector<ADspParam*> params = root.collectParams(true);
  for (ADspParam* p : params) names.insert(p->getName());
  EXPECT_EQ(names.size(), params.size()) << "host parameter names repeat";
  EXPECT_EQ(params.size(), 716u);
  EXPECT_EQ(root.collectParams(false).size(), 678u);
  std::map<std::string, int> kinds;  // published names by the compound that shows them
  for (ADspModule* m : root.getChildren())
    if (auto* c = dynamic_cast<CompoundModule*>(m)) kinds[c->getName()] = static_cast<int>(c->getParamList().size());
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"RX_algo", 207}, {"RX_algo:2", 207}, {"SAAlgo", 15}, {"SAAlgo:2", 15},
                                               {"ThePAAlgo", 104}, {"ThePAAlgo:2", 104}}));
  for (const char* name : {"Master Volume", "Num Outs", "Style", "Kit", "Linked Style & Kit", "Kick Kit",
                           "Style Run", "SA Style", "PA 8 Inst", "Kick Low", "Perc B High", "Toms Comp Threshold",
                           "Snare Comp Ratio", "Crash Pan", "Hihat Reverb", "Reverb Pre-Delay", "Reverb Size",
                           "Ambience", "Style RX L", "Kit RX L", "Linked Style & Kit L", "Kick Kit RX L",
                           "SA Style RX L", "PA 8 Inst RX L", "Route 1", "Route 12", "Bus 1 Trim", "Bus 12 Trim",
                           "User Volume 35", "User Balance 69 RX L", "Solo PA Slot 1 U", "Solo PA Slot 8 L",
                           "All Pitch", "Perc Mute RX L"})
    EXPECT_EQ(names.count(name), 1u) << name;
  // The volume and the ambience answer controllers 7 and 91.
  for (ADspParam* p : params) {
    if (p->getName() == "Master Volume") {
      EXPECT_EQ(p->getMidiController(), 7);
    }
    if (p->getName() == "Ambience") {
      EXPECT_EQ(p->getMidiController(), 91);
    }
  }

  // Twenty programs under distinct names, the file's values first.
  std::set<std::string> programs;
  for (CmPreset* preset : root.getPresetList()) programs.insert(preset->getName());
  EXPECT_EQ(programs.size(), 20u);
  EXPECT_EQ(root.getPresetList().front()->getName(), "Studio Rock");
  EXPECT_EQ(root.getPresetList().back()->getName(), "Init");
}

// Only the upper compounds' players are armed to start with the host's transport ("PAUSE"
// "OFF"); none starts by "Run" from the file. Each phrase player shares its engine channel
// with its sampler alone, never with the kits. The phrase programs leave the Classic player
// unarmed; the percussion programs choose a variation.
TEST(DefaultContent, OnlyTheUpperPlayersFollowTheTransportAndThePhrasesHaveTheirOwnChannels) {
  registerAllModules();
  registerSamplerModules();
  CompoundModule root(CompoundModule::kTypeId, "", 44100, nullptr);
  std::string error;
  ASSERT_TRUE(root.openEffect("CommonFiles/Rhyvex3.enc", error)) << error;
  std::map<std::string, std::set<int>> players, samplers;  // banks by compound
  for (ADspModule* m : root.collectAllModules()) {
    const std::string owner = m->getOwner()->getName();
    const bool lower = owner.find(":2") != std::string::npos;
    if (auto* p = dynamic_cast<MidiFilePlayer*>(m)) {
      SCOPED_TRACE(owner);
      // "Run", "SyncToHost" and "PAUSE" by place (the compounds show some under names of
      // their own), by variant: Classic, SA, PA.
      const size_t run[] = {2, 3, 2}, sync[] = {19, 19, 11}, pause[] = {22, 20, 12};
      const auto v = static_cast<size_t>(p->getVariant());
      const std::vector<ADspParam*>& params = p->getParamList();
      EXPECT_EQ(static_cast<EnumParam*>(params.at(pause[v]))->getSelectedIndex(), lower ? 0 : 1);
      EXPECT_EQ(params.at(run[v])->getValue(), 0.0f);
      EXPECT_EQ(static_cast<EnumParam*>(params.at(sync[v]))->getSelectedIndex(), 1);
      players[owner].insert(static_cast<int>(p->findParam("Bank")->getValue()));
    }
    if (dynamic_cast<SamplerRx3*>(m) || dynamic_cast<SamplerSa*>(m) || dynamic_cast<SamplerPa*>(m))
      samplers[owner].insert(static_cast<int>(m->findParam("Bank")->getValue()));
  }
  auto range = [](int from, int to) {
    std::set<int> s;
    for (int i = from; i <= to; ++i) s.insert(i);
    return s;
  };
  const std::map<std::string, std::set<int>> banks = {
      {"RX_algo", {0}}, {"RX_algo:2", {1}}, {"SAAlgo", {2}}, {"SAAlgo:2", {11}},
      {"ThePAAlgo", range(3, 10)}, {"ThePAAlgo:2", range(12, 19)}};
  EXPECT_EQ(players, banks);
  EXPECT_EQ(samplers, banks);

  auto value = [&](const std::string& program, const std::string& name) {
    for (CmPreset* preset : root.getPresetList())
      if (preset->getName() == program)
        for (const CmPresetParam& e : preset->getParamEntries())
          if (e.getName() == name) return e.getValue();
    ADD_FAILURE() << program << " has no " << name;
    return -1.0f;
  };
  for (const char* program : {"Studio Rock", "Studio Funk 16ths", "Rock & Shaker", "Init"}) {
    EXPECT_EQ(value(program, "Pause Active"), 0.75f) << program;
    EXPECT_EQ(value(program, "Pause Active RX L"), 0.25f) << program;
    EXPECT_EQ(value(program, "Style Run RX L"), 0.0f) << program;
  }
  for (const char* program : {"SA Straight", "SA Triplet"}) {
    EXPECT_EQ(value(program, "Pause Active"), 0.25f) << program;
    EXPECT_EQ(value(program, "Style Run"), 0.0f) << program;
    EXPECT_EQ(value(program, "SA Run"), 0.0f) << program;
  }
  for (const char* program : {"Rock & Shaker", "Bossa & Congas", "Disco & Tambourine"}) {
    EXPECT_EQ(value(program, "PA 1 Variation"), 1.0f) << program;
    EXPECT_EQ(value(program, "PA 1 Run"), 0.0f) << program;
  }
}

// The default graph rendered natively into four host channels (two output pairs).
struct GraphRig {
  GraphRig() {
    registerAllModules();
    registerSamplerModules();
    root.getHostTimeInfo()->setOutputCount(4);
    root.getHostTimeInfo()->setMaxBlockSize(kFrames);
    std::string error;
    EXPECT_TRUE(root.openEffect("CommonFiles/Rhyvex3.enc", error)) << error;
    root.onTimer();  // the kits load
    root.setActive(true);
  }
  void set(const std::string& name, float normalized) {
    for (ADspParam* p : root.collectParams(true))
      if (p->getName() == name) return p->setNormalized(normalized);
    ADD_FAILURE() << "no parameter " << name;
  }
  // The RMS of each output pair over half a second, from a kick on `routing` (-1: none).
  std::vector<float> kick(int routing) {
    if (routing >= 0) root.dispatchMidiEvent(0x90, 36, 127, 0, routing);
    return render(false);
  }
  // The same after a note of MIDI status `status` on `routing`, with the idle call a host
  // makes every 16 blocks (the players load their patterns there).
  std::vector<float> note(int status, int note, int routing) {
    root.dispatchMidiEvent(status, note, 110, 0, routing);
    return render(true);
  }
  std::vector<float> render(bool idle) {
    std::vector<std::vector<float>> pairs(2);
    for (int b = 0; b < 172; ++b) {
      float in[kFrames] = {}, channels[4][kFrames] = {};
      float* outs[4] = {channels[0], channels[1], channels[2], channels[3]};
      if (idle && b % 16 == 0) root.onTimer();
      root.process(in, in, outs, kFrames, true);
      for (int c = 0; c < 4; ++c) pairs[static_cast<size_t>(c / 2)].insert(pairs[static_cast<size_t>(c / 2)].end(), channels[c], channels[c] + kFrames);
    }
    return {rms(pairs[0]), rms(pairs[1])};
  }
  static constexpr int kFrames = 128;
  CompoundModule root{CompoundModule::kTypeId, "", 44100, nullptr};
};

// A kick on either routing reaches the outputs through its kit compound's own bus, the
// bus trim and the master; "Num Outs" and "Route 1" move the kick bus to the second pair.
TEST(DefaultContent, EachKitsKickReachesTheOutputsThroughItsBusTheMasterAndItsRoute) {
  GraphRig rig;
  rig.kick(-1);
  for (int routing : {0, 1}) {
    const std::vector<float> level = rig.kick(routing);
    EXPECT_GT(level[0], 1e-3f) << routing;
    EXPECT_EQ(level[1], 0.0f) << routing;
  }
  const float full = rig.kick(0)[0];
  rig.set("Bus 1 Trim", 0.0f);  // -24 dB
  EXPECT_NEAR(rig.kick(0)[0] / full, std::pow(10.0f, -24.0f / 20.0f), 0.02f);
  rig.set("Bus 1 Trim", 0.8f);  // 0 dB
  rig.set("Master Volume", 0.0f);  // -96 dB
  rig.kick(-1);
  EXPECT_LT(rig.kick(1)[0], 1e-4f * full);
  rig.set("Master Volume", (-4.0f + 96.0f) / 102.0f);

  rig.set("Num Outs", (1 + 0.5f) / 12);  // two pairs
  rig.kick(-1);
  rig.set("Route 1", 1.0f);  // "Output 2", the bound "Num Outs" sets
  rig.kick(-1);
  const std::vector<float> moved = rig.kick(0);
  EXPECT_NEAR(moved[1] / full, 1.0f, 0.05f);
  EXPECT_LT(moved[0], 0.1f * full);  // its ambience and the other buses stay on pair 1
}

// Every program as delivered plays both kit compounds: each names its kits on the lower
// twin as on the upper one, and a kick on either routing, the lower style by its run note
// (72 on MIDI channel 2) and the lower phrases by theirs (72 on MIDI channel 3, engine
// channel 11) sound; each stops by its stop note.
TEST(DefaultContent, EveryProgramPlaysBothKitsTheLowerStyleAndTheLowerPhrases) {
  GraphRig rig;
  const char* const slots[] = {"Kick", "Snare", "Toms", "Hihat", "Ride", "Crash", "Perc A", "Perc B"};
  for (int i = 0; i < rig.root.getPresetCount(); ++i) {
    const CmPreset& program = *rig.root.getPreset(i);
    SCOPED_TRACE(program.getName());
    auto value = [&](const std::string& name) {
      for (const CmPresetParam& e : program.getParamEntries())
        if (e.getName() == name) return e.getValue();
      ADD_FAILURE() << "no " << name;
      return -1.0f;
    };
    for (const char* slot : slots) {
      const std::string kit = std::string(slot) + " Kit";
      EXPECT_GE(value(kit), 0.2f) << kit << " OFF";
      EXPECT_EQ(value(kit + " RX L"), value(kit)) << kit;
    }

    rig.root.applyPresetByIndex(i);
    rig.render(true);  // the kits and phrases load
    EXPECT_GT(rig.kick(0)[0], 1e-3f) << "no kick on routing 0";
    EXPECT_GT(rig.kick(1)[0], 1e-3f) << "no kick on routing 1";
    EXPECT_GT(rig.note(0x91, 72, 1)[0], 1e-3f) << "the lower style does not play";
    rig.note(0x91, 71, 1);
    rig.note(0x81, 71, 1);
    EXPECT_LT(rig.render(true)[0], 1e-4f) << "the lower style does not stop";
    EXPECT_GT(rig.note(0x92, 1, 11)[0], 1e-3f) << "the lower phrases do not play";
    rig.note(0x92, 26, 11);
    rig.note(0x82, 26, 11);
    EXPECT_LT(rig.render(true)[0], 1e-4f) << "the lower phrases do not stop";
  }
}

// A program plays the kit set-up it records whatever the program before chose: its slots'
// kits, mutes and levels stay as recorded, though its "Kit" choice loads a style row's.
TEST(DefaultContent, AProgramPlaysTheSlotValuesItRecordsWhateverTheProgramBefore) {
  GraphRig rig;
  const char* const slots[] = {"Kick", "Snare", "Toms", "Hihat", "Ride", "Crash", "Perc A", "Perc B"};
  std::vector<ADspParam*> slotParams;
  for (ADspParam* p : rig.root.collectParams(true))
    for (const char* slot : slots)
      if (p->getName().rfind(slot, 0) == 0) slotParams.push_back(p);
  ASSERT_GT(slotParams.size(), 100u);
  std::vector<int> before;
  for (int i = 0; i < rig.root.getPresetCount(); ++i) {
    const std::string name = rig.root.getPreset(i)->getName();
    if (name == "Studio Rock" || name == "Electro Funk" || name == "Vintage Rock") before.push_back(i);
  }
  ASSERT_EQ(before.size(), 3u);
  for (const int first : before) {
    for (int i = 0; i < rig.root.getPresetCount(); ++i) {
      const CmPreset& program = *rig.root.getPreset(i);
      SCOPED_TRACE(rig.root.getPreset(first)->getName() + " then " + program.getName());
      rig.root.applyPresetByIndex(first);
      rig.root.applyPresetByIndex(i);
      std::map<std::string, float> recorded;
      for (const CmPresetParam& e : program.getParamEntries()) recorded.emplace(e.getName(), e.getValue());
      for (ADspParam* p : slotParams) {
        const auto it = recorded.find(p->getName());
        if (it == recorded.end()) continue;
        EXPECT_NEAR(p->getValue(), it->second, 1e-6f) << it->first;
      }
    }
  }
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

// The graph read from a text, written again.
std::string rewritten(const std::string& text) {
  CompoundModule root(CompoundModule::kTypeId, "", 44100, nullptr);
  std::string error, written;
  EXPECT_TRUE(EffectReaderV9(root).read(text, "Rhyvex3", error)) << error;
  EXPECT_EQ(error, "");
  // Six compounds, the master, the router, a sum, a trim and a master stage a bus.
  EXPECT_EQ(root.getModuleCount(), 6 + 2 + 3 * 12);
  // Kit compound: player, 8 samplers, 24 EQ bands, 3 compressors, 8 pans, 8 slot outputs,
  // 6 reverb modules, 3 ambience sums and volume, a meter of 2 modules, RX3 Control,
  // globals, user samples. Style phrases: player, sampler, mix, globals. Percussion
  // phrases: 8 players, 8 samplers, solo, 2 sums, globals.
  EXPECT_EQ(root.collectAllModules().size(), 44u + 2 * (66u + 4u + 20u));
  EXPECT_TRUE(writeEffectText(root, "Rhyvex3", written, error)) << error;
  return written;
}

// rxgraph writes the graph it built through the factory (before rxpanel adds the panel);
// read back it writes the same text, but for the Classic players' style, which each RX3
// Control's style row sets as it is read.
TEST(DefaultContent, TheGraphReadFromTheEffectFileWritesBackTheSameText) {
  registerAllModules();
  registerSamplerModules();
  std::ifstream in(std::string(RX_LITE_STAGE_DIR) + "/../Rhyvex3.txt", std::ios::binary);
  ASSERT_TRUE(in.good());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(text.rfind("V|9\nN|Rhyvex3\n", 0), 0u);
  const std::string once = rewritten(text);
  EXPECT_TRUE(rewritten(once) == once) << "a second read and write changed the text";
  const std::vector<std::string> a = lines(text), b = lines(once);
  ASSERT_EQ(a.size(), b.size());
  std::vector<std::string> differ;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) differ.push_back(a[i] + " -> " + b[i]);
  ASSERT_EQ(differ.size(), 2u) << (differ.empty() ? "" : differ[0] + " ...");
  for (const std::string& d : differ) {
    EXPECT_EQ(d.rfind("0|0|1|0|0|Style|", 0), 0u) << d;
    EXPECT_NE(d.find("|0|1|0|0|Style|", d.find(" -> ")), std::string::npos) << d;
  }
}

// A root compound with one phrase sampler of kind S, its output captured.
template <class S>
struct PhraseRig {
  PhraseRig() {
    sampler = new S(S::kTypeId, "Phrases", 44100, &root);
    root.addModule(sampler);
    sampler->getOut()->connect(out.inS);
  }
  bool note(int status, int note) { return !root.dispatchMidiEvent(status, note, 100, 0, 0).empty(); }
  float play(int status, int note) {
    sampler->reset();
    out.blocks.clear();
    if (!this->note(status, note)) return 0.0f;
    for (int b = 0; b < 8; ++b) sampler->processBlock(128);
    return rms(out.left());
  }
  mtk::Capture out;
  CompoundModule root{CompoundModule::kTypeId, "root", 44100, nullptr};
  S* sampler = nullptr;
};

TEST(DefaultContent, TheStylePhrasesLoadAndPlayLoopsFillsHalfTimeAndAccents) {
  PhraseRig<SamplerSa> rig;
  EXPECT_EQ(rig.sampler->getChoice()->getEntryList(), (std::vector<std::string>{"--", "Motown 120"}));
  rig.sampler->getChoice()->selectText("Motown 120");
  rig.root.onTimer();
  rig.sampler->tick(128);
  EXPECT_TRUE(rig.root.getMessages().takeCollected().empty());
  EXPECT_GT(rig.play(0x90, 36), 1e-3f);  // loop phrase 1
  EXPECT_GT(rig.play(0x90, 51), 1e-3f);  // loop phrase 16: the fourth bar's last beat
  EXPECT_EQ(rig.play(0x90, 52), 0.0f);   // no phrase 17
  EXPECT_GT(rig.play(0x91, 39), 1e-3f);  // the fill's last beat
  EXPECT_GT(rig.play(0x92, 36), 1e-3f);  // half time
  EXPECT_GT(rig.play(0x90, 60), 1e-3f);  // the kick accent
  EXPECT_GT(rig.play(0x90, 61), 1e-3f);  // the crash accent
}

TEST(DefaultContent, ThePercussionPhrasesLoadAndPlayTheirBar) {
  PhraseRig<SamplerPa> rig;
  EXPECT_EQ(rig.sampler->getChoice()->getEntryList(), (std::vector<std::string>{"--", "Shaker 120-8"}));
  rig.sampler->getChoice()->selectText("Shaker 120-8");
  rig.root.onTimer();
  rig.sampler->setVariation(1);
  rig.sampler->tick(128);
  EXPECT_TRUE(rig.root.getMessages().takeCollected().empty());
  for (int note = 36; note < 40; ++note) EXPECT_GT(rig.play(0x90, note), 1e-3f) << note;
  EXPECT_EQ(rig.play(0x90, 40), 0.0f);
}

TEST(DefaultContent, ThePhrasePlayersReadEveryPatternFileOfTheirStyles) {
  struct Case {
    int typeId;
    std::string style;
    size_t loops, fills, halves;
  };
  for (const Case& c : {Case{MidiFilePlayer::kSaTypeId, "01 Motown 120", 25, 25, 25},
                        Case{MidiFilePlayer::kPaTypeId, "50 Shaker 120-8", 5, 0, 0}}) {
    SCOPED_TRACE(c.style);
    CompoundModule root(CompoundModule::kTypeId, "root", 44100, nullptr);
    auto* player = new MidiFilePlayer(c.typeId, "Player", 44100, &root);
    root.addModule(player);
    StyleFiles& files = player->getFiles();
    (c.typeId == MidiFilePlayer::kSaTypeId ? files.pendingSaStyle : files.pendingPaStyle) = c.style;
    files.loadPendingStyles();
    const StyleFileSet* set = files.published();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->loopFiles.size(), c.loops);
    ASSERT_EQ(set->fillFiles.size(), c.fills);
    ASSERT_EQ(set->halfFiles.size(), c.halves);
    for (const auto* list : {&set->loopFiles, &set->fillFiles, &set->halfFiles})
      for (const auto& file : *list) EXPECT_TRUE(file->isLoaded());
    MidiTrack* loop = set->loopFiles[0]->getTrack(0);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->getSegmentCount(), 1);
    EXPECT_FLOAT_EQ(loop->getLengthQuarterNotes(), 16.0f);
    if (c.fills) {
      EXPECT_FLOAT_EQ(set->fillFiles[0]->getTrack(1)->getLengthQuarterNotes(), 4.0f);
    }
    if (c.halves) {
      EXPECT_EQ(set->halfFiles[0]->getTrack(2)->getSegmentCount(), 1);
    }
  }
}

}  // namespace default_content_test
