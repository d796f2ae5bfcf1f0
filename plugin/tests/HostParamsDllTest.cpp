// Host parameters, program changes on the timer and chunks of the real library, driven by
// the test host on generated content.
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace host_params_dll_test {

using Bytes = std::vector<unsigned char>;

// One plug-in instance on a content folder, switched on at 44100 Hz in blocks of 512.
class Instance : public KzoInstanceRig {
 public:
  explicit Instance(const std::string& content) : KzoInstanceRig(44100, 512, 4 * 512) {
    EXPECT_TRUE(storeInstallDir(windowsPath(content)));
    start(RX_RHYVEX_DLL);
  }

  // The index of the parameter titled name; -1 when there is none.
  int find(const std::string& name) {
    for (int i = 0; i < paramCount(); ++i)
      if (title(i) == name) return i;
    return -1;
  }
  // Runs the thread's message loop until this instance's timer has ticked twice: a program
  // asked for is applied at the first tick.
  void runTimer() { EXPECT_TRUE(timer_.run(2)) << "the plug-in's timer did not tick twice within 30 s"; }

  // A few drum hits, rendered after a reset of the engine's state.
  std::vector<std::vector<float>> render() {
    host_.dispatch(kzo::op::Switch, 0, 0);
    host_.dispatch(kzo::op::Switch, 0, 1);
    const unsigned char notes[] = {1, 2, 10, 36, 38, 42};
    int frame = 0;
    for (unsigned char note : notes) {
      host_.queueMidi(frame, 0x90, note, 110);
      host_.queueMidi(frame + 3000, 0x80, note, 0);
      frame += 2500;
    }
    return capture(22050);
  }
};

// Lines of the host log that the plug-in's automation made, e.g. "edit-start index=3".
std::vector<std::string> automationLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("edit-start", 0) == 0 || line.rfind("automate", 0) == 0 || line.rfind("edit-end", 0) == 0)
      lines.push_back(line);
  return lines;
}

std::string editStart(int index) { return "edit-start index=" + std::to_string(index); }

// The chunk with its version trace replaced by the given versions.
Bytes withTrace(const Bytes& chunk, const std::vector<long long>& versions) {
  std::string s = text(chunk);
  const size_t at = s.rfind("VersionTrace:");
  if (at == std::string::npos) return chunk;
  std::string trace = "VersionTrace:" + std::to_string(versions.size()) + "\n";
  for (long long v : versions) trace += std::to_string(v) + "\n";
  s = s.substr(0, at) + trace + '\0';
  return Bytes(s.begin(), s.end());
}

// The chunk without the entries of the named parameters (as a chunk of a layout that lacked
// them), its entry count (the fourth line) lowered to match.
Bytes withoutEntries(const Bytes& chunk, const std::vector<std::string>& names) {
  std::string s = text(chunk);
  int removed = 0;
  for (const std::string& name : names) {
    const size_t at = s.find("\n" + name + "\n");
    const size_t end = at == std::string::npos ? at : s.find("\n\xff\n", at + 1);
    if (end == std::string::npos) continue;
    s.erase(at, end + 2 - at);
    ++removed;
  }
  size_t line = 0;
  for (int k = 0; k < 3 && line != std::string::npos; ++k) line = s.find('\n', line + (k ? 1 : 0));
  if (line == std::string::npos) return chunk;
  const size_t stop = s.find('\n', line + 1);
  const int count = std::stoi(s.substr(line + 1, stop - line - 1));
  s.replace(line + 1, stop - line - 1, std::to_string(count - removed));
  return Bytes(s.begin(), s.end());
}

constexpr long long kThisVersion = 0x0300020E;
constexpr long long kOldLayout = 0x0300000F;

TEST(HostParamsDll, HostAutomationReachesTheEngineAndItsTextsAndChunk) {
  Instance plugin(RX_PARAMS_CONTENT_DIR);
  ASSERT_TRUE(plugin.loaded());
  const int volume = plugin.find("Master Volume");
  ASSERT_GE(volume, 0);
  char buffer[kzo::kParamTextSize] = {};
  plugin.host().dispatch(kzo::op::GetParamUnit, volume, 0, buffer);
  EXPECT_STREQ(buffer, "Master Volume");

  // Range -96..6 dB: 0.5 is -45 dB, shown with "%.2f" as below 10.
  plugin.host().setParameter(volume, 0.5f);
  EXPECT_FLOAT_EQ(plugin.host().getParameter(volume), 0.5f);
  plugin.host().dispatch(kzo::op::GetParamText, volume, 0, buffer);
  EXPECT_STREQ(buffer, "-45.00");
  // The engine holds the value: the program chunk carries it.
  EXPECT_NE(text(plugin.chunk(true)).find("Master Volume\n-45\n"), std::string::npos);

  // Out of range: ignored, 0, "Unused %d" and "---".
  const int count = plugin.paramCount();
  plugin.host().setParameter(count, 0.7f);
  EXPECT_EQ(plugin.host().getParameter(count), 0.0f);
  plugin.host().dispatch(kzo::op::GetParamTitle, count, 0, buffer);
  EXPECT_EQ(std::string(buffer), "Unused " + std::to_string(count + 1));
  plugin.host().dispatch(kzo::op::GetParamText, -1, 0, buffer);
  EXPECT_STREQ(buffer, "---");
  unsigned char details[128] = {};
  EXPECT_EQ(plugin.host().dispatch(kzo::op::GetParamDetails, volume, 0, details), 0);
}

TEST(HostParamsDll, AProgramChangeAppliesInTheCallAndSendsTheValuesInOrder) {
  Instance plugin(RX_PARAMS_CONTENT_DIR);
  ASSERT_TRUE(plugin.loaded());
  const int mute = plugin.find("Mute Perc1"), kit = plugin.find("Kit"), style = plugin.find("Style");
  const int level = plugin.find("Level 10");
  ASSERT_TRUE(mute >= 0 && kit >= 0 && style >= 0 && level >= 0);
  ASSERT_TRUE(mute < kit && kit < style && style < level);

  // Program 0 gets other values; program 1 keeps the captured start values.
  const float start = plugin.host().getParameter(level);
  for (int index : {mute, kit, style, level}) plugin.host().setParameter(index, 0.25f);
  plugin.runTimer();
  plugin.takeLog();

  // No timer tick between: the call applies the program and tells the host.
  plugin.host().dispatch(kzo::op::SetProgram, 0, 1);
  EXPECT_EQ(plugin.host().dispatch(kzo::op::GetProgram), 1);
  EXPECT_FLOAT_EQ(plugin.host().getParameter(level), start);
  // Style and Kit first, then changed values by index, then the mute again, forced.
  std::vector<std::string> starts;
  const std::vector<std::string> lines = automationLines(plugin.takeLog());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("edit-start", 0) != 0) continue;
    starts.push_back(lines[i]);
    ASSERT_LT(i + 2, lines.size());
    const std::string index = lines[i].substr(lines[i].find('='));
    EXPECT_EQ(lines[i + 1].rfind("automate index" + index + " ", 0), 0u) << lines[i + 1];
    EXPECT_EQ(lines[i + 2], "edit-end index" + index);
  }
  EXPECT_EQ(starts, (std::vector<std::string>{editStart(style), editStart(kit), editStart(mute),
                                              editStart(level), editStart(mute)}));

  // Back to program 0: its values return.
  plugin.host().dispatch(kzo::op::SetProgram, 0, 0);
  EXPECT_FLOAT_EQ(plugin.host().getParameter(level), 0.25f);
}

TEST(HostParamsDll, AParameterNamedPauseActiveBypassesItsHostValue) {
  Instance plugin(RX_PARAMS_CONTENT_DIR);
  ASSERT_TRUE(plugin.loaded());
  const int pause = plugin.find("Pause Active 2");
  ASSERT_GE(pause, 0);
  plugin.host().setParameter(pause, 0.6f);
  EXPECT_EQ(plugin.host().getParameter(pause), 1.0f);
  plugin.host().setParameter(pause, 0.3f);
  EXPECT_EQ(plugin.host().getParameter(pause), 0.0f);
}

TEST(HostParamsDll, ProgramChunkRoundTripsByteForByteAndRestoresTheSameAudio) {
  // Each instance renders, changes its volume (by the host, then by the chunk) and renders
  // again, so both engines pass through the same states.
  Bytes saved;
  std::vector<std::vector<float>> before, audio;
  {
    Instance plugin(RX_PARAMS_CONTENT_DIR);
    ASSERT_TRUE(plugin.loaded());
    before = plugin.render();
    // -19.5 dB: exact in the chunk's six significant digits.
    plugin.host().setParameter(plugin.find("Master Volume"), 0.75f);
    audio = plugin.render();
    saved = plugin.chunk(true);
  }
  ASSERT_GT(peak(audio), 0.0f);
  EXPECT_LT(peak(audio), peak(before));
  Instance plugin(RX_PARAMS_CONTENT_DIR);
  ASSERT_TRUE(plugin.loaded());
  EXPECT_EQ(plugin.render(), before);
  EXPECT_EQ(plugin.restore(true, saved), 1);
  EXPECT_EQ(plugin.render(), audio);
  EXPECT_EQ(plugin.chunk(true), saved);
  // Two requests in a row: the second chunk is the same and valid.
  EXPECT_EQ(plugin.chunk(true), saved);
}

TEST(HostParamsDll, BankChunkRoundTripsByteForByteAndRestoresTheSameAudio) {
  Bytes saved;
  std::vector<std::vector<float>> audio;
  {
    Instance plugin(RX_PARAMS_CONTENT_DIR);
    ASSERT_TRUE(plugin.loaded());
    plugin.host().setParameter(plugin.find("Master Volume"), 0.8f);
    plugin.host().dispatch(kzo::op::SetProgram, 0, 3);
    plugin.runTimer();
    plugin.host().setParameter(plugin.find("Level 7"), 0.1f);
    char name[] = "Loud kit";
    plugin.host().dispatch(kzo::op::SetProgramName, 0, 0, name);
    plugin.host().dispatch(kzo::op::SetProgram, 0, 0);
    plugin.runTimer();
    audio = plugin.render();
    saved = plugin.chunk(false);
  }
  ASSERT_GT(saved.size(), 30000u);
  ASSERT_GT(peak(audio), 0.0f);

  Instance plugin(RX_PARAMS_CONTENT_DIR);
  ASSERT_TRUE(plugin.loaded());
  EXPECT_EQ(plugin.restore(false, saved), 1);
  plugin.runTimer();
  EXPECT_EQ(plugin.render(), audio);
  char name[kzo::kProgramNameSize] = {};
  plugin.host().dispatch(kzo::op::GetProgramNameAt, 3, 0, name);
  EXPECT_STREQ(name, "Loud kit");
  EXPECT_EQ(plugin.chunk(false), saved);
}

TEST(HostParamsDll, BanksAndProgramsRoundTripWhateverProgramIsCurrentAndTheTimerHasPending) {
  Instance plugin(RX_CONTENT_DIR);
  ASSERT_TRUE(plugin.loaded());
  const int decay = plugin.find("Kick Decay");
  const int level = plugin.find("Snare Level");
  ASSERT_GE(decay, 0);
  ASSERT_GE(level, 0);
  auto value = [&](int program, int index) {
    plugin.host().dispatch(kzo::op::SetProgram, 0, program);
    plugin.runTimer();
    return plugin.host().getParameter(index);
  };
  // Program 0 applied: the bank holds it as the engine then records it (its compounds'
  // preset selections included), as it does again after each read below.
  plugin.host().dispatch(kzo::op::SetProgram, 0, 0);
  plugin.runTimer();
  // Programs 1 and 2 differ; program 2 stays current while program 1 is selected, so the
  // engine still holds program 2 when the bank is taken.
  plugin.host().dispatch(kzo::op::SetProgram, 0, 1);
  plugin.runTimer();
  plugin.host().setParameter(decay, 0.125f);
  plugin.host().dispatch(kzo::op::SetProgram, 0, 2);
  plugin.runTimer();
  plugin.host().setParameter(decay, 0.25f);
  plugin.host().setParameter(level, 0.5f);
  plugin.host().dispatch(kzo::op::SetProgram, 0, 1);

  // The bank reopens on program 1, the program it was saved on.
  const Bytes bank = plugin.chunk(false);
  EXPECT_EQ(plugin.restore(false, bank), 1);
  EXPECT_EQ(firstDifference(plugin.chunk(false), bank), "same") << "program 1 pending";
  plugin.runTimer();
  EXPECT_EQ(firstDifference(plugin.chunk(false), bank), "same") << "program 1 applied";
  plugin.host().dispatch(kzo::op::SetProgram, 0, 2);
  // Only the bank's current program changed.
  std::string onTwo = text(bank);
  const std::string current = "\nCurrent Program\n";
  ASSERT_NE(onTwo.find(current + "1\n"), std::string::npos);
  onTwo.replace(onTwo.find(current + "1\n"), current.size() + 2, current + "2\n");
  EXPECT_EQ(firstDifference(plugin.chunk(false), Bytes(onTwo.begin(), onTwo.end())), "same") << "program 2 pending";
  EXPECT_EQ(plugin.restore(false, bank), 1);
  plugin.runTimer();
  EXPECT_EQ(firstDifference(plugin.chunk(false), bank), "same");

  const Bytes program = plugin.chunk(true);
  EXPECT_EQ(plugin.restore(true, program), 1);
  EXPECT_EQ(firstDifference(plugin.chunk(true), program), "same");
  EXPECT_EQ(firstDifference(plugin.chunk(false), bank), "same");

  EXPECT_FLOAT_EQ(value(1, decay), 0.125f);
  EXPECT_FLOAT_EQ(value(2, decay), 0.25f);
  EXPECT_FLOAT_EQ(value(2, level), 0.5f);
  EXPECT_NE(value(0, level), 0.5f);
}

TEST(HostParamsDll, ASmallBankIsReadAsABankBecauseTheHostSaysSo) {
  Instance plugin(RX_CONTENT_DIR);
  ASSERT_TRUE(plugin.loaded());
  const int decay = plugin.find("Kick Decay");
  ASSERT_GE(decay, 0);
  plugin.host().dispatch(kzo::op::SetProgram, 0, 5);
  plugin.runTimer();
  plugin.host().setParameter(decay, 0.75f);
  char name[] = "Long kick";
  plugin.host().dispatch(kzo::op::SetProgramName, 0, 0, name);
  const Bytes bank = plugin.chunk(false);

  Instance other(RX_CONTENT_DIR);
  ASSERT_TRUE(other.loaded());
  EXPECT_EQ(other.restore(false, bank), 1);
  char read[kzo::kProgramNameSize] = {};
  other.host().dispatch(kzo::op::GetProgramNameAt, 5, 0, read);
  EXPECT_STREQ(read, "Long kick");
  other.host().dispatch(kzo::op::SetProgram, 0, 5);
  other.runTimer();
  EXPECT_FLOAT_EQ(other.host().getParameter(decay), 0.75f);
  EXPECT_EQ(other.chunk(false), bank);
}

TEST(HostParamsDll, TruncatedAndLyingChunksAreRefusedAndChangeNothing) {
  Instance plugin(RX_PARAMS_CONTENT_DIR);
  ASSERT_TRUE(plugin.loaded());
  const int level = plugin.find("Level 5");
  plugin.host().setParameter(level, 0.125f);
  const Bytes bank = plugin.chunk(false);
  const Bytes program = plugin.chunk(true);

  // Too short to hold a preset.
  EXPECT_EQ(plugin.restore(true, Bytes(program.begin(), program.begin() + 9)), 0);
  EXPECT_FLOAT_EQ(plugin.host().getParameter(level), 0.125f);

  // A program chunk cut in its entries, and one whose entry count claims a million.
  Bytes cut(program.begin(), program.begin() + static_cast<long>(program.size() / 3));
  EXPECT_EQ(plugin.restore(true, cut), 0);
  std::string lying = text(program);
  const size_t count = lying.find('\n', lying.find('\n', lying.find('\n') + 1) + 1) + 1;
  lying.replace(count, lying.find('\n', count) - count, "1000000");
  EXPECT_EQ(plugin.restore(true, Bytes(lying.begin(), lying.end())), 0);
  EXPECT_FLOAT_EQ(plugin.host().getParameter(level), 0.125f);

  // A bank cut inside its sixth block, even padded to a bank's size.
  size_t at = 0;
  for (int block = 0; block < 5; ++block) at = std::find(bank.begin() + at, bank.end(), '\0') - bank.begin() + 1;
  Bytes cutBank(bank.begin(), bank.begin() + at + 40);
  EXPECT_EQ(plugin.restore(false, cutBank), 0);
  cutBank.resize(std::max<size_t>(cutBank.size(), 30001), 0);
  EXPECT_EQ(plugin.restore(false, cutBank), 0);

  // A bank whose first line is longer than a reader line.
  Bytes longLine(120000, 'x');
  EXPECT_EQ(plugin.restore(false, longLine), 0);
  plugin.runTimer();
  EXPECT_FLOAT_EQ(plugin.host().getParameter(level), 0.125f);
  EXPECT_EQ(firstDifference(plugin.chunk(false), bank), "same");
  EXPECT_EQ(firstDifference(plugin.chunk(true), program), "same");
}

TEST(HostParamsDll, ABankFromANewerVersionStopsWithTheLoadingErrorMessage) {
  Instance plugin(RX_PARAMS_CONTENT_DIR);
  ASSERT_TRUE(plugin.loaded());
  const Bytes bank = plugin.chunk(false);
  // Blocks 0 and 1 as written; block 2 written by 3.1.0.0.
  std::vector<Bytes> blocks;
  for (auto from = bank.begin(); from < bank.end();) {
    auto nul = std::find(from, bank.end(), '\0');
    blocks.emplace_back(from, nul == bank.end() ? nul : nul + 1);
    from = nul == bank.end() ? nul : nul + 1;
  }
  ASSERT_GE(blocks.size(), 20u);
  Bytes newer;
  for (size_t i = 0; i < 20; ++i) {
    Bytes block = i == 2 ? withTrace(blocks[i], {kThisVersion, 0x03010000}) : blocks[i];
    std::string renamed = text(block);
    // Program names show which programs were read.
    const size_t name = renamed.find('\n', renamed.find('\n') + 1) + 1;
    renamed.replace(name, renamed.find('\n', name) - name, "Read " + std::to_string(i));
    newer.insert(newer.end(), renamed.begin(), renamed.end());
  }
  // Refused whole: no program takes anything of it.
  EXPECT_EQ(plugin.restore(false, newer), -1);
  char name[kzo::kProgramNameSize] = {};
  for (int i : {0, 1, 2, 3}) {
    plugin.host().dispatch(kzo::op::GetProgramNameAt, i, 0, name);
    EXPECT_EQ(std::string(name), "Memory " + std::to_string(i + 1));
  }
  EXPECT_EQ(firstDifference(plugin.chunk(false), bank), "same");
  // The message waits for the editor; the trace was emptied, so the same bank without
  // the newer block reads.
  Bytes fine;
  for (size_t i = 0; i < 20; ++i) fine.insert(fine.end(), blocks[i].begin(), blocks[i].end());
  EXPECT_EQ(plugin.restore(false, fine), 1);
}

TEST(HostParamsDll, OnlyAChunkOfTheOldLayoutMovesTheHostIndicesOnce) {
  Instance plugin(RX_PARAMS_CONTENT_DIR);
  ASSERT_TRUE(plugin.loaded());
  const int n = plugin.paramCount();
  ASSERT_GE(n, 626);
  std::vector<std::string> titles;
  for (int i = 0; i < n; ++i) titles.push_back(plugin.title(i));
  float before[7];
  for (int k = 0; k < 7; ++k) before[k] = plugin.host().getParameter(n - 7 + k);
  const Bytes program = plugin.chunk(true);

  // A chunk of this version, read twice: the layout stays.
  EXPECT_EQ(plugin.restore(true, program), 1);
  EXPECT_EQ(plugin.restore(true, program), 1);
  for (int i : {0, 21, 22, 188, 350, n - 1}) EXPECT_EQ(plugin.title(i), titles[i]) << i;

  // A chunk that the old layout wrote (without the seven it lacked): moved once, then kept.
  const Bytes old = withoutEntries(program, std::vector<std::string>(titles.end() - 7, titles.end()));
  for (int k = n - 7; k < n; ++k) {
    ASSERT_NE(text(program).find("\n" + titles[k] + "\n"), std::string::npos) << titles[k];
    ASSERT_EQ(text(old).find("\n" + titles[k] + "\n"), std::string::npos) << titles[k];
  }
  EXPECT_EQ(plugin.restore(true, withTrace(old, {kOldLayout})), 1);
  EXPECT_EQ(plugin.title(21), titles[n - 1]);
  EXPECT_EQ(plugin.title(22), titles[23]);
  EXPECT_EQ(plugin.title(188), titles[191]);
  EXPECT_EQ(plugin.title(350), titles[355]);
  EXPECT_EQ(plugin.title(n - 7), titles[21]);
  EXPECT_EQ(plugin.title(n - 1), titles[624]);
  // The seven the old layout lacks keep the values they had.
  for (int k = 0; k < 7; ++k) {
    const int index = plugin.find(titles[n - 7 + k]);
    ASSERT_GE(index, 0) << titles[n - 7 + k];
    EXPECT_FLOAT_EQ(plugin.host().getParameter(index), before[k]) << titles[n - 7 + k];
  }
  EXPECT_EQ(plugin.restore(true, withTrace(program, {kOldLayout})), 1);
  EXPECT_EQ(plugin.title(21), titles[n - 1]);
  // Every parameter still answers under its new index.
  const int moved = plugin.find(titles[23]);
  plugin.host().setParameter(moved, 1.0f);  // 1: a two-state control keeps it too
  EXPECT_FLOAT_EQ(plugin.host().getParameter(22), 1.0f);
}

TEST(HostParamsDll, AnOldLayoutChunkLeavesASmallLayoutAlone) {
  Instance plugin(RX_STYLE_CONTENT_DIR);
  ASSERT_TRUE(plugin.loaded());
  const int n = plugin.paramCount();
  ASSERT_LT(n, 626);
  std::vector<std::string> titles;
  for (int i = 0; i < n; ++i) titles.push_back(plugin.title(i));
  EXPECT_EQ(plugin.restore(true, withTrace(plugin.chunk(true), {kOldLayout})), 1);
  for (int i = 0; i < n; ++i) EXPECT_EQ(plugin.title(i), titles[i]);
}

}  // namespace host_params_dll_test
