// The instrument's state through the real library in the test host: banks that hold every
// program as selecting it applies it, bank reads that leave nothing of earlier chunks,
// damaged chunks refused whole, a program chunk's run state and names as they were set.
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace program_state_dll_test {

using Bytes = std::vector<unsigned char>;
using Audio = std::vector<std::vector<float>>;
constexpr int kRate = 44100;
constexpr int kBlock = 512;

// One plug-in instance on a content folder, switched on at 44100 Hz in blocks of 512, with
// its kits loaded.
class Instance : public KzoInstanceRig {
 public:
  explicit Instance(const std::string& content) : KzoInstanceRig(kRate, kBlock, 4 * kBlock) {
    EXPECT_TRUE(storeInstallDir(windowsPath(content)));
    start(RX_RHYVEX_DLL);
  }

  // Blocks and ticks of this instance's timer: program changes and the loads they ask for run
  // at the timer, and what a tick applies may ask for more at the one after.
  void settle() { EXPECT_TRUE(settleRounds()); }
  void selectProgram(int program) {
    host_.dispatch(kzo::op::SetProgram, 0, program);
    settle();
  }

  // Two seconds of drums on both kits (MIDI channels 1 and 2) after a reset of the
  // engine's state; whole blocks, so the engine's 128-frame blocks keep their phase.
  Audio render() {
    host_.dispatch(kzo::op::Switch, 0, 0);
    host_.dispatch(kzo::op::Switch, 0, 1);
    const unsigned char notes[] = {36, 38, 42, 46, 49, 51};
    int frame = 0;
    for (unsigned char note : notes) {
      for (int channel : {0, 1}) host_.queueMidi(frame, static_cast<unsigned char>(0x90 | channel), note, 110);
      frame += 6000;
    }
    return capture(2 * kRate / kBlock * kBlock);
  }
  // Two seconds of notes on one MIDI channel (counted from 0) after a reset of the
  // engine's state: drums on the kit channels, the phrase pads' run notes on channel 3.
  Audio renderChannel(int channel) {
    host_.dispatch(kzo::op::Switch, 0, 0);
    host_.dispatch(kzo::op::Switch, 0, 1);
    const std::vector<unsigned char> drums = {36, 38, 42, 46, 49, 51}, pads = {72, 74, 76};
    int frame = 0;
    for (unsigned char note : channel == 2 ? pads : drums) {
      host_.queueMidi(frame, static_cast<unsigned char>(0x90 | channel), note, 110);
      host_.queueMidi(frame + 5000, static_cast<unsigned char>(0x80 | channel), note, 0);
      frame += 6000;
    }
    return capture(2 * kRate / kBlock * kBlock);
  }
  void setParameter(const std::string& name, float value) {
    const int index = find(name);
    if (index >= 0) host_.setParameter(index, value);
  }
};

// The host indices whose values differ, with both values, for a failure message.
std::string differentValues(const std::vector<float>& a, const std::vector<float>& b, Instance& names) {
  std::ostringstream out;
  if (a.size() != b.size()) out << "counts " << a.size() << " and " << b.size() << "; ";
  int shown = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()) && shown < 12; ++i) {
    if (a[i] == b[i]) continue;
    char title[kzo::kParamTextSize] = {};
    names.host().dispatch(kzo::op::GetParamTitle, static_cast<int32_t>(i), 0, title);
    out << "[" << i << " " << title << "] " << a[i] << " / " << b[i] << "; ";
    ++shown;
  }
  return out.str();
}

// Where block `index` of a bank starts (blocks end in their NUL).
size_t blockStart(const Bytes& bank, int index) {
  size_t at = 0;
  for (int b = 0; b < index && at < bank.size(); ++b)
    at = static_cast<size_t>(std::find(bank.begin() + static_cast<long>(at), bank.end(), '\0') - bank.begin()) + 1;
  return at;
}

// Where the line holding the number of string entries of the block at `at` starts: after
// the three name lines, the count and the numeric entries (name, value, one controller
// byte and its line feed).
size_t stringCountLine(const Bytes& bank, size_t at) {
  auto nextLine = [&](size_t from) {
    return static_cast<size_t>(std::find(bank.begin() + static_cast<long>(from), bank.end(), '\n') - bank.begin()) + 1;
  };
  for (int k = 0; k < 3; ++k) at = nextLine(at);
  const int count = std::stoi(std::string(bank.begin() + static_cast<long>(at), bank.begin() + static_cast<long>(nextLine(at))));
  at = nextLine(at);
  for (int e = 0; e < count; ++e) at = nextLine(nextLine(at)) + 2;
  return at;
}

// A bank saved right at open, and one saved after two programs were chosen and changed (the
// last of them current): a new instance given either plays every program as a new
// instance does when that program is chosen, and the saved values of the changed ones.
TEST(ProgramStateDll, EveryProgramOfABankIsThatProgramInANewInstanceChosenBeforeTheSaveOrNot) {
  Bytes atOpen, afterChanges;
  float changed = 0.0f;
  {
    Instance saver(RX_CONTENT_DIR);
    ASSERT_TRUE(saver.loaded());
    saver.settle();
    atOpen = saver.chunk(false);
    const int decay = saver.find("Kick Decay");
    ASSERT_GE(decay, 0);
    saver.selectProgram(3);
    saver.host().setParameter(decay, 0.125f);
    saver.selectProgram(8);
    saver.host().setParameter(decay, 0.875f);
    changed = saver.host().getParameter(decay);
    afterChanges = saver.chunk(false);
  }

  Instance fresh(RX_CONTENT_DIR);
  ASSERT_TRUE(fresh.loaded());
  std::vector<std::string> names;
  std::vector<std::vector<float>> dumps;
  std::vector<Audio> sounds;
  for (int p = 0; p < 20; ++p) {
    fresh.selectProgram(p);
    names.push_back(fresh.programName(p));
    dumps.push_back(fresh.dump());
    sounds.push_back(fresh.render());
    ASSERT_GT(peak(sounds.back()), 0.01f) << names.back();
  }
  const int decay = fresh.find("Kick Decay");

  for (const Bytes* bank : {&atOpen, &afterChanges}) {
    const bool wasChanged = bank == &afterChanges;
    SCOPED_TRACE(wasChanged ? "saved after changes" : "saved at open");
    Instance loaded(RX_CONTENT_DIR);
    ASSERT_TRUE(loaded.loaded());
    ASSERT_EQ(loaded.restore(false, *bank), 1);
    loaded.settle();
    for (int p = 0; p < 20; ++p) {
      SCOPED_TRACE("program " + std::to_string(p) + " " + names[static_cast<size_t>(p)]);
      loaded.selectProgram(p);
      EXPECT_EQ(loaded.programName(p), names[static_cast<size_t>(p)]);
      const std::vector<float>& expected = dumps[static_cast<size_t>(p)];
      if (wasChanged && (p == 3 || p == 8)) {
        // The saved decay; given the new instance's value back, the rest is the program.
        EXPECT_FLOAT_EQ(loaded.host().getParameter(decay), p == 3 ? 0.125f : changed);
        loaded.host().setParameter(decay, expected[static_cast<size_t>(decay)]);
      }
      const std::vector<float> values = loaded.dump();
      EXPECT_EQ(values, expected) << differentValues(values, expected, loaded);
      // Every instance renders the same programs in the same order: the kits' round robins
      // and the tails of the notes before are then alike.
      EXPECT_EQ(difference(loaded.render(), sounds[static_cast<size_t>(p)]), 0.0f) << "another sound";
    }
  }
}

// Bank A is bank B with one more string entry in a program; B read after A reads back as B.
TEST(ProgramStateDll, ABankReadAfterAnotherReadsBackByteForByte) {
  Instance plugin(RX_CONTENT_DIR);
  ASSERT_TRUE(plugin.loaded());
  // B as it reads back: program 0 applied (its compounds' preset selections recorded).
  ASSERT_EQ(plugin.restore(false, plugin.chunk(false)), 1);
  plugin.settle();
  const Bytes b = plugin.chunk(false);
  Bytes a = b;
  const size_t count = stringCountLine(a, blockStart(a, 3));
  const size_t end = static_cast<size_t>(std::find(a.begin() + static_cast<long>(count), a.end(), '\n') - a.begin());
  const int strings = std::stoi(std::string(a.begin() + static_cast<long>(count), a.begin() + static_cast<long>(end)));
  const std::string more = std::to_string(strings + 1) + "\nLeft Over\nfrom bank A\n";
  a.erase(a.begin() + static_cast<long>(count), a.begin() + static_cast<long>(end) + 1);
  a.insert(a.begin() + static_cast<long>(count), more.begin(), more.end());

  ASSERT_EQ(plugin.restore(false, a), 1);
  plugin.settle();
  ASSERT_NE(text(plugin.chunk(false)).find("Left Over\nfrom bank A\n"), std::string::npos);
  ASSERT_EQ(plugin.restore(false, b), 1);
  plugin.settle();
  EXPECT_EQ(firstDifference(plugin.chunk(false), b), "same");
}

// Damaged chunks, each refused with nothing changed (the chunks read back, the values and
// the sound); then the valid bank gives the bytes and the sound it gives a new instance.
TEST(ProgramStateDll, DamagedChunksAreRefusedWholeAndTheValidBankThenReadsAsInANewInstance) {
  Bytes valid;
  {
    Instance saver(RX_CONTENT_DIR);
    ASSERT_TRUE(saver.loaded());
    saver.selectProgram(2);
    saver.host().setParameter(saver.find("Kick Decay"), 0.75f);
    saver.host().setParameter(saver.find("Toms Mute"), 1.0f);
    saver.selectProgram(0);
    valid = saver.chunk(false);
  }
  // Two instances render alike (the kits' round robins move with every note): the one
  // given the damaged chunks, and one that is given nothing.
  Instance plugin(RX_CONTENT_DIR), control(RX_CONTENT_DIR);
  ASSERT_TRUE(plugin.loaded());
  ASSERT_TRUE(control.loaded());
  plugin.settle();
  control.settle();
  const Bytes program = plugin.chunk(true);

  std::mt19937 random(84);
  auto randomBytes = [&](size_t size) {
    Bytes data(size);
    for (auto& byte : data) byte = static_cast<unsigned char>(random() & 0xFF);
    return data;
  };
  auto randomText = [&](size_t size) {
    const char* words[] = {"Kick", "Decay", "0.5", "12", "\n", "VersionTrace:", "Memory", " ", "\n", "-3"};
    std::string s;
    while (s.size() < size) s += words[random() % 10];
    return Bytes(s.begin(), s.end());
  };
  Bytes flipped = valid;
  // The first value of program 8's first entry, its first character flipped.
  size_t at = blockStart(flipped, 8);
  for (int line = 0; line < 5; ++line) at = static_cast<size_t>(std::find(flipped.begin() + static_cast<long>(at), flipped.end(), '\n') - flipped.begin()) + 1;
  flipped[at] ^= 0x40;
  Bytes lyingProgram = program;
  {
    std::string s = text(program);
    size_t count = 0;
    for (int k = 0; k < 3; ++k) count = s.find('\n', count) + 1;
    s.replace(count, s.find('\n', count) - count, "1000000");
    lyingProgram.assign(s.begin(), s.end());
  }
  const struct Case {
    const char* what;
    bool programOnly;
    Bytes data;
  } cases[] = {
      {"bank cut in its first block", false, Bytes(valid.begin(), valid.begin() + static_cast<long>(valid.size() / 40))},
      {"bank cut inside its sixth block", false,
       Bytes(valid.begin(), valid.begin() + static_cast<long>(blockStart(valid, 5) + 40))},
      {"bank cut in its last line", false, Bytes(valid.begin(), valid.end() - 2)},
      {"random bytes as a bank", false, randomBytes(valid.size())},
      {"one flipped byte in a program block", false, flipped},
      {"random text as a bank", false, randomText(40000)},
      {"program cut in half", true, Bytes(program.begin(), program.begin() + static_cast<long>(program.size() / 2))},
      {"program whose count lies", true, lyingProgram},
      {"random text as a program", true, randomText(9000)},
  };

  const Bytes bankBefore = plugin.chunk(false), programBefore = plugin.chunk(true);
  const std::vector<float> valuesBefore = plugin.dump();
  ASSERT_GT(peak(plugin.render()), 0.01f);
  control.render();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LE(plugin.restore(c.programOnly, c.data), 0);
    plugin.settle();
    EXPECT_EQ(firstDifference(plugin.chunk(false), bankBefore), "same");
    EXPECT_EQ(firstDifference(plugin.chunk(true), programBefore), "same");
    const std::vector<float> values = plugin.dump();
    EXPECT_EQ(values, valuesBefore) << differentValues(values, valuesBefore, plugin);
  }
  for (Instance* instance : {&plugin, &control}) {
    instance->settle();
    ASSERT_EQ(instance->dump(), valuesBefore);
  }
  EXPECT_EQ(difference(plugin.render(), control.render()), 0.0f) << "another sound after the damaged chunks";

  // The valid bank, and the same bank in a new instance.
  for (Instance* instance : {&plugin, &control}) {
    ASSERT_EQ(instance->restore(false, valid), 1);
    instance->settle();
    EXPECT_EQ(firstDifference(instance->chunk(false), valid), "same");
  }
  Instance other(RX_CONTENT_DIR);
  ASSERT_TRUE(other.loaded());
  ASSERT_EQ(other.restore(false, valid), 1);
  other.settle();
  EXPECT_EQ(firstDifference(other.chunk(false), valid), "same");
  for (int p : {0, 2}) {
    SCOPED_TRACE("program " + std::to_string(p));
    plugin.selectProgram(p);
    control.selectProgram(p);
    other.selectProgram(p);
    const std::vector<float> values = plugin.dump(), expected = other.dump();
    EXPECT_EQ(values, expected) << differentValues(values, expected, plugin);
    EXPECT_EQ(difference(plugin.render(), control.render()), 0.0f) << "another sound";
  }
}

// A host reopening a project sets the program chunk into a new instance before any block:
// the chunk's "Style Run" 0 (the upper player armed) holds, and the chunk reads back.
TEST(ProgramStateDll, AProgramChunkSetIntoANewInstanceKeepsItsRunState) {
  Bytes saved;
  {
    Instance saver(RX_CONTENT_DIR);
    ASSERT_TRUE(saver.loaded());
    saved = saver.chunk(true);
  }
  ASSERT_NE(text(saved).find("\nStyle Run\n0\n"), std::string::npos);
  Instance plugin(RX_CONTENT_DIR);
  ASSERT_TRUE(plugin.loaded());
  ASSERT_EQ(plugin.restore(true, saved), 1);
  plugin.settle();
  EXPECT_EQ(plugin.host().getParameter(plugin.find("Style Run")), 0.0f);
  EXPECT_NE(text(plugin.chunk(true)).find("\nStyle Run\n0\n"), std::string::npos);
}

// Program names as the host sets them: one ending in a carriage return keeps it through a
// bank saved and loaded; one with a line feed is cleaned when set, and a save and load
// change nothing more.
TEST(ProgramStateDll, ProgramNamesComeBackFromABankAsTheyWereSet) {
  const struct {
    int program;
    const char* set;
    const char* shown;
  } cases[] = {{3, "Loud kit\r", "Loud kit\r"}, {5, "Two\nlines", "Two lines"}};
  Bytes bank;
  {
    Instance plugin(RX_PARAMS_CONTENT_DIR);
    ASSERT_TRUE(plugin.loaded());
    for (const auto& c : cases) {
      plugin.host().dispatch(kzo::op::SetProgram, 0, c.program);
      plugin.settle();
      std::string name = c.set;
      plugin.host().dispatch(kzo::op::SetProgramName, 0, 0, name.data());
      EXPECT_EQ(plugin.programName(c.program), c.shown);
    }
    bank = plugin.chunk(false);
  }
  Instance plugin(RX_PARAMS_CONTENT_DIR);
  ASSERT_TRUE(plugin.loaded());
  ASSERT_EQ(plugin.restore(false, bank), 1);
  for (const auto& c : cases) EXPECT_EQ(plugin.programName(c.program), c.shown);
  EXPECT_EQ(firstDifference(plugin.chunk(false), bank), "same");
}

// The MIDI channels (from 0) a host plays the instrument on: both kits, the phrase pads and
// the drum channel.
constexpr int kChannels[] = {0, 1, 2, 9};

// What a host reads and hears of an instance: every value, and a render on each channel.
struct Heard {
  std::vector<float> values;
  std::vector<Audio> sounds;  // by kChannels
};

Heard hear(Instance& plugin) {
  Heard heard{plugin.dump(), {}};
  for (int channel : kChannels) heard.sounds.push_back(plugin.renderChannel(channel));
  return heard;
}

// The host's values of two instances, equal but for the last bits of a value that one took
// from the host and the other from the engine value it gave (normalised back).
void expectSameValues(const std::vector<float>& got, const std::vector<float>& expected, Instance& names) {
  bool same = got.size() == expected.size();
  for (size_t i = 0; same && i < got.size(); ++i) same = std::fabs(got[i] - expected[i]) <= 1e-6f;
  std::vector<float> shown = got;
  for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
    if (std::fabs(got[i] - expected[i]) <= 1e-6f) shown[i] = expected[i];
  EXPECT_TRUE(same) << differentValues(shown, expected, names);
}

// The same values and sounds; each channel's sound must be there to be compared.
void expectSame(const Heard& got, const Heard& expected, Instance& names) {
  expectSameValues(got.values, expected.values, names);
  for (size_t c = 0; c < std::size(kChannels); ++c)
    EXPECT_GT(peak(expected.sounds[c]), 0.01f) << "nothing sounds on MIDI channel " << kChannels[c] + 1;
  for (size_t c = 0; c < std::size(kChannels); ++c)
    EXPECT_EQ(difference(got.sounds[c], expected.sounds[c]), 0.0f)
        << "another sound on MIDI channel " << kChannels[c] + 1 << " (peaks " << peak(got.sounds[c]) << " and "
        << peak(expected.sounds[c]) << ")";
}

// A fresh instance plays the program it says it is on: its bank set into a new instance,
// and program 1 then program 0 chosen in another, read and play the same on every channel.
TEST(ProgramStateDll, AFreshInstanceReadsAndPlaysAsItsBankAndItsProgramZeroDo) {
  Instance fresh(RX_CONTENT_DIR);
  ASSERT_TRUE(fresh.loaded());
  fresh.settle();
  EXPECT_EQ(fresh.host().dispatch(kzo::op::GetProgram), 0);
  const Bytes bank = fresh.chunk(false);
  const Heard first = hear(fresh);
  for (size_t c = 0; c < std::size(kChannels); ++c)
    ASSERT_GT(peak(first.sounds[c]), 0.01f) << "nothing sounds on MIDI channel " << kChannels[c] + 1;

  {
    SCOPED_TRACE("its bank set into a new instance");
    Instance reopened(RX_CONTENT_DIR);
    ASSERT_TRUE(reopened.loaded());
    ASSERT_EQ(reopened.restore(false, bank), 1);
    reopened.settle();
    expectSame(hear(reopened), first, reopened);
  }
  {
    SCOPED_TRACE("program 1, then program 0");
    Instance reselected(RX_CONTENT_DIR);
    ASSERT_TRUE(reselected.loaded());
    reselected.selectProgram(1);
    reselected.selectProgram(0);
    expectSame(hear(reselected), first, reselected);
  }
}

// The bank with its program 0's block holding the root's preset selection, as a bank saved
// after that program was applied holds it, or without it, as a bank saved before.
Bytes withRootSelection(const Bytes& bank, bool held) {
  const std::string entry = "Rhyvex3\nStudio Rock\n";
  std::string s = text(bank);
  const size_t end = s.find('\0');
  const size_t trace = s.rfind("VersionTrace:", end);
  const size_t at = s.rfind(entry, trace);
  const bool holds = at != std::string::npos && at + entry.size() == trace;
  if (holds == held || trace == std::string::npos) return bank;
  if (held)
    s.insert(trace, entry);
  else
    s.erase(at, entry.size());
  const size_t count = stringCountLine(bank, 0);
  const size_t stop = s.find('\n', count);
  const int strings = std::stoi(s.substr(count, stop - count));
  s.replace(count, stop - count, std::to_string(strings + (held ? 1 : -1)));
  return Bytes(s.begin(), s.end());
}

// A bank set and read back gives the bytes it was given, while its program 0 waits for the
// timer and once it applied, whatever the instance did before, with or without the root's
// preset selection in program 0's block.
TEST(ProgramStateDll, ABankSetAndReadBackGivesItsOwnBytesWhateverTheInstanceDidBefore) {
  const struct {
    const char* what;
    std::function<void(Instance&)> before;
  } cases[] = {
      {"a fresh instance", [](Instance&) {}},
      {"after program changes",
       [](Instance& plugin) {
         plugin.selectProgram(3);
         plugin.setParameter("Kick Decay", 0.25f);
         plugin.selectProgram(0);
         plugin.selectProgram(7);
       }},
      {"after a bank was set",
       [](Instance& plugin) {
         plugin.selectProgram(5);
         plugin.setParameter("Snare Level", 0.75f);
         EXPECT_EQ(plugin.restore(false, plugin.chunk(false)), 1);
         plugin.settle();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Instance plugin(RX_CONTENT_DIR);
    ASSERT_TRUE(plugin.loaded());
    plugin.settle();
    c.before(plugin);
    const Bytes own = plugin.chunk(false);
    for (bool held : {false, true}) {
      SCOPED_TRACE(held ? "root's selection held" : "no root's selection");
      const Bytes bank = withRootSelection(own, held);
      ASSERT_NE(withRootSelection(bank, !held), bank) << "the selection entry not found";
      ASSERT_EQ(plugin.restore(false, bank), 1);
      EXPECT_EQ(firstDifference(plugin.chunk(false), bank), "same") << "program 0 waiting";
      plugin.settle();
      EXPECT_EQ(firstDifference(plugin.chunk(false), bank), "same") << "program 0 applied";
    }
  }
}

// Host edits of a style or kit choice before and after the drum values it resets, made in
// a fresh instance and after a program change: the bank saved then and set into a new
// instance reads and plays as the first instance did, and that instance saves the same bank.
TEST(ProgramStateDll, HostEditsInAnyOrderReopenAsTheyWereReadAndPlayed) {
  struct Edit {
    const char* name;
    float value;
  };
  const struct {
    const char* what;
    std::vector<Edit> edits;
  } orders[] = {
      {"style and kit, then the kick",
       {{"Style", 0.414094f}, {"Kit", 0.0625f}, {"Kick Kit", 0.129584f}, {"Kick Pitch", 0.0474833f}}},
      {"the kick, then style and kit",
       {{"Kick Kit", 0.7f}, {"Kick Pitch", 0.8f}, {"Style", 0.414094f}, {"Kit", 0.0625f}}},
      {"a kit between the drum values",
       {{"Kick Kit", 0.129584f}, {"Kit", 0.4375f}, {"Kick Pitch", 0.0474833f}, {"Snare Kit", 0.5f}}},
      {"the lower kit unlinked",
       {{"Linked Style & Kit L", 0.0f}, {"Kit RX L", 0.3125f}, {"Kick Kit RX L", 0.5f}, {"Style RX L", 0.5625f}}},
  };
  for (const auto& order : orders) {
    for (int program : {-1, 4}) {
      SCOPED_TRACE(std::string(order.what) + (program < 0 ? ", fresh instance" : ", after program 4"));
      Bytes bank;
      Heard first;
      {
        Instance plugin(RX_CONTENT_DIR);
        ASSERT_TRUE(plugin.loaded());
        plugin.settle();
        if (program >= 0) plugin.selectProgram(program);
        for (const Edit& edit : order.edits) plugin.setParameter(edit.name, edit.value);
        plugin.settle();
        const Edit& last = order.edits.back();
        EXPECT_EQ(plugin.host().getParameter(plugin.find(last.name)), last.value) << last.name;
        bank = plugin.chunk(false);
        first = hear(plugin);
      }
      // As a host reopens a project: the bank, then the program it was on.
      Instance reopened(RX_CONTENT_DIR);
      ASSERT_TRUE(reopened.loaded());
      ASSERT_EQ(reopened.restore(false, bank), 1);
      if (program >= 0) reopened.host().dispatch(kzo::op::SetProgram, 0, program);
      reopened.settle();
      EXPECT_EQ(firstDifference(reopened.chunk(false), bank), "same");
      expectSame(hear(reopened), first, reopened);
    }
  }
}

// Random values for many parameters, the choices among them, as a host's validation sets
// them: the bank set into a new instance reads as the first instance did, and saves the
// same bank.
TEST(ProgramStateDll, RandomHostValuesReopenAsTheyWereRead) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    Bytes bank;
    std::vector<float> values;
    {
      Instance plugin(RX_CONTENT_DIR);
      ASSERT_TRUE(plugin.loaded());
      plugin.settle();
      const int count = plugin.paramCount();
      std::vector<int> chosen;
      for (const char* name : {"Style", "Kit", "Linked Style & Kit", "Style RX L", "Kit RX L"})
        chosen.push_back(plugin.find(name));
      // The players' run controls stay: a player running meanwhile changes its variations.
      for (int i = 0; i < 120; ++i) {
        const int index = static_cast<int>(random() % static_cast<unsigned>(count));
        const std::string title = plugin.title(index);
        if (title.find("Run") == std::string::npos && title.find("Fill") == std::string::npos &&
            title.find("Stop") == std::string::npos)
          chosen.push_back(index);
      }
      std::shuffle(chosen.begin(), chosen.end(), random);
      for (int index : chosen) plugin.host().setParameter(index, static_cast<float>(random() % 1001) / 1000.0f);
      plugin.settle();
      values = plugin.dump();
      bank = plugin.chunk(false);
    }
    Instance reopened(RX_CONTENT_DIR);
    ASSERT_TRUE(reopened.loaded());
    ASSERT_EQ(reopened.restore(false, bank), 1);
    reopened.settle();
    EXPECT_EQ(firstDifference(reopened.chunk(false), bank), "same");
    expectSameValues(reopened.dump(), values, reopened);
  }
}

}  // namespace program_state_dll_test
