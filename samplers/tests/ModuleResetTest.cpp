// Every module kind of the factory after a reset of its graph: with its parameters away
// from their defaults, driven with varied audio and MIDI, then reset, it must give from
// its first frame what a new module with the same parameters gives for the same input.
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/MidiReceiver.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/presets/StringParam.h"
#include "modules/ModuleRegistry.h"
#include "modules/tests/ModuleTestKit.h"
#include "samplers/PhraseSampler.h"
#include "samplers/SamplerRegistry.h"
#include "samplers/SamplerRx3.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace module_reset_test {

constexpr int kFrames = 128;

// Kinds whose output after a reset cannot equal a new module's, and why.
const std::map<int, const char*> kExempt = {
    // Its noise comes from the C runtime's sequence that every module of the thread draws
    // from, never seeded: neither a reset nor a new module starts it again. (Its noise
    // shapers' memory is cleared by the reset.)
    {13, "DitherModule"},
    // Holds what it recorded, as a sampler holds its samples: a switch off and on keeps the
    // recording and starts the position over, and the module writes its own "Play" and
    // "Position" parameters as it plays, so a played module's parameters are no longer a
    // new one's.
    {184, "Recorder"},
};

// Kinds without an audio output; every other kind must sound in the test, so that its
// reset is compared on sound.
const std::map<int, const char*> kNoAudioOutput = {
    {97, "VuMeter"},
    {144, "Chaos"},
    {163, "MidiFilePlayer (Classic)"},
    {176, "MidiFilePlayer (SA)"},
    {183, "MidiFilePlayer (PA)"},
    {181, "Rx3ClassicControl"},
    {185, "Transport"},
    {190, "LCDHostInfo"},
    {191, "Rx3Global"},
    {192, "Rx3UserSamples"},
    {CompoundModule::kTypeId, "CompoundModule (empty)"},
};

// What the samplers play: a kit or a style of the fixtures, chosen by the parameter named,
// and values that lead the test's notes to phrases the fixtures hold.
// The note, when given, is played every second block besides the test's spread of notes, so
// that the sampler sounds when it is reset and its phrases overlap.
struct Sound {
  const char* choice;
  const char* entry;
  std::vector<std::pair<const char*, float>> values;
  int note;
};
const std::map<int, Sound> kSounds = {
    {SamplerRx3::kTypeId, {"Inst", "Funk", {}, 0}},  // a kit of slot 1 ("ID" 1)
    // "Bank": the routing channel; on 0 the notes ask for loop phrases.
    {SamplerSa::kTypeId, {"Style", "Motown  Groove", {{"Bank", 0.0f}, {"Variation", 0.0f}, {"FillVar", 0.0f}}, 0}},
    // Of the notes, only 36 plays a phrase of this style; "Variation" 0 plays nothing.
    {SamplerPa::kTypeId, {"Inst", "Shaker T", {{"Bank", 0.0f}, {"Variation", 1.0f}}, 36}},
};
// Switches of the samplers that silence them, drop their samples or play on their own
// (the audition plays the kit once when set); they stay off.
const char* const kSamplerSwitchesOff[] = {"Mute", "Audition", "Clear Samples", "Clear Samples RAM", "Reload Samples"};
constexpr int kSamplePlayerIds[] = {63, 64};

// The sample players' sound: half a second of noise, left and right apart.
const std::string& playerSample() {
  static const std::string path = [] {
    std::vector<float> left(22050), right(22050);
    uint32_t state = 7;
    for (size_t i = 0; i < left.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      left[i] = static_cast<float>(static_cast<int32_t>(state)) / 4294967296.0f;
      right[i] = 0.5f * left[i] + 0.1f;
    }
    const std::string file = stk::scratch("module_reset") + "/noise.wav";
    stk::writeWav(file, left, right);
    return file;
  }();
  return path;
}

// Outputs for every mono and stereo input of the module under test.
class Source : public ADspModule {
 public:
  Source(CompoundModule* owner, const ADspModule& target) : ADspModule(1, "source", 44100, owner, false) {
    for (size_t i = 0; i < target.getMonoInputs().size(); ++i) {
      mono.push_back(new OutputPinM(this, "Out " + std::to_string(i), false));
      addOutputPinM(mono.back());
    }
    for (size_t i = 0; i < target.getStereoInputs().size(); ++i) {
      stereo.push_back(new OutputPinS(this, "OutS " + std::to_string(i), false));
      addOutputPinS(stereo.back());
    }
  }
  std::vector<OutputPinM*> mono;
  std::vector<OutputPinS*> stereo;
};

// Deterministic input: per pin and block, noise, a tone and bursts, left and right apart.
struct Signal {
  uint32_t state;
  explicit Signal(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
  float noise() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(state)) / 2147483648.0f;
  }
  void fill(float* out, int block, int pin, int side) {
    const bool burst = (block + pin) % 5 == 1;
    for (int i = 0; i < kFrames; ++i) {
      const double t = (block * kFrames + i) / 44100.0;
      const float tone = static_cast<float>(0.4 * std::sin(2.0 * mtk::kPi * (110.0 + 37.0 * pin + 50.0 * side) * t));
      out[i] = tone + 0.3f * noise() + (burst && i < 40 ? 0.9f : 0.0f);
    }
  }
};

// A value of the parameter away from its default, inside its bounds: the next whole
// number or entry, a shorter time (so that delays sound within the test), else a third of
// the way across the range.
float awayFromDefault(const ADspParam& param) {
  const float lo = std::min(param.getMin(), param.getMax());
  const float hi = std::max(param.getMin(), param.getMax());
  const float d = param.getDefaultValue();
  std::vector<float> tries;
  if (const auto* e = dynamic_cast<const EnumParam*>(&param)) {
    if (e->getEntryCount() > 1)
      tries.push_back(e->normalisedValueOf((e->indexOf(d) + 1) % e->getEntryCount()));
  } else if (dynamic_cast<const IntegerParam*>(&param)) {
    tries.insert(tries.end(), {d + 1.0f, d - 1.0f});
  } else if (dynamic_cast<const TimeParam*>(&param) && d > 0.0f) {
    tries.push_back(0.6f * d);
  }
  for (float f : {0.37f, 0.71f, 0.13f, 0.93f}) tries.push_back(lo + f * (hi - lo));
  for (float v : tries)
    if (v >= lo && v <= hi && v != d) return v;
  return d;
}

// One module of a kind in a root graph of its own, fed by a source and captured output
// by output; blocks run as the root's process runs them.
struct Rig {
  explicit Rig(int typeId) : root(CompoundModule::kTypeId, "", 44100, nullptr) {
    module = root.addModuleOfType(typeId);
    if (!module) return;
    source = std::make_unique<Source>(&root, *module);
    for (size_t i = 0; i < source->mono.size(); ++i) source->mono[i]->connect(module->getMonoInputs()[i]);
    for (size_t i = 0; i < source->stereo.size(); ++i) source->stereo[i]->connect(module->getStereoInputs()[i]);
    for (OutputPinM* out : module->getMonoOutputs()) {
      captures.push_back(std::make_unique<mtk::Capture>(&root, 0, false));
      out->connect(captures.back()->in);
    }
    for (OutputPinS* out : module->getStereoOutputs()) {
      captures.push_back(std::make_unique<mtk::Capture>(&root, 0, false));
      out->connect(captures.back()->inS);
    }
    for (ADspParam* param : module->getParamList()) {
      if (dynamic_cast<StringParam*>(param) || dynamic_cast<FilenameParam*>(param) ||
          dynamic_cast<ControlParam*>(param))
        continue;
      param->setValue(awayFromDefault(*param), 1);
    }
    const auto sound = kSounds.find(typeId);
    if (sound != kSounds.end()) {
      for (const char* name : kSamplerSwitchesOff)
        if (auto* e = dynamic_cast<EnumParam*>(module->findParam(name))) e->setSelectedIndex(0);
      for (const auto& [name, value] : sound->second.values) module->findParam(name)->setValue(value, 1);
      root.onTimer();  // the kit and style lists fill
      auto* choice = dynamic_cast<EnumParam*>(module->findParam(sound->second.choice));
      if (choice) choice->selectText(sound->second.entry);
    }
    for (int id : kSamplePlayerIds) {
      if (typeId != id) continue;
      static_cast<FilenameParam*>(module->findParam("Load File"))->setFileName(playerSample());
      // Only the input's bursts trigger (the tone and noise alone stay under it): between
      // them the sample plays on from where it was.
      module->findParam("TrigLvl")->setValue(1.0f, 1);
    }
    root.onEffectLoaded();
    root.onTimer();  // what the parameters name loads (kits and styles from the fixtures)
    // As the plug-in switches on.
    root.setSampleRate(44100);
    root.reset();
  }

  // Notes, bends and controllers on the channels the receiver listens on.
  void sendMidi(int block) {
    auto* receiver = dynamic_cast<MidiReceiver*>(module);
    if (!receiver) return;
    for (int channel = 0; channel < 16; ++channel) {
      if (!receiver->listensOnChannel(static_cast<int8_t>(channel))) continue;
      const int frame = (block * 37 + channel * 11) % kFrames;
      const int note = 36 + (block * 7 + channel) % 61;
      root.dispatchMidiEvent(0x90 | channel, note, 40 + (block * 13) % 87, frame, channel);
      if (block % 3 == 2) root.dispatchMidiEvent(0x80 | channel, 36 + ((block - 2) * 7 + channel) % 61, 0, frame, channel);
      if (block % 4 == 1) root.dispatchMidiEvent(0xE0 | channel, 0, (block * 29) % 128, frame, channel);
      // A spread of controllers, the sustain pedal among them.
      const auto sound = kSounds.find(module->getTypeId());
      if (sound != kSounds.end() && sound->second.note > 0 && block % 2 == 1)
        root.dispatchMidiEvent(0x90 | channel, sound->second.note, 100, frame, channel);
      static const int kControllers[] = {1, 7, 11, 47, 64, 74, 91};
      if (block % 2 == 1)
        root.dispatchMidiEvent(0xB0 | channel, kControllers[(block / 2) % 7], (block * 17) % 128, frame, channel);
    }
  }

  // Runs blocks [from, to) of the input and MIDI; keeps what the outputs send.
  void run(int from, int to) {
    EngineRoot& engine = *root.getEngineRoot();
    std::vector<float> left(kFrames), right(kFrames);
    for (int b = from; b < to; ++b) {
      sendMidi(b);
      engine.getParamClock().tick(kFrames);
      root.processBlock(kFrames);
      for (size_t i = 0; i < source->mono.size(); ++i) {
        Signal(static_cast<uint32_t>(b * 131 + i)).fill(left.data(), b, static_cast<int>(i), 0);
        source->mono[i]->send(left.data(), kFrames, 0, false);
      }
      for (size_t i = 0; i < source->stereo.size(); ++i) {
        const int pin = static_cast<int>(source->mono.size() + i);
        Signal signal(static_cast<uint32_t>(b * 131 + pin));
        signal.fill(left.data(), b, pin, 0);
        signal.fill(right.data(), b, pin, 1);
        source->stereo[i]->send(left.data(), right.data(), kFrames, 0, false);
      }
      engine.getGlobalClock().advance(kFrames);
      engine.getHostTimeInfo().advance();
    }
  }

  void clearCaptures() {
    for (auto& c : captures) c->blocks.clear();
  }

  CompoundModule root;
  ADspModule* module = nullptr;
  std::unique_ptr<Source> source;
  std::vector<std::unique_ptr<mtk::Capture>> captures;
};

// The first frame of output at which two captures differ (bit for bit), or -1.
long firstDifference(const mtk::Capture& a, const mtk::Capture& b, std::string& side) {
  for (int s = 0; s < 2; ++s) {
    const std::vector<float> x = s == 0 ? a.left() : a.right();
    const std::vector<float> y = s == 0 ? b.left() : b.right();
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
      if (std::memcmp(&x[i], &y[i], sizeof(float)) != 0) {
        side = std::string(s == 0 ? "left" : "right") + " (" + std::to_string(x[i]) + " where a new module gives " +
               std::to_string(y[i]) + ")";
        return static_cast<long>(i);
      }
    }
    if (x.size() != y.size()) {
      side = s == 0 ? "left (length)" : "right (length)";
      return static_cast<long>(n);
    }
  }
  return -1;
}

TEST(ModuleReset, EveryKindPlaysAfterAResetAsANewModuleWithTheSameParameters) {
  registerAllModules();
  registerSamplerModules();
  DspModuleFactory& factory = DspModuleFactory::instance();
  std::ostringstream failures;
  int tested = 0;
  // Resets at several places of the parameter clock's eight-block cycle.
  for (int before : {5, 13, 22}) {
    for (const DspModuleFactory::TypeInfo& info : DspModuleFactory::typeTable()) {
      if (!factory.hasCreator(info.typeId) || kExempt.count(info.typeId)) continue;
      constexpr int kAfter = 64;
      Rig played(info.typeId);
      ASSERT_NE(played.module, nullptr) << info.typeId;
      played.run(0, before);
      played.root.reset();
      played.clearCaptures();
      played.run(before, before + kAfter);

      Rig fresh(info.typeId);
      fresh.run(before, before + kAfter);
      ++tested;
      float peak = 0.0f;
      for (const auto& c : fresh.captures)
        for (const std::vector<float>& side : {c->left(), c->right()})
          for (float x : side) peak = std::max(peak, std::fabs(x));
      const bool listedSilent = kNoAudioOutput.count(info.typeId) != 0;
      if (listedSilent != fresh.captures.empty())
        failures << "\n  " << info.typeId << ' ' << info.className
                 << (listedSilent ? ": listed without audio output, has one" : ": has an audio output, listed without");
      else if (!listedSilent && peak == 0.0f)
        failures << "\n  " << info.typeId << ' ' << info.className << " (\"" << info.displayName
                 << "\"): a new module is silent throughout, so its reset is not compared on sound";

      for (size_t c = 0; c < played.captures.size(); ++c) {
        std::string side;
        const long at = firstDifference(*played.captures[c], *fresh.captures[c], side);
        if (at < 0) continue;
        failures << "\n  " << info.typeId << ' ' << info.className << " (\"" << info.displayName
                 << "\"), reset after " << before << " blocks: output " << c << ' ' << side
                 << " differs from a new module's at frame " << at;
        break;
      }
    }
  }
  EXPECT_GT(tested, 150);
  EXPECT_TRUE(failures.str().empty()) << "Kinds that keep state or lose their parameters in a reset:"
                                      << failures.str();
}

}  // namespace module_reset_test
