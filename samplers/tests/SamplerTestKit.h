// Helpers of the sampler tests: float WAV files written into a scratch folder, and a
// root compound whose content folder holds the kit fixtures.
#pragma once

#include "engine/Platform.h"
#include "engine/content/ContentFolder.h"
#include "engine/content/DiskImage.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/presets/StringParam.h"
#include "modules/tests/ModuleTestKit.h"
#include "samplers/PlayingNote.h"
#include "samplers/Rx3UserSamples.h"
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"
#include "samplers/SamplerRx3.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace stk {

// A folder of its own under the working folder, emptied first.
inline std::string scratch(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path("sampler_scratch") / name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path.generic_string();
}

// A 32-bit float WAV (the reader takes its values as they are); rate in Hz.
inline void writeWav(const std::string& path, const std::vector<float>& left,
                     const std::vector<float>& right, int rate = 44100) {
  const bool stereo = !right.empty();
  const uint16_t channels = stereo ? 2 : 1;
  const uint32_t frames = static_cast<uint32_t>(left.size());
  const uint32_t dataBytes = frames * channels * 4;
  std::vector<unsigned char> b;
  auto put = [&b](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  auto id = [&b](const char* s) { b.insert(b.end(), s, s + 4); };
  id("RIFF");
  put(36 + dataBytes, 4);
  id("WAVE");
  id("fmt ");
  put(16, 4);
  put(3, 2);
  put(channels, 2);
  put(static_cast<uint32_t>(rate), 4);
  put(static_cast<uint32_t>(rate) * channels * 4, 4);
  put(channels * 4u, 2);
  put(32, 2);
  id("data");
  put(dataBytes, 4);
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      uint32_t bits;
      const float v = c == 0 ? left[i] : right[i];
      std::memcpy(&bits, &v, 4);
      put(bits, 4);
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A signal whose every frame differs, left and right different: frame i of channel c.
inline float ramp(int i, int c) { return (c == 0 ? 1.0f : -0.5f) * static_cast<float>((i * 37) % 1000) / 1000.0f; }

inline std::vector<float> rampChannel(int frames, int c) {
  std::vector<float> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) v[static_cast<size_t>(i)] = ramp(i, c);
  return v;
}

// A constant stereo WAV of `frames` frames: a quick way to make distinct sounds.
inline std::string constantWav(const std::string& folder, const std::string& name, float left,
                               float right, int frames = 4410, int rate = 44100) {
  const std::string path = folder + "/" + name;
  writeWav(path, std::vector<float>(static_cast<size_t>(frames), left),
           std::vector<float>(static_cast<size_t>(frames), right), rate);
  return path;
}

// Points the process-wide content store at the fixture kits (kit_content/kits.bin under
// the C:/RX3/ root). Must run before anything opens the store; call it from a global
// test environment.
inline void useKitContent() {
  platform::writeRegistryString(kRhyvexRegistryKey, "InstallDir", "kit_content");
  DiskImageStore::setVirtualRoot("C:/RX3/");
}

// The first count loop phrases of the content's SA styles that have an ambience file: the
// dry and the ambience file of each in turn, as the content store names them.
inline std::vector<std::string> loopPhrasesWithAmbience(std::size_t count) {
  std::string error;
  const std::vector<std::string> all = DiskImageStore::instance(error).listEntries("C:/RX3/SA/", ".flac");
  std::vector<std::string> files;
  for (const std::string& name : all) {
    const std::size_t at = name.find("_loop_dry_");
    if (at == std::string::npos) continue;
    const std::string wet = std::string(name).replace(at, 10, "_loop_wet_");
    if (std::find(all.begin(), all.end(), wet) == all.end()) continue;
    files.push_back("C:/RX3/" + name);
    files.push_back("C:/RX3/" + wet);
    if (files.size() >= 2 * count) break;
  }
  return files;
}

// A root compound with one kit sampler (and a user-samples module when asked), its
// outputs captured.
struct KitRig {
  explicit KitRig(int slot, bool withUserSamples = false) {
    if (withUserSamples) {
      user = new Rx3UserSamples(Rx3UserSamples::kTypeId, "User", 44100, &root);
      root.addModule(user);
    }
    sampler = new SamplerRx3(SamplerRx3::kTypeId, "Sampler", 44100, &root);
    root.addModule(sampler);
    sampler->getOut()->connect(out.inS);
    sampler->getAmb()->connect(amb.inS);
    param("ID")->setValue(static_cast<float>(slot), 1);
    idle();
  }

  ADspParam* param(const std::string& name) const { return sampler->findParam(name); }
  EnumParam* enumParam(const std::string& name) const {
    return dynamic_cast<EnumParam*>(sampler->findParam(name));
  }
  void setEnum(const std::string& name, int index) { enumParam(name)->setSelectedIndex(index); }
  void idle() { root.onTimer(); }
  void tick() { sampler->tick(128); }
  void block(int frames = 128) { sampler->processBlock(frames); }
  // Selects a kit by its shown name and lets the idle call load it, then one clock tick.
  void load(const std::string& kit) {
    sampler->getInst()->selectText(kit);
    idle();
    tick();
  }
  // A note through the root's dispatch (routing channel 0); true when a receiver took it.
  bool note(int status, int note, int velocity, int offset = 0) {
    return !root.dispatchMidiEvent(status, note, velocity, offset, 0).empty();
  }
  int voiceCount() const { return sampler->getVoices().size(); }
  PlayingNote* voice(int i) const { return sampler->getVoices()[i]; }

  mtk::Capture out;
  mtk::Capture amb;
  CompoundModule root{CompoundModule::kTypeId, "root", 44100, nullptr};
  SamplerRx3* sampler = nullptr;
  Rx3UserSamples* user = nullptr;
};

}  // namespace stk
