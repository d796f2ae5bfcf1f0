// Programs and banks of the real library in the test host: a copied program is the whole
// program, a bank reopens on the program it was saved on, a host edit while a style plays
// reports only itself, an edit of any kind reports only its own index, what the plug-in
// changes by itself reaches the host as one display update, a memory note selects its
// program, a switch and a choice read what plays, and a bank reads back byte for byte.
#include "engine/kernel/Param.h"
#include "plugin/HostParam.h"
#include "plugin/KZOPlugin.h"
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/HostIconSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace program_bank_dll_test {

using Bytes = std::vector<unsigned char>;
using Audio = std::vector<std::vector<float>>;
constexpr int kRate = 44100;
constexpr int kBlock = 512;

// One instance on the default content, switched on at 44100 Hz in blocks of 512.
class Instance : public KzoInstanceRig {
 public:
  Instance() : KzoInstanceRig(kRate, kBlock, 4 * kBlock) {
    EXPECT_TRUE(useDefaultContent());
    start(RX_RHYVEX_DLL);
  }

  void set(const std::string& name, float value) {
    const int index = find(name);
    if (index >= 0) host_.setParameter(index, value);
  }
  float get(const std::string& name) { return host_.getParameter(find(name)); }
  // Blocks and timer ticks: program changes and the loads they ask for run at the timer.
  void settle() { EXPECT_TRUE(settleRounds()); }
  void selectProgram(int program) {
    host_.dispatch(kzo::op::SetProgram, 0, program);
    settle();
  }
  // Two seconds of drums on MIDI channel 1 after a reset of the engine's state.
  Audio render() {
    host_.dispatch(kzo::op::Switch, 0, 0);
    host_.dispatch(kzo::op::Switch, 0, 1);
    int frame = 0;
    for (unsigned char note : {36, 38, 42, 46, 49, 51}) {
      host_.queueMidi(frame, 0x90, note, 110);
      frame += 6000;
    }
    return capture(2 * kRate / kBlock * kBlock);
  }
};

// The blocks of a bank, each without its NUL.
std::vector<std::string> blocks(const Bytes& bank) {
  std::vector<std::string> out;
  std::string s = text(bank);
  for (size_t at = 0; at < s.size();) {
    const size_t end = s.find('\0', at);
    if (end == std::string::npos || end == at) break;
    out.push_back(s.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The host indices whose values differ, with both values, for a failure message.
std::string differentValues(const std::vector<float>& a, const std::vector<float>& b, Instance& names) {
  std::ostringstream out;
  if (a.size() != b.size()) out << "counts " << a.size() << " and " << b.size() << "; ";
  int shown = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()) && shown < 12; ++i) {
    if (a[i] == b[i]) continue;
    out << "[" << i << " " << names.title(static_cast<int>(i)) << "] " << a[i] << " / " << b[i] << "; ";
    ++shown;
  }
  return out.str();
}

// The host's values of two instances, equal but for the last bits of a value one took from
// the host and the other from the engine value it gave (normalised back).
void expectSameValues(const std::vector<float>& got, const std::vector<float>& expected, Instance& names) {
  bool same = got.size() == expected.size();
  for (size_t i = 0; same && i < got.size(); ++i) same = std::fabs(got[i] - expected[i]) <= 1e-6f;
  EXPECT_TRUE(same) << differentValues(got, expected, names);
}

// Host edits of every kind a program holds: drum values, kit and style choices.
void editProgram(Instance& plugin) {
  plugin.set("Style", 0.414094f);
  plugin.set("Kit", 0.0625f);
  plugin.set("Kick Kit", 0.129584f);
  plugin.set("Kick Pitch", 0.05f);
  plugin.set("Snare Decay", 0.8f);
  plugin.set("Toms Mute", 1.0f);
  plugin.settle();
}

// Program 1 given a text entry of its own in a bank (as the sample file names are kept),
// then selected.
void giveProgramOneAText(Instance& plugin) {
  std::string bank = text(plugin.chunk(false));
  size_t at = 0;
  for (int b = 0; b < 1; ++b) at = bank.find('\0', at) + 1;
  // Block 1's string count: after three name lines, the count and the numeric entries.
  auto nextLine = [&](size_t from) { return bank.find('\n', from) + 1; };
  for (int k = 0; k < 3; ++k) at = nextLine(at);
  const int numeric = std::stoi(bank.substr(at));
  at = nextLine(at);
  for (int e = 0; e < numeric; ++e) at = nextLine(nextLine(at)) + 2;
  const size_t end = bank.find('\n', at);
  const int strings = std::stoi(bank.substr(at, end - at));
  bank.replace(at, end - at + 1, std::to_string(strings + 1) + "\nSample Note\nkick-layer.wav\n");
  ASSERT_EQ(plugin.restore(false, Bytes(bank.begin(), bank.end())), 1);
  plugin.selectProgram(1);
}

// The copies of program 1 onto slot 5 that end on slot 5: the host's CopyProgram (opcode 30)
// and program change, and the calls the editor's memory buttons make (a copy from the armed
// slot onto the pressed one, then that program chosen), on the library's own object.
const struct CopyCase {
  const char* what;
  std::function<void(Instance&)> copy;
} kCopies[] = {
    {"the host's CopyProgram",
     [](Instance& p) {
       ASSERT_EQ(p.host().dispatch(kzo::op::CopyProgram, 5), 1);
       p.selectProgram(5);
     }},
    {"the editor's memory copy",
     [](Instance& p) {
       auto* plugin = static_cast<KZOPlugin*>(static_cast<KzoEffectBase*>(p.host().record()->pluginObject));
       ASSERT_TRUE(plugin->copyProgram(1, 5));
       plugin->selectProgram(5);
       p.settle();
     }},
};

// A copy of edited program 1 onto slot 5: slot 5 reads, plays and saves program 1 (name,
// values, choices, texts), and the bank saved then reopens on it.
TEST(ProgramBankDll, ACopiedProgramIsTheWholeProgramInItsSlotAndInTheBank) {
  // What program 1 reads and plays once edited, in an instance that copies nothing.
  Instance source;
  ASSERT_TRUE(source.loaded());
  source.settle();
  giveProgramOneAText(source);
  editProgram(source);
  const std::vector<float> expected = source.dump();
  const std::string name = source.programName(1);
  const Audio heard = source.render();
  ASSERT_GT(peak(heard), 0.01f);

  for (const CopyCase& c : kCopies) {
    SCOPED_TRACE(c.what);
    Instance plugin;
    ASSERT_TRUE(plugin.loaded());
    plugin.settle();
    giveProgramOneAText(plugin);
    editProgram(plugin);
    c.copy(plugin);
    EXPECT_EQ(plugin.program(), 5);
    EXPECT_EQ(plugin.programName(5), name);
    expectSameValues(plugin.dump(), expected, plugin);
    const Bytes bank = plugin.chunk(false);
    const std::vector<std::string> saved = blocks(bank);
    ASSERT_EQ(saved.size(), 20u);
    EXPECT_NE(saved[5].find("\nSample Note\nkick-layer.wav\n"), std::string::npos);
    EXPECT_EQ(difference(plugin.render(), heard), 0.0f) << "slot 5 plays another program";

    Instance reopened;
    ASSERT_TRUE(reopened.loaded());
    ASSERT_EQ(reopened.restore(false, bank), 1);
    reopened.settle();
    EXPECT_EQ(reopened.program(), 5);
    EXPECT_EQ(reopened.programName(5), name);
    expectSameValues(reopened.dump(), expected, reopened);
    EXPECT_EQ(difference(reopened.render(), heard), 0.0f) << "the reopened slot 5 plays another program";
    EXPECT_EQ(firstDifference(reopened.chunk(false), bank), "same");
  }
}

// The bank without the current program's entry, as older versions wrote it.
Bytes withoutCurrentProgram(const Bytes& bank) {
  std::string s = text(bank);
  const std::string entry = "\nCurrent Program\n";
  const size_t at = s.find(entry);
  if (at == std::string::npos || at > s.find('\0')) return bank;
  const size_t end = s.find('\n', s.find('\n', at + entry.size()) + 1);  // value, controller
  s.erase(at, end - at);
  // The entry count: the fourth line.
  size_t line = 0;
  for (int k = 0; k < 3; ++k) line = s.find('\n', line) + 1;
  const size_t stop = s.find('\n', line);
  s.replace(line, stop - line, std::to_string(std::stoi(s.substr(line, stop - line)) - 1));
  return Bytes(s.begin(), s.end());
}

// Banks saved on each program, each program edited by the host before: a new instance given
// a bank reopens on its program, reads and plays it; given it without the current program's
// entry (an older bank), it opens on program 0 as saved. The saving and the reopening
// instance go through the same programs in the same order, so their kits play alike.
TEST(ProgramBankDll, ABankReopensOnTheProgramItWasSavedOnAndAnOlderBankOnProgramZero) {
  Instance saver, reopened;
  ASSERT_TRUE(saver.loaded());
  ASSERT_TRUE(reopened.loaded());
  saver.settle();
  reopened.settle();
  std::vector<float> programZero;
  for (int p = 0; p < 20; ++p) {
    SCOPED_TRACE("saved on program " + std::to_string(p));
    saver.selectProgram(p);
    saver.set("Kick Decay", 0.04f * static_cast<float>(p) + 0.1f);
    saver.set("Snare Mute", p % 2 ? 1.0f : 0.0f);
    saver.settle();
    const Bytes bank = saver.chunk(false);
    const std::vector<float> expected = saver.dump();
    if (p == 0) programZero = expected;
    const Audio heard = saver.render();
    ASSERT_GT(peak(heard), 0.01f);

    ASSERT_EQ(reopened.restore(false, bank), 1);
    EXPECT_EQ(reopened.program(), p);
    reopened.settle();
    EXPECT_EQ(reopened.program(), p);
    expectSameValues(reopened.dump(), expected, reopened);
    EXPECT_EQ(difference(reopened.render(), heard), 0.0f) << "another sound";
    EXPECT_EQ(firstDifference(reopened.chunk(false), bank), "same");
  }
  const Bytes older = withoutCurrentProgram(saver.chunk(false));
  ASSERT_EQ(text(older).find("Current Program"), std::string::npos);
  Instance fresh;
  ASSERT_TRUE(fresh.loaded());
  ASSERT_EQ(fresh.restore(false, older), 1);
  fresh.settle();
  EXPECT_EQ(fresh.program(), 0);
  expectSameValues(fresh.dump(), programZero, fresh);
  EXPECT_EQ(firstDifference(fresh.chunk(false), older), "same");
}

// Lines of the host log that the plug-in's automation wrote.
std::vector<std::string> automationLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("automate", 0) == 0) lines.push_back(line);
  return lines;
}

// A style started by its run note (72) and given note 74 plays a second, changing its own
// variation, run and fill values; then one edit: the host's edit of "Kick Level" is not
// echoed, a knob dragged in the editor ("Snare Pitch" on the Kit page, a 40 x 40 knob at
// (164, 188)) is reported on its own parameter only. The host reads the style's values.
TEST(ProgramBankDll, AnEditWhileAStylePlaysReportsOnlyWhatTheEditMoved) {
  for (bool editor : {false, true}) {
    SCOPED_TRACE(editor ? "the editor's edit" : "the host's edit");
    Instance plugin;
    ASSERT_TRUE(plugin.loaded());
    plugin.settle();
    const int edited = plugin.find(editor ? "Snare Pitch" : "Kick Level");
    ASSERT_GE(edited, 0);
    int32_t width = 0, height = 0;
    if (editor) {
      ASSERT_TRUE(plugin.host().openEditor(width, height));
    }
    // Not armed for the host's transport: the run note starts the style.
    plugin.set("Pause Active", 0.0f);
    const std::vector<float> before = plugin.dump();
    plugin.host().queueMidi(0, 0x90, 72, 100);
    plugin.host().queueMidi(kRate / 2, 0x90, 74, 100);
    std::vector<ChannelStats> stats;
    plugin.host().clearCapture();
    plugin.host().setCapture(true);
    plugin.host().process(kRate / kBlock * kBlock, stats);
    plugin.host().setCapture(false);
    ASSERT_GT(peak(plugin.host().captured()), 0.01f) << "no style plays";
    plugin.takeLog();

    if (editor) {
      ASSERT_TRUE(plugin.host().dragEditor(184, 208, 0, -30));
    } else {
      plugin.host().setParameter(edited, 0.3f);
    }
    const std::vector<std::string> lines = automationLines(plugin.takeLog());
    const std::string own = "automate index=" + std::to_string(edited) + " ";
    size_t others = 0;
    for (const std::string& line : lines) others += line.rfind(own, 0) != 0;
    EXPECT_EQ(others, 0u) << lines.size() << " requests, the first " << (lines.empty() ? "" : lines[0]);
    EXPECT_EQ(lines.size() - others > 0, editor) << "the edit itself";
    if (editor) plugin.host().closeEditor();
    // What the style moved by itself, the host reads.
    const std::vector<float> after = plugin.dump();
    int moved = 0;
    for (const char* name : {"Variation", "Style Run", "Style Fill", "FillVar"}) {
      const int index = plugin.find(name);
      if (index >= 0 && after[static_cast<size_t>(index)] != before[static_cast<size_t>(index)]) ++moved;
    }
    EXPECT_GT(moved, 0) << "the style moved none of its values";
  }
}

// The engine value the program chunk holds for the only entry of that name; NAN when the
// name is not there once.
float chunkValue(const Bytes& chunk, const std::string& name) {
  const std::string s = text(chunk), key = "\n" + name + "\n";
  const size_t at = s.find(key);
  if (at == std::string::npos || s.find(key, at + 1) != std::string::npos) return NAN;
  return std::stof(s.substr(at + key.size()));
}

// Every two-state switch set to 0, 0.5, 1 and 0 again reads 1 exactly while the engine
// holds its second entry (from 0.5 on); and "Kick Mute" at 0.5 plays as at 1.
TEST(ProgramBankDll, EverySwitchReadsWhatPlays) {
  Instance plugin;
  ASSERT_TRUE(plugin.loaded());
  plugin.settle();
  int switches = 0;
  for (int index = 0; index < plugin.paramCount(); ++index) {
    unsigned char details[128] = {};
    if (plugin.host().dispatch(kzo::op::GetParamDetails, index, 0, details) != 1) continue;
    const std::string name = plugin.title(index);
    if (std::isnan(chunkValue(plugin.chunk(true), name))) continue;
    ++switches;
    for (float value : {0.0f, 0.5f, 1.0f, 0.0f}) {
      plugin.host().setParameter(index, value);
      const float read = plugin.host().getParameter(index);
      const bool on = chunkValue(plugin.chunk(true), name) >= 0.5f;
      EXPECT_EQ(read, on ? 1.0f : 0.0f) << name << " set to " << value;
      EXPECT_EQ(read, value >= 0.5f ? 1.0f : 0.0f) << name << " set to " << value;
    }
  }
  EXPECT_GT(switches, 40);

  Instance half, whole, unmuted;
  Audio heard[3];
  Instance* instances[] = {&half, &whole, &unmuted};
  const float mute[] = {0.5f, 1.0f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(instances[i]->loaded());
    instances[i]->settle();
    instances[i]->set("Kick Mute", mute[i]);
    EXPECT_EQ(instances[i]->get("Kick Mute"), mute[i] >= 0.5f ? 1.0f : 0.0f);
    heard[i] = instances[i]->render();
    ASSERT_GT(peak(heard[i]), 0.01f);
  }
  EXPECT_EQ(difference(heard[0], heard[1]), 0.0f) << "a mute at 0.5 plays otherwise than at 1";
  EXPECT_GT(difference(heard[0], heard[2]), 0.01f) << "the mute does nothing";
}

// A bank read, set and read again gives the same bytes after each sequence, while the
// program it selects waits for the timer and once it applied.
TEST(ProgramBankDll, ABankGetSetGetGivesTheSameBytesAfterAnySequence) {
  const struct {
    const char* what;
    std::function<void(Instance&)> steps;
  } cases[] = {
      {"a fill switch between its states, then program 1",
       [](Instance& p) {
         p.set("Style Fill", 0.5455534f);
         p.selectProgram(1);
         // Program 0 kept as it played: the fill on.
         EXPECT_NE(blocks(p.chunk(false)).at(0).find("\nStyle Fill\n1\n"), std::string::npos);
       }},
      {"a fill switch between its states, staying",
       [](Instance& p) {
         p.set("Style Fill", 0.5455534f);
         p.settle();
       }},
      {"a stop, then at once program 1",
       [](Instance& p) {
         p.set("Style Stop", 0.747f);
         p.selectProgram(1);
       }},
      {"a mute at 0.5 on program 3",
       [](Instance& p) {
         p.selectProgram(3);
         p.set("Kick Mute", 0.5f);
       }},
      {"a copy onto the current program",
       [](Instance& p) {
         p.selectProgram(2);
         p.set("Kick Pitch", 0.3f);
         p.host().dispatch(kzo::op::CopyProgram, 6);
         p.selectProgram(6);
         p.host().dispatch(kzo::op::SetProgram, 0, 4);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Instance plugin;
    ASSERT_TRUE(plugin.loaded());
    plugin.settle();
    c.steps(plugin);
    const Bytes first = plugin.chunk(false);
    ASSERT_EQ(plugin.restore(false, first), 1);
    EXPECT_EQ(firstDifference(plugin.chunk(false), first), "same") << "its program waiting";
    plugin.settle();
    EXPECT_EQ(firstDifference(plugin.chunk(false), first), "same") << "its program applied";
  }
}

// The host log's lines of the plug-in's edits ("edit-start", "automate", "edit-end") and its
// display updates ("update-display").
std::vector<std::string> requestLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    for (const char* kind : {"edit-start", "automate", "edit-end", "update-display"})
      if (line.rfind(kind, 0) == 0) lines.push_back(line);
  return lines;
}

size_t countOf(const std::vector<std::string>& lines, const std::string& kind) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(kind, 0) == 0; }));
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "; ";
  return all;
}

// The library's own object behind the instance.
KZOPlugin* pluginOf(Instance& p) {
  return static_cast<KZOPlugin*>(static_cast<KzoEffectBase*>(p.host().record()->pluginObject));
}

// An edit as the editor makes one: the control moves its engine parameter between the
// begin and the end of the edit, and tells the plug-in.
void editInEditor(Instance& p, int index, float value) {
  KZOPlugin* plugin = pluginOf(p);
  ADspParam* param = static_cast<VtlParam*>(plugin->getParamMap().at(index))->getEngineParam();
  plugin->announceEditStart(index);
  param->setNormalized(value);
  plugin->notifyParamEdited(param);
  plugin->announceEditEnd(index);
}

// One edit of every kind of control, by the host and in the editor, and host lanes played
// back: the host hears of the edited index only (an editor's edit once, between its begin
// and end; a host's own write not at all), never of the icons over a kick control, the
// values a choice moved in its compound or the targets of an icon; what moved with the edit,
// the host reads.
TEST(ProgramBankDll, AnEditOfAnyKindReportsOnlyTheEditedIndex) {
  const struct {
    const char* name;
    std::vector<float> values;  // several: a lane played back, a block apart
    bool editor;
    bool movesOthers;
  } cases[] = {
      {"Kick Pitch", {0.05f}, false, true},          // "All Pitch" and "Drums Pitch" over it
      {"Kick Mute", {1.0f}, false, false},           // "All Mute" and "Drums Mute" over it
      {"Style", {0.414094f}, false, true},           // moves the kit and the drum levels
      {"All Pitch", {0.3f}, false, true},            // an icon: moves every drum's pitch
      {"Kick Pitch", {0.1f}, true, true},
      {"Kick Mute", {0.0f}, true, false},
      {"Style", {0.0625f}, true, true},
      {"All Pitch", {0.7f}, true, true},
      {"Style", {0.1875f, 0.414094f, 0.0625f}, false, true},
      {"Kick Pitch", {0.2f, 0.05f, 0.4f}, false, true},
  };
  Instance plugin;
  ASSERT_TRUE(plugin.loaded());
  plugin.settle();
  for (const auto& c : cases) {
    const int index = plugin.find(c.name);
    ASSERT_GE(index, 0);
    SCOPED_TRACE(std::string(c.name) + (c.editor ? " in the editor" : " by the host") + ", " +
                 std::to_string(c.values.size()) + " values");
    const std::vector<float> before = plugin.dump();
    plugin.takeLog();
    std::vector<ChannelStats> stats;
    for (float value : c.values) {
      if (c.editor)
        editInEditor(plugin, index, value);
      else
        plugin.host().setParameter(index, value);
      plugin.host().process(kBlock, stats);
    }
    plugin.settle();
    std::vector<std::string> edits = requestLines(plugin.takeLog());
    edits.erase(std::remove(edits.begin(), edits.end(), "update-display"), edits.end());
    const std::string own = " index=" + std::to_string(index);
    if (c.editor) {
      ASSERT_EQ(edits.size(), 3u) << joined(edits);
      EXPECT_EQ(edits[0], "edit-start" + own);
      EXPECT_EQ(edits[1].rfind("automate" + own + " ", 0), 0u) << edits[1];
      EXPECT_EQ(edits[2], "edit-end" + own);
    } else {
      EXPECT_TRUE(edits.empty()) << joined(edits);
    }
    const std::vector<float> after = plugin.dump();
    int others = 0;
    for (size_t i = 0; i < after.size(); ++i) others += i != static_cast<size_t>(index) && after[i] != before[i];
    EXPECT_EQ(others > 0, c.movesOthers) << others << " other values moved";
  }
}

// An icon reads its targets' value while they agree and the lowest of them when they differ:
// a group switch reads on only while every drum under it is on, and the drums play so. Its
// reading written back moves nothing; another value moves every drum under it.
TEST(ProgramBankDll, AnIconReadsOnlyAGroupStateThatPlays) {
  const struct {
    const char* set;
    float value;
    float allMute, drumsMute, kickMute, snareMute;
  } steps[] = {
      {"Kick Mute", 1.0f, 0.0f, 0.0f, 1.0f, 0.0f},
      {"All Mute", 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
      {"Kick Mute", 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
      {"Drums Mute", 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},  // its reading: nothing moves
      {"Drums Mute", 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
      {"Drums Mute", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
  };
  Instance plugin;
  ASSERT_TRUE(plugin.loaded());
  plugin.settle();
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.set) + " " + std::to_string(step.value));
    plugin.set(step.set, step.value);
    EXPECT_EQ(plugin.get("All Mute"), step.allMute);
    EXPECT_EQ(plugin.get("Drums Mute"), step.drumsMute);
    EXPECT_EQ(plugin.get("Kick Mute"), step.kickMute);
    EXPECT_EQ(plugin.get("Snare Mute"), step.snareMute);
  }
  // A continuous icon, never written before: the lowest of its targets' values; written back,
  // it reads the same and changes nothing; another value moves every target.
  const float snare = plugin.get("Snare Pitch");
  ASSERT_GT(snare, 0.25f);
  plugin.set("Kick Pitch", 0.25f);
  const float read = plugin.get("All Pitch");
  EXPECT_FLOAT_EQ(read, 0.25f);
  plugin.set("All Pitch", read);
  EXPECT_FLOAT_EQ(plugin.get("All Pitch"), read);
  EXPECT_EQ(plugin.get("Snare Pitch"), snare);
  plugin.set("All Pitch", 0.375f);
  EXPECT_FLOAT_EQ(plugin.get("Kick Pitch"), 0.375f);
  EXPECT_FLOAT_EQ(plugin.get("Snare Pitch"), 0.375f);
}

// A host that writes back what it reads (a snapshot of every value at the start of a write
// pass, armed lanes in write mode, a click on a slider that does not move it) moves nothing:
// after an edit of every kind of drum control an icon groups, by the host or in the editor,
// every reading written back in index order leaves every value, the bank and the sound as they
// are in a twin without the write-back, and tells the host nothing, whether or not the icons
// were written before in the instance. A value other than an icon's reading goes to every
// drum under it.
TEST(ProgramBankDll, EveryReadingWrittenBackMovesNothingAndAnIconsOtherValueMovesEveryDrum) {
  Instance plugin, twin;
  ASSERT_TRUE(plugin.loaded());
  ASSERT_TRUE(twin.loaded());
  plugin.settle();
  twin.settle();
  const std::vector<HostIcon> icons = hostIconsOf(*pluginOf(plugin));
  ASSERT_FALSE(icons.empty());
  KzoHost& host = plugin.host();
  for (const bool editor : {false, true}) {
    SCOPED_TRACE(editor ? "icons written before, drums edited in the editor" : "fresh, drums edited by the host");
    for (int index : firstTargetsOf(icons)) {
      ASSERT_GE(index, 0);
      const float value = awayFrom(host.getParameter(index));
      for (Instance* p : {&plugin, &twin}) {
        if (editor)
          editInEditor(*p, index, value);
        else
          p->host().setParameter(index, value);
      }
    }
    plugin.settle();
    twin.settle();
    const std::vector<float> before = plugin.dump();
    for (const HostIcon& icon : icons) {
      const float first = before[static_cast<size_t>(icon.targets.front())];
      EXPECT_TRUE(std::any_of(icon.targets.begin(), icon.targets.end(),
                              [&](int t) { return before[static_cast<size_t>(t)] != first; }))
          << plugin.title(icon.index) << ": its drums agree";
    }
    const Bytes bank = plugin.chunk(false);
    plugin.takeLog();
    for (int index = 0; index < plugin.paramCount(); ++index) host.setParameter(index, host.getParameter(index));
    plugin.settle();
    EXPECT_EQ(joined(requestLines(plugin.takeLog())), "");
    const std::vector<float> after = plugin.dump();
    EXPECT_TRUE(after == before) << differentValues(before, after, plugin);
    EXPECT_EQ(firstDifference(plugin.chunk(false), bank), "same");
    const Audio heard = plugin.render();
    ASSERT_GT(peak(heard), 0.01f);
    EXPECT_EQ(difference(heard, twin.render()), 0.0f);

    for (const HostIcon& icon : icons) {
      SCOPED_TRACE(plugin.title(icon.index));
      const float read = host.getParameter(icon.index);
      for (Instance* p : {&plugin, &twin}) p->host().setParameter(icon.index, awayFrom(read));
      const float now = host.getParameter(icon.index);
      EXPECT_NE(now, read);
      for (int t : icon.targets) EXPECT_FLOAT_EQ(host.getParameter(t), now) << plugin.title(t);
    }
    plugin.settle();
    twin.settle();
  }
}

// Where the engine parameter behind a host parameter stands, 0..1.
float enginePosition(Instance& p, const std::string& name) {
  return static_cast<VtlParam*>(pluginOf(p)->getParamMap().at(p.find(name)))->getEngineParam()->normalizedAt(0);
}

// A write is weighed against what the parameter reads now, not against what it held before
// a program change or a bank read moved it: the value it held then, written again, plays,
// whether written once the change applied or while it waits for the timer.
TEST(ProgramBankDll, AValueHeldBeforeAProgramOrBankChangeWrittenAgainPlays) {
  const struct {
    const char* what;
    bool settled;
    std::function<void(Instance&, const Bytes&)> change;
  } changes[] = {
      {"program 1", true, [](Instance& p, const Bytes&) { p.selectProgram(1); }},
      {"program 1, waiting", false, [](Instance& p, const Bytes&) { p.host().dispatch(kzo::op::SetProgram, 0, 1); }},
      {"a bank read", true, [](Instance& p, const Bytes& bank) { ASSERT_EQ(p.restore(false, bank), 1); p.settle(); }},
      {"a bank read, waiting", false, [](Instance& p, const Bytes& bank) { ASSERT_EQ(p.restore(false, bank), 1); }},
  };
  for (const auto& c : changes)
    for (const char* name : {"Kick Pitch", "All Pitch"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + name);
      Instance plugin;
      ASSERT_TRUE(plugin.loaded());
      plugin.settle();
      const Bytes bank = plugin.chunk(false);
      const float fresh = plugin.get("Kick Pitch");
      ASSERT_NE(fresh, 0.3f);
      plugin.set(name, 0.3f);
      c.change(plugin, bank);
      if (c.settled) {
        EXPECT_EQ(plugin.get("Kick Pitch"), fresh);
      }
      plugin.set(name, 0.3f);
      plugin.settle();
      EXPECT_FLOAT_EQ(plugin.get(name), 0.3f);
      const bool icon = name == std::string("All Pitch");
      for (const char* drum : {"Kick Pitch", "Snare Pitch"}) {
        if (!icon && drum != std::string(name)) continue;
        EXPECT_NEAR(enginePosition(plugin, drum), 0.3f, 1e-6f) << drum;
      }
    }
}

// What the plug-in changes by itself reaches the host as one display update from the timer,
// never as an edit; an edit that moves nothing else asks for none.
TEST(ProgramBankDll, WhatThePluginChangesByItselfIsOneDisplayUpdate) {
  Instance saver;
  ASSERT_TRUE(saver.loaded());
  saver.settle();
  saver.selectProgram(7);
  const Bytes bankOnSeven = saver.chunk(false);
  saver.selectProgram(5);
  const Bytes programFive = saver.chunk(true);
  const struct {
    const char* what;
    std::function<void(Instance&)> change;
    std::function<void(Instance&)> check;
    size_t updates;
  } cases[] = {
      {"a bank read that selects its program",
       [&](Instance& p) { ASSERT_EQ(p.restore(false, bankOnSeven), 1); },
       [](Instance& p) { EXPECT_EQ(p.program(), 7); }, 1},
      {"a program chunk read",
       [&](Instance& p) { ASSERT_EQ(p.restore(true, programFive), 1); },
       [&](Instance& p) { EXPECT_EQ(p.programName(12), saver.programName(5)); }, 1},
      {"a memory note",
       [](Instance& p) { p.host().queueMidi(0, 0x9F, 75, 100); },
       [](Instance& p) { EXPECT_EQ(p.program(), 1); }, 1},
      {"controller 7",
       [](Instance& p) { p.host().queueMidi(0, 0xB0, 7, 64); },
       [](Instance& p) { EXPECT_NEAR(p.get("Master Volume"), 64.0f / 127.0f, 1e-6f); }, 1},
      {"a host edit that moves nothing else",
       [](Instance& p) { p.set("Kick Level", 0.3f); },
       [](Instance& p) { EXPECT_FLOAT_EQ(p.get("Kick Level"), 0.3f); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Instance plugin;
    ASSERT_TRUE(plugin.loaded());
    plugin.settle();
    plugin.selectProgram(12);
    plugin.takeLog();
    c.change(plugin);
    plugin.settle();
    c.check(plugin);
    const std::vector<std::string> lines = requestLines(plugin.takeLog());
    EXPECT_EQ(countOf(lines, "update-display"), c.updates) << joined(lines);
    EXPECT_EQ(lines.size(), c.updates) << "edits: " << joined(lines);
  }
}

// A host's "Style Run" lane writes 1, then 0 three seconds later: the write of 0 is a press
// let go; the style plays on, "Style Run" reads 1 again and the host learns it by a display
// update, not as an edit; "Style Stop" stops it.
TEST(ProgramBankDll, AHostsStyleRunZeroIsAPressLetGo) {
  Instance plugin;
  ASSERT_TRUE(plugin.loaded());
  plugin.settle();
  plugin.set("Pause Active", 0.0f);
  plugin.set("Style Run", 1.0f);
  ASSERT_GT(plugin.outputPeak(3 * kRate / kBlock * kBlock), 0.01f) << "no style plays";
  plugin.takeLog();
  plugin.set("Style Run", 0.0f);
  plugin.settle();
  EXPECT_EQ(plugin.get("Style Run"), 1.0f);
  const std::vector<std::string> lines = requestLines(plugin.takeLog());
  EXPECT_GE(countOf(lines, "update-display"), 1u) << joined(lines);
  EXPECT_EQ(countOf(lines, "update-display"), lines.size()) << "edits: " << joined(lines);
  EXPECT_GT(plugin.outputPeak(kRate / kBlock * kBlock), 0.01f) << "the style stopped";
  plugin.set("Style Stop", 1.0f);
  plugin.set("Style Stop", 0.0f);
  plugin.settle();
  plugin.outputPeak(3 * kRate / kBlock * kBlock);  // the tails
  EXPECT_EQ(plugin.get("Style Run"), 0.0f);
  EXPECT_LT(plugin.outputPeak(kRate / kBlock * kBlock), 1e-4f) << "the style plays on after its stop";
}

// Bank get, set, get, with the program the bank selects applied between: the same bytes.
// Answers the bank.
Bytes bankReadBack(Instance& p) {
  const Bytes bank = p.chunk(false);
  EXPECT_EQ(p.restore(false, bank), 1);
  p.settle();
  EXPECT_EQ(firstDifference(p.chunk(false), bank), "same");
  return bank;
}

// A memory note (channel 16, note 75: slot 2) selects program 1 as the host's program change
// does: the program, the values and the bank are those of a host that chose program 1, and
// the bank reads back byte for byte.
TEST(ProgramBankDll, AMemoryNoteSelectsItsProgramAsTheHostDoes) {
  Instance noted, chosen;
  ASSERT_TRUE(noted.loaded());
  ASSERT_TRUE(chosen.loaded());
  noted.settle();
  chosen.settle();
  noted.host().queueMidi(0, 0x9F, 75, 100);
  noted.settle();
  chosen.selectProgram(1);
  EXPECT_EQ(noted.program(), 1);
  expectSameValues(noted.dump(), chosen.dump(), noted);
  EXPECT_EQ(firstDifference(bankReadBack(noted), chosen.chunk(false)), "same");
}

// Program 5's chunk, after two host edits, read into program 2: slot 2 holds program 5's name
// alone, and the bank reads back byte for byte.
TEST(ProgramBankDll, AProgramChunkReadIntoAnotherSlotLeavesItOneName) {
  Instance plugin;
  ASSERT_TRUE(plugin.loaded());
  plugin.settle();
  plugin.selectProgram(5);
  plugin.set("Kick Decay", 0.7f);
  plugin.set("Snare Level", 0.4f);
  const std::string name = plugin.programName(5), old = plugin.programName(2);
  ASSERT_NE(name, old);
  const Bytes program = plugin.chunk(true);
  plugin.selectProgram(2);
  ASSERT_EQ(plugin.restore(true, program), 1);
  plugin.settle();
  EXPECT_EQ(plugin.programName(2), name);
  EXPECT_EQ(blocks(bankReadBack(plugin)).at(2).find("\n" + old + "\n"), std::string::npos) << "the old name stays";
}

// A choice reads the middle of the entry that plays, whatever selected it: written back, it
// reads the same ("Speed", three entries).
TEST(ProgramBankDll, AChoiceReadsTheEntryThatPlays) {
  Instance plugin;
  ASSERT_TRUE(plugin.loaded());
  plugin.settle();
  const int speed = plugin.find("Speed");
  ASSERT_GE(speed, 0);
  const struct {
    float first, second;
    int entry;
  } writes[] = {{0.75f, 1.0f, 2}, {0.3337f, 0.5f, 1}, {0.1f, 0.0f, 0}, {1.0f, 0.7f, 2}, {0.0f, 0.34f, 1}};
  for (const auto& w : writes) {
    SCOPED_TRACE(std::to_string(w.first) + " then " + std::to_string(w.second));
    plugin.host().setParameter(speed, w.first);
    plugin.host().setParameter(speed, w.second);
    const float read = plugin.host().getParameter(speed);
    EXPECT_NEAR(read, (static_cast<float>(w.entry) + 0.5f) / 3.0f, 1e-6f);
    EXPECT_EQ(std::min(static_cast<int>(chunkValue(plugin.chunk(true), "Speed") * 3.0f), 2), w.entry)
        << "another entry plays";
    plugin.host().setParameter(speed, read);
    EXPECT_EQ(plugin.host().getParameter(speed), read);
  }
}

// The "Solo PA Slot" values are declared two-state values (opcode 56) and on from 0.5.
TEST(ProgramBankDll, TheSoloSlotsAreSwitches) {
  Instance plugin;
  ASSERT_TRUE(plugin.loaded());
  plugin.settle();
  int solos = 0;
  for (int index = 0; index < plugin.paramCount(); ++index) {
    const std::string name = plugin.title(index);
    if (name.rfind("Solo PA Slot", 0) != 0) continue;
    ++solos;
    unsigned char details[128] = {};
    EXPECT_EQ(plugin.host().dispatch(kzo::op::GetParamDetails, index, 0, details), 1) << name;
    plugin.host().setParameter(index, 0.75f);
    EXPECT_EQ(plugin.host().getParameter(index), 1.0f) << name;
    EXPECT_EQ(chunkValue(plugin.chunk(true), name), 1.0f) << name;
    plugin.host().setParameter(index, 0.0f);
  }
  EXPECT_EQ(solos, 16);
}

}  // namespace program_bank_dll_test
