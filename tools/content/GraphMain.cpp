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
  kDrumSum = 30,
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
};

constexpr const char* kSlots[] = {"Kick", "Snare", "Toms", "Hihat", "Ride", "Crash", "Perc A", "Perc B"};
constexpr float kSlotLevels[] = {0, -1, -2, -5, -5, -6, -7, -6};

// Enumerated values are written in the middle of their step.
float entry(int index, int count) { return (static_cast<float>(index) + 0.5f) / static_cast<float>(count); }

// The "Inst" list of a kit slot: OFF, Studio, Vintage, Electro, USER.
const float kOff = entry(0, 5), kStudio = entry(1, 5), kVintage = entry(2, 5), kElectro = entry(3, 5);
// Rows of styles.txt: the eight Classic styles.
float styleRow(int row) { return entry(row, 8); }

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

void exposeStereoOut(CompoundModule& compound, ADspModule* module, size_t index = 0) {
  compound.setExposed(module->getStereoOutputs().at(index), true);
}

void connect(ADspModule* from, const std::string& output, ADspModule* to, const std::string& input) {
  for (OutputPinS* out : from->getStereoOutputs()) {
    if (out->getName() != output) continue;
    for (InputPinS* in : to->getStereoInputs())
      if (in->getName() == input && out->connect(in)) return;
  }
  fail("no stereo connection [" + from->getName() + "] " + output + " -> [" + to->getName() + "] " +
       input);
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

// One slot of the kit compound: kit sampler, low shelf, mid peak, high shelf, a compressor
// for kick, snare and toms, then the pan. Neutral by default: the equaliser flat, the
// compressor only catching peaks near full scale.
struct Strip {
  ADspModule* sampler;
  ADspModule* end;
};

Strip buildSlot(CompoundModule& c, int s) {
  const std::string slot = kSlots[s];
  const int y = 20 + 50 * s;
  ADspModule* sampler = add(c, kKitSampler, 120, y, "RX3 Sampler");
  show(c, sampler, 0, slot + " Kit", kOff);  // samplers start OFF; RX3 Control loads them
  show(c, sampler, 1, slot + " Pitch", 0, -12, 12);
  set(sampler, 2, 0);
  show(c, sampler, 3, slot + " Level", kSlotLevels[s], -12, 12);
  show(c, sampler, 4, slot + " Ambience", 0.5f);
  show(c, sampler, 5, slot + " Decay", 0, -64, 64);
  set(sampler, 6, static_cast<float>(s));  // the slot
  show(c, sampler, 7, slot + " Mute", 0);
  show(c, sampler, 8, slot + " Velocity", 0, -64, 64);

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
    show(c, eq, 1, slot + band.name, 0, -12, 12);
    connect(last, "Out", eq, "In");
    last = eq;
    x += 80;
  }
  if (s < kCompressedSlots) {
    ADspModule* comp = add(c, kCompressor, x, y, slot + " Comp");
    showWithin(c, comp, 0, slot + " Comp Threshold", -3);
    showWithin(c, comp, 1, slot + " Comp Ratio", 0.5f);
    set(comp, 2, 10);   // attack, ms: the stroke passes
    set(comp, 3, 100);  // release, ms
    set(comp, 4, 6);    // knee, dB
    connect(last, "Out", comp, "In");
    last = comp;
  }
  x = 540;
  ADspModule* pan = add(c, kPanner, x, y, slot + " Pan");
  showWithin(c, pan, 0, slot + " Pan", 0.5f);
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
ADspModule* buildReverb(CompoundModule& c, const std::vector<Strip>& strips) {
  ADspModule* send = add(c, kSendMixer, 640, 500, "Reverb Send");
  for (int s = 0; s < 8; ++s) {
    show(c, send, static_cast<size_t>(s), std::string(kSlots[s]) + " Reverb", -60, -60, 0);
    connect(strips[static_cast<size_t>(s)].end, "Out", send, "In " + std::to_string(s + 1));
  }
  ADspModule* pre = add(c, kStereoDelay, 720, 500, "Pre-Delay");
  show(c, pre, 0, "Reverb Pre-Delay", 16, 0, 256);
  ADspModule* lowCut = add(c, kHighPass, 800, 500, "Low Cut");
  show(c, lowCut, 0, "Reverb Low Cut", 276, 20, 2068);
  ADspModule* highCut = add(c, kLowPass, 880, 500, "High Cut");
  show(c, highCut, 0, "Reverb High Cut", 4116, 20, 16404);
  ADspModule* room = add(c, kCombBank, 960, 500, "Room");
  const float combs[] = {1116, 1188, 1277, 1356};
  for (size_t i = 0; i < 4; ++i) set(room, i, combs[i]);
  show(c, room, 4, "Reverb Size", 0.75f);
  show(c, room, 5, "Reverb Damp", 0.375f);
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

// The kit compound: the Classic player first, a strip a slot, their sum, RX3 Control.
void buildKits(CompoundModule& c) {
  ADspModule* player = add(c, kClassicPlayer, 20, 20, "Classic Midi");
  set(player, 0, 0);
  const char* controls[] = {"Variation", "Style Run", "Style Fill", "Sidestick", "1/2 Tempo", "FillVar"};
  for (size_t i = 0; i < 6; ++i) show(c, player, i + 1, controls[i], i == 1 ? 1.0f : 0.0f);
  set(player, 7, 0);
  show(c, player, 8, "Shuffle", 0, -0.33f, 0.33f);
  set(player, 9, 0);
  show(c, player, 10, "AutoFill", 0);
  set(player, 11, 0);
  show(c, player, 12, "Accent", 0);
  set(player, 13, 0);
  set(player, 14, 0);
  show(c, player, 15, "Speed", 0.5f);
  show(c, player, 16, "Humanise", 0);

  std::vector<Strip> strips;
  for (int s = 0; s < 8; ++s) strips.push_back(buildSlot(c, s));
  ADspModule* sum = add(c, kSlotMixer, 640, 200, "Kit Sum");
  // The balance law halves both sides at the centre: the sum makes that up.
  ADspModule* makeUp = add(c, kMasterVolume, 720, 200, "Kit Gain");
  set(makeUp, 0, 6.0206f);
  connect(sum, "Out", makeUp, "In");
  // The ambience: the samplers' split-off rooms and the reverb, under "Ambience" (CC 91).
  ADspModule* rooms = add(c, kSlotMixer, 640, 400, "Amb Sum");
  ADspModule* ambienceSum = add(c, kStereoMixer, 1120, 400, "Ambience Sum");
  connect(rooms, "Out", ambienceSum, "In 1");
  connect(buildReverb(c, strips), "Out", ambienceSum, "In 2");
  ADspModule* ambience = add(c, kMasterVolume, 1200, 400, "Ambience");
  show(c, ambience, 0, "Ambience", 0, -60, 0)->learnMidiController(91);
  connect(ambienceSum, "Out", ambience, "In");
  ADspModule* out = add(c, kStereoMixer, 1280, 200, "Kit Out");
  connect(makeUp, "Out", out, "In 1");
  connect(ambience, "Out", out, "In 2");
  exposeStereoOut(c, out);
  meter(c, out, 1360, 200, "Kit Meter");
  meter(c, ambience, 1360, 400, "Ambience Meter");
  ADspModule* control = add(c, kControl, 20, 120, "RX3 Control");
  // Row 1 of styles.txt, linked: its style and its kits load once at start.
  show(c, control, 0, "Style", styleRow(0));
  show(c, control, 1, "Kit", styleRow(0));
  set(control, 2, 0);
  show(c, control, 3, "Linked Style & Kit", 0.75f);
  for (int s = 0; s < 8; ++s) {
    const std::string in = "In " + std::to_string(s + 1);
    connect(strips[static_cast<size_t>(s)].end, "Out", sum, in);
    connect(strips[static_cast<size_t>(s)].sampler, "Amb", rooms, in);
  }
}

// The style-phrase compound: player, sampler and their mix of "Out" and "Amb".
void buildStylePhrases(CompoundModule& c) {
  ADspModule* player = add(c, kStylePhrasePlayer, 20, 20, "SA Midi ");
  show(c, player, 0, "SA Style", 0);
  show(c, player, 1, "SA Variation", 0, 0, 24);
  set(player, 2, 0);
  show(c, player, 3, "SA Run", 0);
  show(c, player, 4, "SA Fill", 0);
  ADspModule* sampler = add(c, kStylePhraseSampler, 120, 20, "REX Sampler");
  show(c, sampler, 0, "SA Phrases", 0);
  show(c, sampler, 1, "SA Pitch", 0, -12, 12);
  for (size_t i = 2; i < 5; ++i) set(sampler, i, 0);
  show(c, sampler, 5, "SA Level", 0.5f);
  show(c, sampler, 6, "SA Ambience", 0.5f);
  ADspModule* mix = add(c, kStereoMixer, 220, 20, "SA Mix");
  exposeStereoOut(c, mix);
  connect(sampler, "Out", mix, "In 1");
  connect(sampler, "Amb", mix, "In 2");
}

// The percussion-phrase compound: eight players, eight samplers and their sum.
void buildPercussionPhrases(CompoundModule& c) {
  for (int i = 1; i <= 8; ++i) {
    ADspModule* player = add(c, kPercussionPlayer, 20, 20 + 50 * (i - 1), "PA Midi ");
    const std::string pa = "PA " + std::to_string(i);
    show(c, player, 0, pa + " Style", 0);
    set(player, 1, 0);
    show(c, player, 2, pa + " Run", 0);
    set(player, 3, 0);
    set(player, 4, static_cast<float>(i));  // the slot
  }
  std::vector<ADspModule*> samplers;
  for (int i = 1; i <= 8; ++i) {
    ADspModule* sampler = add(c, kPercussionSampler, 120, 20 + 50 * (i - 1), "PA Sampler");
    const std::string pa = "PA " + std::to_string(i);
    show(c, sampler, 0, pa + " Inst", 0);
    set(sampler, 1, 0);
    set(sampler, 2, 0);
    set(sampler, 3, static_cast<float>(i));
    show(c, sampler, 4, pa + " Level", 0.5f);
    set(sampler, 5, 0.5f);
    set(sampler, 6, 0);
    set(sampler, 7, static_cast<float>(i - 1));
    show(c, sampler, 8, pa + " Mute", 0);
    show(c, sampler, 9, pa + " Pan", 0, -1, 1);
    samplers.push_back(sampler);
  }
  ADspModule* sum = add(c, kSlotMixer, 220, 200, "PA Sum");
  exposeStereoOut(c, sum);
  for (int i = 0; i < 8; ++i) connect(samplers[static_cast<size_t>(i)], "Out", sum, "In " + std::to_string(i + 1));
}

struct Program {
  const char* name;
  std::vector<std::pair<std::string, float>> values;
};

std::vector<std::pair<std::string, float>> kits(float value) {
  std::vector<std::pair<std::string, float>> v;
  for (const char* slot : kSlots) v.emplace_back(std::string(slot) + " Kit", value);
  return v;
}

Program program(const char* name, float kit, std::vector<std::pair<std::string, float>> more) {
  Program p{name, kits(kit)};
  p.values.insert(p.values.end(), more.begin(), more.end());
  return p;
}

// A Classic style with its own row's kits.
Program classic(const char* name, int row, float kit = kStudio) {
  return program(name, kit, {{"Style", styleRow(row)}, {"Kit", styleRow(row)}});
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
  for (int s = 3; s < 8; ++s) both.values[static_cast<size_t>(s)].second = kVintage;
  list.push_back(both);
  list.push_back(program("SA Straight", kStudio,
                         {{"SA Style", entry(1, 3)}, {"SA Phrases", entry(1, 3)}, {"SA Run", 1}, {"Style Run", 0}}));
  list.push_back(program("SA Triplet", kStudio,
                         {{"SA Style", entry(2, 3)}, {"SA Phrases", entry(2, 3)}, {"SA Run", 1}, {"Style Run", 0}}));
  // Classic styles with a percussion phrase: the PA rows of shaker, congas, tambourine.
  const std::pair<int, int> mixes[] = {{0, 1}, {4, 4}, {5, 2}};
  const char* mixNames[] = {"Rock & Shaker", "Bossa & Congas", "Disco & Tambourine"};
  for (int m = 0; m < 3; ++m) {
    Program p = classic(mixNames[m], mixes[m].first);
    const float pa = entry(mixes[m].second, 7);
    p.values.insert(p.values.end(), {{"PA 1 Style", pa}, {"PA 1 Inst", pa}, {"PA 1 Run", 1}});
    list.push_back(p);
  }
  list.push_back(program("Multi-out 8", kStudio, {{"Num Outs", entry(7, 24)}}));
  list.push_back(program("Multi-out 12", kStudio, {{"Num Outs", entry(11, 24)}}));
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
  CompoundModule* kitsCompound = nested(root, 20, 20, "RX_algo", buildKits);
  CompoundModule* phrases = nested(root, 20, 120, "SAAlgo", buildStylePhrases);
  CompoundModule* percussion = nested(root, 20, 220, "ThePAAlgo", buildPercussionPhrases);
  ADspModule* sum = add(root, kDrumSum, 260, 200, "Drum Sum");
  ADspModule* master = add(root, kMasterVolume, 340, 200, "Master");
  show(root, master, 0, "Master Volume", -4, -96, 6)->learnMidiController(7);
  ADspModule* outputs = add(root, kOutputRouter, 420, 200, "Outputs");
  set(outputs, 0, 0);
  show(root, outputs, 1, "Num Outs", 0);
  connect(kitsCompound, "Out", sum, "In 1");
  connect(phrases, "Out", sum, "In 2");
  connect(percussion, "Out", sum, "In 3");
  connect(sum, "Out", master, "In");
  connect(master, "Out", outputs, "In 1");
  root.setEditorWidth(640);
  root.setEditorHeight(400);
  if (!paramsTest) {
    root.setDescription(
        "Rhyvex 3 default content 1.0: the kit compound (the Classic style player, eight kit "
        "samplers on\nthe kits of styles.txt through RX3 Control, each through equaliser, "
        "compressor (kick, snare,\ntoms) and pan, their sum, a reverb send and the ambience sum), the style-phrase "
        "and percussion-phrase\ncompounds, a sum, the master volume and the output router, and "
        "twenty programs.");
    addPrograms(root);
    return;
  }
  // The default's "Style" and "Kit" stay inside: the extra controls take those names.
  for (ADspParam* p : kitsCompound->getParamList())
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
