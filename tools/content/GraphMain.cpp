// rxgraph: builds the instrument's graph through the module factory and writes it as the
// version-9 effect text the plug-in opens ("CommonFiles/Rhyvex3.enc" once enciphered).
//
//   rxgraph OUT.txt              the default graph with its twenty programs
//   rxgraph --params-test OUT.txt
//
// The second form is a graph for the host-parameter tests: the default graph without its
// programs, its "Style" and "Kit" controls not shown to the host, plus 640 level controls
// shown to the host, the first four named "Mute Perc1", "Kit", "Style" and
// "Pause Active 2" (a two-state control), the others "Level N".
// The output is the same on every run.
#include "engine/effects/EffectWriter.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/graph/ParamTweaks.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"
#include "engine/presets/Preset.h"
#include "modules/ModuleRegistry.h"
#include "samplers/Rx3UserSamples.h"
#include "samplers/SamplerRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kRate = 44100;

// Module type ids of the factory.
enum Type {
  kMasterVolume = 3,
  kMonoOut = 47,
  kLowPass = 33,
  kHighPass = 34,
  kCompressor = 37,
  kStereoDelay = 45,
  kMixer4 = 42,
  kHighShelf = 58,
  kLowShelf = 60,
  kPeak = 62,
  kSendMixer = 80,
  kMeter = 97,
  kPanner = 139,
  kAllPassBank = 141,
  kCombBank = 143,
  kStereoMixer = 41,
  kSlotMixer = 44,
  kClassicPlayer = 163,
  kKitSampler = 164,
  kStylePhraseSampler = 165,
  kStylePhrasePlayer = 176,
  kOutputRouter = 180,
  kControl = 181,
  kPercussionSampler = 182,
  kPercussionPlayer = 183,
  kSolo = 187,
  kGlobals = 191,
  kUserSamples = 192,
  kUserControl = 10002,
};

constexpr const char* kSlots[] = {"Kick", "Snare", "Toms", "Hihat", "Ride", "Crash", "Perc A", "Perc B"};
constexpr float kSlotLevels[] = {0, -1, -2, -5, -5, -6, -7, -6};

// The names a compound shows: the upper compounds' as they stand, their lower twins'
// (routing 1, "...:2") with " RX L" after them.
struct Side {
  bool lower;
  std::string operator()(const std::string& name) const { return lower ? name + " RX L" : name; }
  std::string compound(const char* name) const { return lower ? std::string(name) + ":2" : name; }
  float routing() const { return lower ? 1.0f : 0.0f; }
};

// Enumerated values are written in the middle of their step.
float entry(int index, int count) { return (static_cast<float>(index) + 0.5f) / static_cast<float>(count); }

// The "Inst" list of a kit slot: OFF, Studio, Vintage, Electro, USER.
const float kOff = entry(0, 5), kStudio = entry(1, 5), kVintage = entry(2, 5), kElectro = entry(3, 5);
// Rows of styles.txt: the eight Classic styles.
float styleRow(int row) { return entry(row, 8); }
// A style player's "PAUSE": "ON" keeps it from starting with the host (only "Run" starts
// it), "OFF" arms it to start and stop with the host's transport.
const float kPauseOn = entry(0, 2), kPauseOff = entry(1, 2);
// The players' "PAUSE" parameter, by variant.
constexpr size_t kClassicPause = 22, kSaPause = 20, kPaPause = 12;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "rxgraph: %s\n", what.c_str());
  std::exit(1);
}

ADspModule* add(CompoundModule& compound, int type, int x, int y, const std::string& name) {
  ADspModule* module = compound.addModuleOfType(type);
  if (!module) fail("the factory has no module type " + std::to_string(type));
  module->setLayout(x, y);
  module->setName(name);
  return module;
}

ADspParam* param(ADspModule* module, size_t index) {
  if (index >= module->getParamList().size())
    fail("module [" + module->getName() + "] has no parameter " + std::to_string(index));
  return module->getParamList()[index];
}

// A value the compound keeps to itself.
void set(ADspModule* module, size_t index, float value) {
  param(module, index)->setValue(value, NotifyCode::ValueChanged);
}

// A control the compound shows: bounds, value and name.
ADspParam* show(CompoundModule& compound, ADspModule* module, size_t index, const std::string& name,
                float value, float low = 0.0f, float high = 1.0f) {
  ADspParam* p = param(module, index);
  p->setMin(low);
  p->setMax(high);
  p->setValue(value, NotifyCode::ValueChanged);
  p->setName(name);
  compound.getParamTweaks(p)->setViewsEnabled(true);
  return p;
}

// A control the compound shows within the module's own bounds.
ADspParam* showWithin(CompoundModule& compound, ADspModule* module, size_t index, const std::string& name,
                      float value) {
  ADspParam* p = param(module, index);
  return show(compound, module, index, name, value, p->getMin(), p->getMax());
}

// A control the compound shows as the module has it.
ADspParam* showAsIs(CompoundModule& compound, ADspModule* module, size_t index, const std::string& name) {
  ADspParam* p = param(module, index);
  return show(compound, module, index, name, p->getValue(), p->getMin(), p->getMax());
}

void exposeStereoOut(CompoundModule& compound, ADspModule* module, size_t index = 0) {
  compound.setExposed(module->getStereoOutputs().at(index), true);
}

// The owner connects to a compound's outputs by name: each gets its own, once the
// compound's inner connections are made.
void nameOutputs(CompoundModule& compound, const std::vector<std::string>& names) {
  size_t n = 0;
  for (ADspModule* child : compound.getChildren())
    for (OutputPinS* out : child->getStereoOutputs())
      if (compound.isExposed(out)) {
        if (n >= names.size()) fail("[" + compound.getName() + "] has more outputs than names");
        out->setName(names[n++]);
      }
  if (n != names.size()) fail("[" + compound.getName() + "] has fewer outputs than names");
}

void connect(OutputPinS* out, ADspModule* to, const std::string& input) {
  for (InputPinS* in : to->getStereoInputs())
    if (in->getName() == input && out->connect(in)) return;
  fail("no stereo connection " + out->getName() + " -> [" + to->getName() + "] " + input);
}

void connect(ADspModule* from, const std::string& output, ADspModule* to, const std::string& input) {
  for (OutputPinS* out : from->getStereoOutputs())
    if (out->getName() == output) return connect(out, to, input);
  fail("no stereo output [" + from->getName() + "] " + output);
}

// The stereo output `index` of a module (a compound's exposed outputs in child order).
OutputPinS* stereoOut(ADspModule* module, size_t index) {
  const std::vector<OutputPinS*> outs = module->getStereoOutputs();
  if (index >= outs.size()) fail("[" + module->getName() + "] has no stereo output " + std::to_string(index + 1));
  return outs[index];
}

// A nested compound, filled by `build`, then added to the owner with every control it
// shows shown by the owner as well.
template <class Build>
CompoundModule* nested(CompoundModule& owner, int x, int y, const std::string& name, Build build) {
  auto* compound = dynamic_cast<CompoundModule*>(
      DspModuleFactory::instance().createModule(&owner, CompoundModule::kTypeId, kRate));
  if (!compound) fail("the factory makes no compound modules");
  compound->setName(name);
  compound->setLayout(x, y);
  build(*compound);
  compound->updateExposedPins();
  compound->setEditorWidth(640);
  compound->setEditorHeight(400);
  owner.addModule(compound);
  for (ADspParam* p : compound->getParamList()) owner.getParamTweaks(p)->setViewsEnabled(true);
  return compound;
}

// Slots with a compressor after their equaliser.
constexpr int kCompressedSlots = 3;

// One slot of a kit compound: kit sampler, low shelf, mid peak, high shelf, a compressor
// for kick, snare and toms, the pan, then the slot's own output. Neutral by default: the
// equaliser flat, the compressor only catching peaks near full scale.
struct Strip {
  ADspModule* sampler;
  ADspModule* pan;
};

Strip buildSlot(CompoundModule& c, const Side& side, int s) {
  const std::string slot = kSlots[s];
  const int y = 20 + 50 * s;
  ADspModule* sampler = add(c, kKitSampler, 120, y, "RX3 Sampler");
  show(c, sampler, 0, side(slot + " Kit"), kOff);  // samplers start OFF; RX3 Control loads them
  show(c, sampler, 1, side(slot + " Pitch"), 0, -12, 12);
  set(sampler, 2, side.routing());
  show(c, sampler, 3, side(slot + " Level"), kSlotLevels[s], -12, 12);
  show(c, sampler, 4, side(slot + " Ambience"), 0.5f);
  show(c, sampler, 5, side(slot + " Decay"), 0, -64, 64);
  set(sampler, 6, static_cast<float>(s));  // the slot
  show(c, sampler, 7, side(slot + " Mute"), 0);
  show(c, sampler, 8, side(slot + " Velocity"), 0, -64, 64);

  struct Band {
    int type;
    const char* name;
    float freq;
  };
  const Band bands[] = {{kLowShelf, " Low", 100.0f}, {kPeak, " Mid", 1000.0f}, {kHighShelf, " High", 8000.0f}};
  ADspModule* last = sampler;
  int x = 220;
  for (const Band& band : bands) {
    ADspModule* eq = add(c, band.type, x, y, slot + band.name);
    set(eq, 0, band.freq);
    show(c, eq, 1, side(slot + band.name), 0, -12, 12);
    connect(last, "Out", eq, "In");
    last = eq;
    x += 80;
  }
  if (s < kCompressedSlots) {
    ADspModule* comp = add(c, kCompressor, x, y, slot + " Comp");
    showWithin(c, comp, 0, side(slot + " Comp Threshold"), -3);
    showWithin(c, comp, 1, side(slot + " Comp Ratio"), 0.5f);
    set(comp, 2, 10);   // attack, ms: the stroke passes
    set(comp, 3, 100);  // release, ms
    set(comp, 4, 6);    // knee, dB
    connect(last, "Out", comp, "In");
    last = comp;
  }
  ADspModule* pan = add(c, kPanner, 540, y, slot + " Pan");
  showWithin(c, pan, 0, side(slot + " Pan"), 0.5f);
  connect(last, "Out", pan, "In");
  return {sampler, pan};
}

// A meter on a stereo signal: its mono sum drives the meter's level.
void meter(CompoundModule& c, ADspModule* from, int x, int y, const std::string& name) {
  ADspModule* mono = add(c, kMonoOut, x, y, name + " In");
  connect(from, "Out", mono, "In");
  ADspModule* vu = add(c, kMeter, x + 80, y, name);
  for (OutputPinM* out : mono->getMonoOutputs()) out->connectParam(param(vu, 0));
}

// The reverb: a send a slot (silent by default), pre-delay, low and high cut, then the
// room, four damped combs into four allpasses. Defaults sit on binary fractions of their
// ranges, so a state saved and loaded gives them back exactly.
ADspModule* buildReverb(CompoundModule& c, const Side& side, const std::vector<Strip>& strips) {
  ADspModule* send = add(c, kSendMixer, 640, 500, "Reverb Send");
  for (int s = 0; s < 8; ++s) {
    show(c, send, static_cast<size_t>(s), side(std::string(kSlots[s]) + " Reverb"), -60, -60, 0);
    connect(strips[static_cast<size_t>(s)].pan, "Out", send, "In " + std::to_string(s + 1));
  }
  ADspModule* pre = add(c, kStereoDelay, 720, 500, "Pre-Delay");
  show(c, pre, 0, side("Reverb Pre-Delay"), 16, 0, 256);
  ADspModule* lowCut = add(c, kHighPass, 800, 500, "Low Cut");
  show(c, lowCut, 0, side("Reverb Low Cut"), 276, 20, 2068);
  ADspModule* highCut = add(c, kLowPass, 880, 500, "High Cut");
  show(c, highCut, 0, side("Reverb High Cut"), 4116, 20, 16404);
  ADspModule* room = add(c, kCombBank, 960, 500, "Room");
  const float combs[] = {1116, 1188, 1277, 1356};
  for (size_t i = 0; i < 4; ++i) set(room, i, combs[i]);
  show(c, room, 4, side("Reverb Size"), 0.75f);
  show(c, room, 5, side("Reverb Damp"), 0.375f);
  ADspModule* diffuse = add(c, kAllPassBank, 1040, 500, "Diffusion");
  const float allpasses[] = {556, 441, 341, 225};
  for (size_t i = 0; i < 4; ++i) set(diffuse, i, allpasses[i]);
  set(diffuse, 4, 0.5f);
  connect(send, "Out", pre, "In");
  connect(pre, "Out", lowCut, "In");
  connect(lowCut, "Out", highCut, "In");
  connect(highCut, "Out", room, "In");
  connect(room, "Out", diffuse, "In");
  return diffuse;
}

// The user samples: volume, pan and balance of each of the 27 notes (the file names are
// texts, kept inside).
void buildUserSamples(CompoundModule& c, const Side& side) {
  ADspModule* user = add(c, kUserSamples, 20, 500, "RX3 User Samples");
  const char* kinds[] = {"User Volume ", "User Pan ", "User Balance "};
  for (size_t i = 0; i < 27; ++i) {
    const std::string note = std::to_string(Rx3UserSamples::kNotes[i]);
    for (size_t k = 0; k < 3; ++k) showAsIs(c, user, 5 * i + 2 + k, side(kinds[k] + note));
  }
}

// Globals of a compound's samplers ("Ambience" amount, "RAM Save"), kept inside: "RAM
// Save" follows the stored memory setting.
void addGlobals(CompoundModule& c, int x, int y) { add(c, kGlobals, x, y, "RX3 Global"); }

// A kit compound: the Classic player first, a strip a slot, each slot's output (the
// balance law halves both sides at the centre: its volume makes that up), the ambience
// output, RX3 Control, globals and the user samples. The outputs: the eight slots, then
// the ambience.
//
// Only the upper compound's player plays by itself, and only with the host's transport:
// "Pause Active" "OFF" arms it (it shows "Style Run" on while armed). The lower one waits
// for its "Style Run": with the transport stopped and no notes nothing sounds.
void buildKits(CompoundModule& c, const Side& side) {
  ADspModule* player = add(c, kClassicPlayer, 20, 20, "Classic Midi");
  set(player, 0, 0);
  const char* controls[] = {"Variation", "Style Run", "Style Fill", "Sidestick", "1/2 Tempo", "FillVar"};
  for (size_t i = 0; i < 6; ++i) show(c, player, i + 1, side(controls[i]), 0.0f);
  set(player, 7, side.routing());
  show(c, player, 8, side("Shuffle"), 0, -0.33f, 0.33f);
  show(c, player, 9, side("Style Stop"), 0);
  show(c, player, 10, side("AutoFill"), 0);
  showAsIs(c, player, 11, side("RandFill"));
  show(c, player, 12, side("Accent"), 0);
  showAsIs(c, player, 13, side("Random"));
  set(player, 14, 0);
  show(c, player, 15, side("Speed"), 0.5f);
  show(c, player, 16, side("Humanise"), 0);
  // "Crash" and "SyncToHost" follow the editor's stored preferences: kept inside.
  show(c, player, kClassicPause, side("Pause Active"), side.lower ? kPauseOn : kPauseOff);

  std::vector<Strip> strips;
  for (int s = 0; s < 8; ++s) strips.push_back(buildSlot(c, side, s));
  for (int s = 0; s < 8; ++s) {
    ADspModule* out = add(c, kMasterVolume, 620, 20 + 50 * s, std::string(kSlots[s]) + " Out");
    set(out, 0, 6.0206f);
    connect(strips[static_cast<size_t>(s)].pan, "Out", out, "In");
    exposeStereoOut(c, out);
  }
  // The ambience: the samplers' split-off rooms and the reverb, under "Ambience" (CC 91).
  ADspModule* rooms = add(c, kSlotMixer, 640, 400, "Amb Sum");
  ADspModule* ambienceSum = add(c, kStereoMixer, 1120, 400, "Ambience Sum");
  connect(rooms, "Out", ambienceSum, "In 1");
  connect(buildReverb(c, side, strips), "Out", ambienceSum, "In 2");
  ADspModule* ambience = add(c, kMasterVolume, 1200, 400, "Ambience");
  ADspParam* amount = show(c, ambience, 0, side("Ambience"), 0, -60, 0);
  if (!side.lower) amount->learnMidiController(91);
  connect(ambienceSum, "Out", ambience, "In");
  exposeStereoOut(c, ambience);
  meter(c, ambience, 1360, 400, "Ambience Meter");
  ADspModule* control = add(c, kControl, 20, 120, "RX3 Control");
  // Row 1 of styles.txt, linked: its style and its kits load once at start.
  show(c, control, 0, side.lower ? "Style RX L" : "Style", styleRow(0));
  show(c, control, 1, side.lower ? "Kit RX L" : "Kit", styleRow(0));
  set(control, 2, 0);
  show(c, control, 3, side.lower ? "Linked Style & Kit L" : "Linked Style & Kit", 0.75f);
  for (int s = 0; s < 8; ++s)
    connect(strips[static_cast<size_t>(s)].sampler, "Amb", rooms, "In " + std::to_string(s + 1));
  addGlobals(c, 20, 220);
  buildUserSamples(c, side);
  nameOutputs(c, {"Kick", "Snare", "Toms", "Hihat", "Ride", "Crash", "Perc A", "Perc B", "Ambience"});
}

// A style-phrase compound: player, sampler and their mix of "Out" and "Amb". Player and
// sampler are on the engine channel the plug-in gives the phrases (2 upper, 11 lower), so
// the phrase notes do not reach the kits.
void buildStylePhrases(CompoundModule& c, const Side& side) {
  const float channel = side.lower ? 11.0f : 2.0f;
  ADspModule* player = add(c, kStylePhrasePlayer, 20, 20, "SA Midi ");
  show(c, player, 0, side("SA Style"), 0);
  show(c, player, 1, side("SA Variation"), 0, 0, 24);
  set(player, 2, 0);
  show(c, player, 3, side("SA Run"), 0);
  show(c, player, 4, side("SA Fill"), 0);
  showAsIs(c, player, 6, side("SA 1/2 Tempo"));
  showAsIs(c, player, 7, side("SA FillVar"));
  set(player, 8, channel);
  showAsIs(c, player, 9, side("SA Shuffle"));
  showAsIs(c, player, 11, side("SA AutoFill"));
  showAsIs(c, player, 13, side("SA Accent"));
  showAsIs(c, player, 16, side("SA Speed"));
  showAsIs(c, player, 17, side("SA Humanise"));
  set(player, kSaPause, side.lower ? kPauseOn : kPauseOff);  // phrases with the host's transport
  ADspModule* sampler = add(c, kStylePhraseSampler, 120, 20, "REX Sampler");
  show(c, sampler, 0, side("SA Phrases"), 0);
  show(c, sampler, 1, side("SA Pitch"), 0, -12, 12);
  set(sampler, 2, 0);
  set(sampler, 3, 0);
  set(sampler, 4, channel);
  show(c, sampler, 5, side("SA Level"), 0.5f);
  show(c, sampler, 6, side("SA Ambience"), 0.5f);
  ADspModule* mix = add(c, kStereoMixer, 220, 20, "SA Mix");
  exposeStereoOut(c, mix);
  connect(sampler, "Out", mix, "In 1");
  connect(sampler, "Amb", mix, "In 2");
  addGlobals(c, 20, 120);
}

// A percussion-phrase compound: eight players and samplers on the engine channels the
// plug-in gives the slots (3 to 10 upper, 12 to 19 lower), the solo buttons and two sums,
// slots 1 to 4 and 5 to 8: the compound's two outputs.
void buildPercussionPhrases(CompoundModule& c, const Side& side) {
  const int firstChannel = side.lower ? 12 : 3;
  for (int i = 1; i <= 8; ++i) {
    ADspModule* player = add(c, kPercussionPlayer, 20, 20 + 50 * (i - 1), "PA Midi ");
    const std::string pa = "PA " + std::to_string(i);
    show(c, player, 0, side(pa + " Style"), 0);
    showAsIs(c, player, 1, side(pa + " Variation"));
    show(c, player, 2, side(pa + " Run"), 0);
    set(player, 3, 0);
    set(player, 4, static_cast<float>(firstChannel + i - 1));
    showAsIs(c, player, 5, side(pa + " Shuffle"));
    showAsIs(c, player, 8, side(pa + " Speed"));
    showAsIs(c, player, 9, side(pa + " Humanise"));
    set(player, kPaPause, side.lower ? kPauseOn : kPauseOff);  // phrases with the host's transport
  }
  std::vector<ADspModule*> samplers;
  for (int i = 1; i <= 8; ++i) {
    ADspModule* sampler = add(c, kPercussionSampler, 120, 20 + 50 * (i - 1), "PA Sampler");
    const std::string pa = "PA " + std::to_string(i);
    show(c, sampler, 0, side(pa + " Inst"), 0);
    show(c, sampler, 1, side(pa + " Pitch"), 0, -12, 12);
    set(sampler, 2, 0);
    set(sampler, 3, static_cast<float>(firstChannel + i - 1));
    show(c, sampler, 4, side(pa + " Level"), 0.5f);
    show(c, sampler, 5, side(pa + " Ambience"), 0.5f);
    set(sampler, 6, 0);
    set(sampler, 7, static_cast<float>(i - 1));
    show(c, sampler, 8, side(pa + " Mute"), 0);
    show(c, sampler, 9, side(pa + " Pan"), 0, -1, 1);
    samplers.push_back(sampler);
  }
  ADspModule* solo = add(c, kSolo, 180, 200, "PA Solo");
  for (int i = 1; i <= 8; ++i)
    show(c, solo, static_cast<size_t>(i - 1), "Solo PA Slot " + std::to_string(i) + (side.lower ? " L" : " U"), 0);
  for (int half = 0; half < 2; ++half) {
    ADspModule* sum = add(c, kMixer4, 220, 200 + 50 * half, half ? "PA Sum 5-8" : "PA Sum 1-4");
    exposeStereoOut(c, sum);
    for (int i = 0; i < 4; ++i) {
      const int slot = 4 * half + i;
      connect(samplers[static_cast<size_t>(slot)], "Out", solo, "In " + std::to_string(slot + 1));
      connect(solo, "Out " + std::to_string(slot + 1), sum, "In " + std::to_string(i + 1));
    }
  }
  addGlobals(c, 20, 420);
  nameOutputs(c, {"PA 1-4", "PA 5-8"});
}

// The root's buses: the eight slots and the ambience of both kit compounds, both
// style-phrase compounds, and the percussion phrases of slots 1 to 4 and 5 to 8.
constexpr int kBuses = 12;

struct Program {
  const char* name;
  std::vector<std::pair<std::string, float>> values;
};

// A program's kits, the same for both kit compounds: the graph's samplers start OFF and a
// program records them as it finds them, so each names its kits on the lower twin as well.
std::vector<std::pair<std::string, float>> kits(float value) {
  std::vector<std::pair<std::string, float>> v;
  for (const Side side : {Side{false}, Side{true}})
    for (const char* slot : kSlots) v.emplace_back(side(std::string(slot) + " Kit"), value);
  return v;
}

// Slot `s`'s kit on both kit compounds.
void setKit(Program& p, int s, float value) {
  for (auto& entry : p.values)
    if (entry.first == std::string(kSlots[s]) + " Kit" || entry.first == std::string(kSlots[s]) + " Kit RX L")
      entry.second = value;
}

// The lower phrase twin's style and phrases in every program: the first phrase style, which
// its own run notes start (it never follows the host's transport). Its list has two entries
// in the lite content and three in the full one: a value inside entry 1's step of both, off
// the lite list's step boundary.
const float kLowerPhrases = 7.0f / 12.0f;

Program program(const char* name, float kit, std::vector<std::pair<std::string, float>> more) {
  Program p{name, kits(kit)};
  p.values.insert(p.values.end(), {{"SA Style RX L", kLowerPhrases}, {"SA Phrases RX L", kLowerPhrases}});
  p.values.insert(p.values.end(), more.begin(), more.end());
  return p;
}

// A Classic style of its row, its slots on the kits given: a program's own slot values
// stay over the row's set-up that its "Kit" choice loads.
Program classic(const char* name, int row, float kit = kStudio) {
  return program(name, kit, {{"Style", styleRow(row)}, {"Kit", styleRow(row)}});
}

// "Num Outs" has one entry an output pair ("1" to "12"). The routes stay: a route set with
// it would be held at the bound "Num Outs" had before.
Program multiOut(const char* name, int pairs) {
  return program(name, kStudio, {{"Num Outs", entry(pairs - 1, kBuses)}});
}

std::vector<Program> programs() {
  std::vector<Program> list;
  list.push_back(program("Studio Rock", kStudio, {}));
  const char* styles[] = {"Studio Funk 16ths", "Studio Shuffle", "Studio Waltz", "Studio Bossa",
                          "Studio Disco", "Studio Half-time", "Studio Showcase"};
  for (int row = 1; row < 8; ++row) list.push_back(classic(styles[row - 1], row));
  list.push_back(classic("Electro Funk", 1, kElectro));
  list.push_back(classic("Vintage Rock", 0, kVintage));
  Program both = classic("Studio & Vintage", 4);
  for (int s = 3; s < 8; ++s) setKit(both, s, kVintage);
  list.push_back(both);
  // The phrases alone, with the host's transport: the Classic player is not armed.
  for (int sa = 1; sa <= 2; ++sa)
    list.push_back(program(sa == 1 ? "SA Straight" : "SA Triplet", kStudio,
                           {{"SA Style", entry(sa, 3)}, {"SA Phrases", entry(sa, 3)}, {"Pause Active", kPauseOn}}));
  // Classic styles with a percussion phrase: the PA rows of shaker, congas, tambourine,
  // their first variation (the player passes it on to its sampler).
  const std::pair<int, int> mixes[] = {{0, 1}, {4, 4}, {5, 2}};
  const char* mixNames[] = {"Rock & Shaker", "Bossa & Congas", "Disco & Tambourine"};
  for (int m = 0; m < 3; ++m) {
    Program p = classic(mixNames[m], mixes[m].first);
    const float pa = entry(mixes[m].second, 7);
    p.values.insert(p.values.end(), {{"PA 1 Style", pa}, {"PA 1 Inst", pa}, {"PA 1 Variation", 1}});
    list.push_back(p);
  }
  list.push_back(multiOut("Multi-out 8", 8));
  list.push_back(multiOut("Multi-out 12", 12));
  Program ambient = classic("Ambient", 6);
  for (const char* slot : kSlots) ambient.values.emplace_back(std::string(slot) + " Ambience", 0.9f);
  list.push_back(ambient);
  list.push_back(program("Init", kStudio, {}));
  return list;
}

void addPrograms(CompoundModule& root) {
  for (const Program& p : programs()) {
    CmPreset preset = root.capturePreset();
    preset.setName(p.name);
    for (const auto& value : p.values) {
      bool found = false;
      for (const CmPresetParam& e : preset.getParamEntries()) found = found || e.getName() == value.first;
      if (!found) fail(std::string("program [") + p.name + "] names no control [" + value.first + "]");
      preset.setParamEntry(value.first, value.second, CmPresetParam::kNoController);
    }
    root.addPreset(preset);
  }
}

void buildRoot(CompoundModule& root, bool paramsTest) {
  std::vector<CompoundModule*> kits, phrases, percussion;
  for (const Side side : {Side{false}, Side{true}}) {
    const int y = side.lower ? 60 : 20;
    kits.push_back(nested(root, 20, y, side.compound("RX_algo"), [&](CompoundModule& c) { buildKits(c, side); }));
    phrases.push_back(
        nested(root, 20, y + 100, side.compound("SAAlgo"), [&](CompoundModule& c) { buildStylePhrases(c, side); }));
    percussion.push_back(nested(root, 20, y + 200, side.compound("ThePAAlgo"),
                                [&](CompoundModule& c) { buildPercussionPhrases(c, side); }));
  }
  // "Master Volume" (CC 7) drives the master stage of every bus.
  ADspModule* master = add(root, kUserControl, 260, 20, "Master");
  show(root, master, 0, "Master Volume", -4, -96, 6)->learnMidiController(7);
  ADspModule* outputs = add(root, kOutputRouter, 500, 200, "Outputs");
  set(outputs, 0, 0);
  show(root, outputs, 1, "Num Outs", 0);
  for (int bus = 1; bus <= kBuses; ++bus) {
    const std::string n = std::to_string(bus);
    const int y = 20 + 40 * bus;
    ADspModule* sum = add(root, kStereoMixer, 260, y, "Bus " + n + " Sum");
    for (size_t side = 0; side < 2; ++side) {
      const std::string in = "In " + std::to_string(side + 1);
      if (bus <= 9) connect(stereoOut(kits[side], static_cast<size_t>(bus - 1)), sum, in);
      else if (bus == 10) connect(stereoOut(phrases[side], 0), sum, in);
      else connect(stereoOut(percussion[side], static_cast<size_t>(bus - 11)), sum, in);
    }
    ADspModule* trim = add(root, kMasterVolume, 340, y, "Bus " + n);
    show(root, trim, 0, "Bus " + n + " Trim", 0, -24, 6);
    connect(sum, "Out", trim, "In");
    ADspModule* stage = add(root, kMasterVolume, 420, y, "Master " + n);
    param(stage, 0)->setMin(-96);  // the master's range
    param(stage, 0)->setMax(6);
    set(stage, 0, -4);  // until the master first sends
    for (OutputPinM* out : master->getMonoOutputs()) out->connectParam(param(stage, 0));
    connect(trim, "Out", stage, "In");
    connect(stage, "Out", outputs, "In " + n);
    showWithin(root, outputs, static_cast<size_t>(bus + 1), "Route " + n, 0);
  }
  root.setEditorWidth(640);
  root.setEditorHeight(400);
  if (!paramsTest) {
    root.setDescription(
        "Rhyvex 3 default content 1.0: the kit compounds, upper and lower (the Classic style player, "
        "eight kit\nsamplers on the kits of styles.txt through RX3 Control, each through equaliser, "
        "compressor (kick,\nsnare, toms) and pan to its own output, a reverb send and the ambience, "
        "user samples), the\nstyle-phrase and percussion-phrase compounds, twelve buses with their "
        "trims and the master volume,\nthe output router, and twenty programs.");
    addPrograms(root);
    return;
  }
  // The default's "Style" and "Kit" stay inside: the extra controls take those names.
  for (ADspParam* p : kits[0]->getParamList())
    if (p->getName() == "Style" || p->getName() == "Kit") root.getParamTweaks(p)->setViewsEnabled(false);
  const char* named[] = {"Mute Perc1", "Kit", "Style", "Pause Active 2"};
  for (int i = 0; i < 640; ++i) {
    ADspModule* level = add(root, kMasterVolume, 700, i, "Extra " + std::to_string(i));
    const std::string name = i < 4 ? named[i] : "Level " + std::to_string(i);
    if (name.find("Pause Active") != std::string::npos) show(root, level, 0, name, 0, 0, 1);
    else show(root, level, 0, name, 0, -96, 6);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool paramsTest = false;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--params-test") == 0) {
    paramsTest = true;
    ++arg;
  }
  if (arg + 1 != argc) {
    std::fprintf(stderr, "usage: rxgraph [--params-test] OUT.txt\n");
    return 2;
  }
  registerAllModules();
  registerSamplerModules();
  CompoundModule root(CompoundModule::kTypeId, "", kRate, nullptr);
  buildRoot(root, paramsTest);
  root.updateExposedPins();
  std::string text, error;
  if (!writeEffectText(root, "Rhyvex3", text, error)) fail(error);
  std::ofstream out(argv[arg], std::ios::binary);
  out << text;
  if (!out.flush()) fail(std::string("cannot write ") + argv[arg]);
  return 0;
}
