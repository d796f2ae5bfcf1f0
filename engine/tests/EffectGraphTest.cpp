// The graph readers: fixture graphs of every version built from the archives and played
// end to end, the parameter and pin lines, connections, and malformed sections.
#include "engine/tests/EffectTestKit.h"

#include "engine/graph/CompoundModule.h"
#include "engine/effects/EffectGraphReader.h"
#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/Param.h"
#include "engine/graph/ParamTweaks.h"
#include "engine/kernel/Pins.h"
#include "modules/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace effect_graph_test {

using et::ArchiveSource;
using et::MemorySource;
using et::UseSource;

// Decibels to a linear factor, 10^(dB/20): -6 dB gives about 0.501 and -12 dB about 0.251.
float gain(double db) { return static_cast<float>(std::pow(10.0, 0.05 * db)); }

std::unique_ptr<CompoundModule> makeRoot() {
  // Comes before the compound is made, because the readers build modules from type ids. It runs
  // again for every root in the same process, so registration has to stand being repeated.
  registerAllModules();
  return std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", 44100, nullptr);
}

// Looks up a module by name and records a failure when it is missing, but still returns the null
// pointer: gtest's ASSERT macros need a function that returns void. Callers that cast the result
// check it again with ASSERT_NE.
ADspModule* child(CompoundModule& compound, const std::string& name) {
  ADspModule* module = compound.findModule(name);
  EXPECT_NE(module, nullptr) << name;
  return module;
}

// the fixture graphs: input -> Chain (split, left volume, Deep on the right, join) -> router

struct GraphCase {
  const char* path;
  int version;
};

class FixtureGraph : public ::testing::TestWithParam<GraphCase> {};

TEST_P(FixtureGraph, BuildsNestedGraphThatPlaysImpulsesEndToEnd) {
  ArchiveSource source;
  // Checked first, so that absent fixture files are reported as such and not as an effect that
  // fails to open.
  ASSERT_EQ(source.store().getArchiveCount(), 2) << "fixture archives missing";
  UseSource use(source);
  // The plug-in's virtual root is dropped from paths.
  const std::string previousRoot = DiskImageStore::getVirtualRoot();
  DiskImageStore::setVirtualRoot("C:/RX3/");
  // The virtual root is static and therefore shared by the whole process. A failing ASSERT returns
  // from the test at once, so the old value is put back by a destructor, which runs on that path
  // as well.
  struct RestoreRoot {
    std::string root;
    ~RestoreRoot() { DiskImageStore::setVirtualRoot(root); }
  } restore{previousRoot};
  auto root = makeRoot();
  // Both values match the audio part below: two output buffers, and blocks of 256 frames. They are
  // set before the effect is opened and the root is made active.
  root->getHostTimeInfo()->setOutputCount(2);
  root->getHostTimeInfo()->setMaxBlockSize(256);
  std::string error;
  ASSERT_TRUE(root->openEffect(GetParam().path, error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(root->getFileVersion(), GetParam().version);

  // Structure: names, layout, nesting (the second "Deep" section is never read).
  ASSERT_EQ(root->getModuleCount(), 3);
  auto* chain = dynamic_cast<CompoundModule*>(child(*root, "Chain"));
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->getLayoutX(), 100);
  EXPECT_EQ(chain->getLayoutY(), 10);
  ASSERT_EQ(chain->getModuleCount(), 4);
  auto* deep = dynamic_cast<CompoundModule*>(child(*chain, "Deep"));
  ASSERT_NE(deep, nullptr);
  ASSERT_EQ(deep->getModuleCount(), 1);
  EXPECT_EQ(deep->getChildren()[0]->getName(), "Right");
  ASSERT_EQ(chain->getStereoInputs().size(), 1u);
  EXPECT_EQ(chain->getStereoInputs()[0]->getName(), "Chain In");
  ASSERT_EQ(chain->getStereoOutputs().size(), 1u);
  EXPECT_EQ(chain->getStereoOutputs()[0]->getName(), "Chain Out");

  // "Left Vol" reached the compound's face through views enabled; the outer line (-6)
  // wins over the nested one (-3).
  ASSERT_EQ(chain->getParamList().size(), 1u);
  ADspParam* leftVol = chain->getParamList()[0];
  EXPECT_EQ(leftVol->getName(), "Left Vol");
  EXPECT_FLOAT_EQ(leftVol->getValue(), -6.0f);
  ParamTweaks* tweaks = chain->getParamTweaks(leftVol);
  ASSERT_NE(tweaks, nullptr);
  EXPECT_TRUE(tweaks->getViewsEnabled());
  // Version 3 parameter lines do not set these two fields, so they are checked from version 4 on.
  if (GetParam().version >= 4) {
    EXPECT_TRUE(leftVol->isChaosTarget());
    EXPECT_FLOAT_EQ(leftVol->getSmoothingFactor(), 0.5f);
  }
  if (GetParam().version == 9) {
    EXPECT_TRUE(tweaks->getHasColour());
    EXPECT_EQ(tweaks->getColour()->getRed(), 10);
    EXPECT_EQ(tweaks->getColour()->getBlue(), 30);
    EXPECT_FALSE(root->getPanelFlag());
  } else {
    EXPECT_FALSE(tweaks->getHasColour());
  }

  // Audio: left impulse 1 at 3000, right impulse 0.5 at 3151; the engine adds 128 frames.
  root->setActive(true);
  // The impulses fall into different blocks: 3000 is frame 184 of the block starting at 2816, and
  // 3151 is frame 79 of the block starting at 3072. With the 128 frames added they leave at 3128
  // and 3279, well inside the 4096 frames played.
  const int block = 256, length = 4096, left = 3000, right = 3151;
  std::vector<float> outL, outR;
  for (int pos = 0; pos < length; pos += block) {
    std::vector<float> inL(block, 0.0f), inR(block, 0.0f), l(block, 0.0f), r(block, 0.0f);
    if (left >= pos && left < pos + block) inL[static_cast<size_t>(left - pos)] = 1.0f;
    if (right >= pos && right < pos + block) inR[static_cast<size_t>(right - pos)] = 0.5f;
    float* outs[2] = {l.data(), r.data()};
    ASSERT_TRUE(root->process(inL.data(), inR.data(), outs, block, false));
    outL.insert(outL.end(), l.begin(), l.end());
    outR.insert(outR.end(), r.begin(), r.end());
  }
  // Every frame is compared, not just the two peaks, so a signal leaking into the other channel,
  // an echo or a wrong delay fails too. The peaks are about 0.501 on the left and 0.5 * 0.251,
  // about 0.126, on the right.
  for (int i = 0; i < length; ++i) {
    const float wantL = i == left + 128 ? gain(-6.0) : 0.0f;
    const float wantR = i == right + 128 ? 0.5f * gain(-12.0) : 0.0f;
    ASSERT_NEAR(outL[static_cast<size_t>(i)], wantL, 1e-6f) << "left frame " << i;
    ASSERT_NEAR(outR[static_cast<size_t>(i)], wantR, 1e-6f) << "right frame " << i;
  }
}

// The first two cases name the same archive entry: with the virtual root "C:/RX3/" set by the
// test, the second path is reduced to the first. The others cover the older layouts, from plain
// text entries.
INSTANTIATE_TEST_SUITE_P(Versions, FixtureGraph,
                         ::testing::Values(GraphCase{"CommonFiles/Rhyvex3.enc", 9},
                                           GraphCase{"C:/RX3/CommonFiles/Rhyvex3.enc", 9},
                                           GraphCase{"Effects/graph-v3.txt", 3},
                                           GraphCase{"Effects/graph-v4.txt", 4},
                                           GraphCase{"Effects/graph-v8.txt", 8}));

// A graph wired in loops (one volume onto itself, two in a ring, three stereo ones in a
// ring) opens without the closing connections and plays.
TEST(LoopedGraph, OpensWithoutTheClosingConnectionsAndPlays) {
  ArchiveSource source;
  UseSource use(source);
  auto root = makeRoot();
  root->getHostTimeInfo()->setOutputCount(2);
  root->getHostTimeInfo()->setMaxBlockSize(256);
  std::string error;
  // The open succeeds although a text is left in error, so a message alone does not mean failure;
  // the return value decides. Three loops are cut in this file, yet a single message remains.
  ASSERT_TRUE(root->openEffect("Effects/loops-v3.txt", error)) << error;
  EXPECT_EQ(error, "Effect file line 84: connecting [Out] to [In] would close a loop; connection left out");
  ASSERT_EQ(root->getModuleCount(), 8);
  ADspModule* self = child(*root, "Self");
  EXPECT_TRUE(self->getMonoOutputs()[0]->getPushedInputs().empty());
  // Ring A feeds Ring B, and that connection stays. The one back from B to A would have closed the
  // ring, so the input of A has no source.
  EXPECT_EQ(child(*root, "Ring A")->getMonoInputs()[0]->getSource(), nullptr);
  EXPECT_EQ(child(*root, "Ring B")->getMonoInputs()[0]->getSource(),
            child(*root, "Ring A")->getMonoOutputs()[0]);

  // In -> St A -> St B -> St C -> Out, all at 0 dB.
  root->setActive(true);
  std::vector<float> inL(256, 0.0f), inR(256, 0.0f), l(256, 0.0f), r(256, 0.0f);
  // The 128 frames of delay move frame 10 to 138 and frame 20 to 148. Both lie below 256, so one
  // call to process() shows the whole result.
  inL[10] = 1.0f;
  inR[20] = 0.5f;
  float* outs[2] = {l.data(), r.data()};
  ASSERT_TRUE(root->process(inL.data(), inR.data(), outs, 256, false));
  EXPECT_FLOAT_EQ(l[138], 1.0f);
  EXPECT_FLOAT_EQ(r[148], 0.5f);
}

// lines of one section, read directly

class GraphReader : public ::testing::Test {
 protected:
  void SetUp() override { root_ = makeRoot(); }
  // A section "s" of the given version with the module blocks and connection lines.
  bool read(int version, const std::string& body) {
    text_ = "V|" + std::to_string(version) + "\nN|s\n" + (version == 9 ? "M|0\n" : "") + body;
    error_.clear();
    // Each read gets a fresh compound, so nothing carries over from the last one; module and
    // parameter pointers from an earlier read() in the same test are dead.
    root_ = makeRoot();
    // openEffect() is bypassed here, so the version has to be set by hand before a reader runs.
    root_->setFileVersion(version);
    if (version == 3) return root_->readEffectV3(text_, "s", error_);
    if (version == 8) return root_->readEffectV8(text_, "s", error_);
    if (version == 9) return EffectReaderV9(*root_).read(text_, "s", error_);
    return root_->readEffectV4(text_, "s", error_);
  }
  // First parameter of the i-th child; the child must exist and have a parameter, as the blocks
  // made by volume() do.
  ADspParam* vol(int i = 0) { return root_->getChildren()[static_cast<size_t>(i)]->getParamList()[0]; }

  std::unique_ptr<CompoundModule> root_;
  std::string text_, error_;
};

// A mono volume block (type 2) with the given parameter line.
std::string volume(const std::string& name, const std::string& paramLine,
                   const std::string& pins = "IM|1\n0|In\nIS|0\nOM|1\n0|Out\nOS|0\n") {
  return "2|1|2|" + name + "\n1\n" + paramLine + "\n" + pins;
}

// Controller 255 on a parameter line is "none": only parameters that learned a controller
// join the list that every controller change walks.
TEST_F(GraphReader, OnlyLearnedControllersJoinTheLearnedList) {
  // The eleventh field is the controller: 255 for A and 7 for B, with the other fields equal.
  ASSERT_TRUE(read(8, "2\n" + volume("A", "1|-30|30|0|0|Vol|0|1|0|1|255") +
                          volume("B", "1|-30|30|0|0|Vol|0|1|0|1|7") + "0\n0\n"))
      << error_;
  ASSERT_EQ(root_->getChildren().size(), 2u);
  EXPECT_EQ(vol(0)->getMidiController(), ADspParam::kNoController);
  EXPECT_EQ(vol(1)->getMidiController(), 7);
  // The list is kept by the engine root, not by the compound or the module, and is compared whole,
  // so an entry for A would fail the test.
  EXPECT_EQ(root_->getEngineRoot()->getLearnedParams(), std::vector<ADspParam*>{vol(1)});
}

TEST_F(GraphReader, ShortParameterLinesSetOnlyTheFieldsTheyHold) {
  // Three fields give value, minimum and maximum. The name stays the module's own "Vol" and views
  // stay off.
  ASSERT_TRUE(read(3, "1\n" + volume("A", "5|-10|10") + "0\n0\n")) << error_;
  EXPECT_FLOAT_EQ(vol()->getMin(), -10.0f);
  EXPECT_FLOAT_EQ(vol()->getMax(), 10.0f);
  EXPECT_FLOAT_EQ(vol()->getValue(), 5.0f);
  EXPECT_EQ(vol()->getName(), "Vol");
  EXPECT_FALSE(root_->getParamTweaks(vol())->getViewsEnabled());

  // Bounds before the value: 50 is outside the old bounds (-30..30), inside the new.
  ASSERT_TRUE(read(4, "1\n" + volume("B", "50|-100|100|0|1|Level|1|0.25|2|0") + "0\n0\n"));
  EXPECT_FLOAT_EQ(vol()->getValue(), 50.0f);
  EXPECT_EQ(vol()->getName(), "Level");
  EXPECT_TRUE(vol()->isSmoothing());
  EXPECT_EQ(vol()->getMidiCurve(), 2);
  EXPECT_FALSE(vol()->isChaosTarget());
  // The fifth field, 1 here, turns views on, which also puts the parameter into the compound's own
  // list.
  EXPECT_TRUE(root_->getParamTweaks(vol())->getViewsEnabled());
  EXPECT_EQ(root_->getParamList().size(), 1u) << "published on the compound's face";

  ASSERT_TRUE(read(8, "1\n" + volume("C", "1|-30|30|0|0|Vol|0|1|0|1|7") + "0\n0\n"));
  EXPECT_EQ(vol()->getMidiController(), 7);

  // Eleven fields in version 9: colour 0, 0, 0 with the has-colour flag.
  ASSERT_TRUE(read(9, "1\n" + volume("D", "1|-30|30|0|0|Vol|0|1|0|1|255") + "0\n0\n"));
  ParamTweaks* t = root_->getParamTweaks(vol());
  EXPECT_TRUE(t->getHasColour());
  EXPECT_EQ(t->getColour()->getRed(), 0);
  EXPECT_EQ(t->getColour()->getGreen(), 0);
  EXPECT_EQ(t->getColour()->getBlue(), 0);
}

TEST_F(GraphReader, CountsBeyondTheModulesListsReadOnlyWhatTheModuleHas) {
  // Two billion parameter lines announced; the module has one, so one is read.
  const std::string body =
      "2\n2|0|0|A\n2000000000\n1|-30|30|0|0|Vol|x\nIM|1\n2|Named In\nIS|0\nOM|1\n1|Out\nOS|0\n" +
      volume("B", "2|-30|30|0|0|Vol|x") + "1\n0|Out|1|Vol\n0\n";
  // Reading more than the one parameter line would swallow "IM|1" and shift everything after it.
  // That the pin names, flags and connection below come out right shows that the reader stopped in
  // the proper place.
  ASSERT_TRUE(read(3, body)) << error_;
  ADspModule* a = root_->getChildren()[0];
  EXPECT_EQ(a->getMonoInputs()[0]->getName(), "Named In");
  EXPECT_FALSE(root_->isExposed(a->getMonoInputs()[0])) << "flag 2 is not exposed";
  EXPECT_TRUE(root_->isExposed(a->getMonoOutputs()[0]));
  // The destination name is a parameter of module 1.
  auto* out = a->getMonoOutputs()[0];
  // Module 1 has no pin called "Vol", so the mono output is tied to the parameter of that name
  // instead.
  ASSERT_EQ(out->getConnectedParams().size(), 1u);
  EXPECT_EQ(out->getConnectedParams()[0], vol(1));
}

TEST_F(GraphReader, MissingPinsLeaveAMessageAndTheReadSucceeds) {
  const std::string two = volume("A", "0") + volume("B", "0");
  // The parameter line "0" sets the value alone. The first connection names an output that does
  // not exist, the second is valid.
  ASSERT_TRUE(read(3, "2\n" + two + "2\n0|Nope|1|In\n0|Out|1|In\n0\n"));
  EXPECT_EQ(error_, "Could not find mono output pin [Nope]");
  EXPECT_EQ(root_->getChildren()[1]->getMonoInputs()[0]->getSource(),
            root_->getChildren()[0]->getMonoOutputs()[0]) << "the next line still connects";
  // Both lines fail: "Nope" is not an input of module 1, and "Out" is a mono pin, so the stereo
  // search does not find it. The text left at the end is that of the stereo line.
  ASSERT_TRUE(read(3, "2\n" + two + "1\n0|Out|1|Nope\n1\n0|Out|1|In\n"));
  EXPECT_EQ(error_, "Could not find stereo output pin [Out]");
}

TEST_F(GraphReader, PinsOfANestedCompoundExposedAgainGoWithIt) {
  // The nested compound's face is the inner volume's pins; the outer section exposes them
  // once more. Removing the compound must drop them from the outer exposed list.
  const std::string body = "2\n20002|0|0|Sub\nSub\n0\nIM|1\n1|Sub In\nIS|0\nOM|1\n1|Sub Out\nOS|0\n" +
                           volume("After", "0", "IM|1\n1|In\nIS|0\nOM|1\n1|Out\nOS|0\n") + "0\n0\nN|Sub\n1\n" +
                           volume("Inner", "0", "IM|1\n1|In\nIS|0\nOM|1\n1|Out\nOS|0\n") + "0\n0\n";
  ASSERT_TRUE(read(3, body)) << error_;
  auto* sub = dynamic_cast<CompoundModule*>(root_->getChildren()[0]);
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(sub->getMonoInputs().size(), 1u);
  EXPECT_TRUE(root_->isExposed(sub->getMonoInputs()[0]));
  // Four pins are exposed before this, two of the nested compound and two of "After"; two remain.
  // The module "After" then moves to index 0, where the next removal finds it.
  root_->removeModule(sub);
  EXPECT_EQ(root_->getExposed().size(), 2u) << "the other module's pins stay";
  root_->removeModule(root_->getChildren()[0]);
  EXPECT_TRUE(root_->getExposed().empty());
}

// malformed sections

struct Malformed {
  const char* what;
  std::string body;  // after "V|3\nN|s\n"
  bool result;
  const char* message;  // part of the error text
  int modules;          // children of the compound afterwards
};

// Seven lines for a nested compound: the module line, the name of the section to read for it, no
// parameters and four empty pin lists.
std::string nest(const std::string& section) {
  return "20002|0|0|" + section + "\n" + section + "\n0\nIM|0\nIS|0\nOM|0\nOS|0\n";
}

std::string deepChain(int depth) {
  // The outer section holds S1, S1 holds S2 and so on, up to an empty last section. A depth of 40
  // goes past the limit of 32.
  std::string text = "1\n" + nest("S1") + "0\n0\n";
  for (int i = 1; i < depth; ++i)
    text += "N|S" + std::to_string(i) + "\n1\n" + nest("S" + std::to_string(i + 1)) + "0\n0\n";
  return text + "N|S" + std::to_string(depth) + "\n0\n0\n0\n";
}

// Eight copies of the next section at each of eight levels: 8^8 modules unless bounded.
std::string blowUp() {
  // The first level has no "N|" line because it continues the section "s" that read() has opened.
  // The text holds just 64 nested blocks, but following them all would make 8^8 = 16,777,216
  // modules at the last level.
  std::string text;
  for (int level = 0; level < 8; ++level) {
    if (level > 0) text += "N|L" + std::to_string(level) + "\n";
    text += "8\n";
    for (int k = 0; k < 8; ++k) text += nest("L" + std::to_string(level + 1));
    text += "0\n0\n";
  }
  return text + "N|L8\n0\n0\n0\n";
}

TEST_F(GraphReader, MalformedSectionsSkipOrStopWithAMessageNamingTheLine) {
  // Hides the fixture's vol() inside this test. It and the stereo block below take nine lines
  // each, which the expected line numbers rely on.
  const std::string vol = volume("Vol", "-6|-30|30|0|0|Gain|x");
  const std::string stereo = "3|1|2|Vol\n1\n0\nIM|0\nIS|1\n0|In\nOM|0\nOS|1\n0|Out\n";
  const Malformed cases[] = {
      {"unknown type id, block passed over", "2\n9999|0|0|Alien\n1\nparam\nIM|1\n0|x\nIS|0\nOM|0\nOS|0\n" +
           vol + "1\n0|Out|1|In\n0\n", true, "line 4: unknown module type 9999", 1},
      {"module index outside the section", "1\n" + vol + "1\n5|Out|0|In\n0\n", true,
       "line 14: module index 5 is outside module [s]", 1},
      {"negative module index", "1\n" + vol + "0\n1\n0|Out|-1|In\n", true,
       "line 15: module index -1 is outside", 1},
      {"section holding itself", "1\n" + nest("s") + "0\n0\n", false,
       "line 4: module [s] contains itself", 0},
      {"sections holding each other", "1\n" + nest("A") + "0\n0\nN|A\n1\n" + nest("B") +
           "0\n0\nN|B\n1\n" + nest("A") + "0\n0\n", false, "module [A] contains itself", 0},
      {"nesting too deep", deepChain(40), false, "nested more than 32 deep", 0},
      {"repeated nesting beyond the module bound", blowUp(), false, "more than 5000 modules", 0},
      {"over-long line", "1\n2|0|0|" + std::string(10000, 'x') + "\n", false,
       "line 4: longer than 9999 characters", 0},
      {"text ends inside the graph", "2\n" + vol, false, "line 13: the text ends inside module [s]", 1},
      {"count that does not scan", "1\n2|0|0|A\n1\n0\nIM|x\n", false, "line 7: expected a count", 1},
      {"module line that does not scan", "1\nnot a module\n", false,
       "line 4: expected a module line", 0},
      {"module count that does not scan", "many\n", false, "line 3: expected a count", 0},
      {"volume wired to itself", "1\n" + vol + "1\n0|Out|0|In\n0\n", true,
       "line 14: connecting [Out] to [In] would close a loop; connection left out", 1},
      {"two volumes in a ring", "2\n" + vol + vol + "2\n0|Out|1|In\n1|Out|0|In\n0\n", true,
       "line 24: connecting [Out] to [In] would close a loop", 2},
      {"three stereo volumes in a ring", "3\n" + stereo + stereo + stereo +
           "0\n3\n0|Out|1|In\n1|Out|2|In\n2|Out|0|In\n", true,
       "line 35: connecting [Out] to [In] would close a loop", 3},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(3, c.body), c.result);
    // Searched for as a part, since the full text may hold more, such as the words before the line
    // number.
    EXPECT_NE(error_.find(c.message), std::string::npos) << error_;
    EXPECT_EQ(root_->getModuleCount(), c.modules);
  }
}

TEST(EffectReadContext, FindsTheFirstSectionOfANameOnly) {
  const std::string text = "V|3\nN|a\nfirst\nN|b\nN|a\nsecond\nN|a \n";
  EffectReadContext context(text, 3);
  EffectLines lines(context.text());
  ASSERT_TRUE(context.findSection("a", lines));
  std::string line;
  ASSERT_TRUE(lines.next(line));
  EXPECT_EQ(line, "first");
  EXPECT_EQ(lines.lineNumber(), 3);
  EXPECT_TRUE(context.findSection("a ", lines));
  EXPECT_FALSE(context.findSection("c", lines));
}

}  // namespace effect_graph_test
