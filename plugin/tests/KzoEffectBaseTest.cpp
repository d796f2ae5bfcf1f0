/*
 * Drives the effect base the way a host does, through the function pointers in its record, and
 * checks the answers, the record's fields and the requests sent back. A probe effect appends a
 * short token to a string log from many of its overrides, so one string comparison shows which
 * ran, in what order and with what arguments. Requests to the host end in a callback that stores
 * them and answers from a table. That store and table are static, so a test that uses them resets
 * them before it builds its effect.
 */
#include "plugin/KzoEditorBase.h"
#include "plugin/KzoEffectBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kzo_effect_base_test {

// The record pointer is kept only as a yes or no, so a stored call stays valid to read after its
// effect is gone; ptr is kept as passed and may dangle.
struct HostCall {
  bool hadRecord;
  int32_t opcode;
  int32_t index;
  intptr_t value;
  void* ptr;
  float opt;
};

// A host callback that records every request and answers from a per-opcode table.
struct RecordingHost {
  // Static because the callback is a plain function with no object of its own. The contents
  // therefore survive from one test to the next until reset() runs.
  static inline std::vector<HostCall> calls;
  static inline intptr_t answers[64] = {};

  static intptr_t KZO_CALL callback(KzoEffectRecord* record, int32_t opcode, int32_t index, intptr_t value,
                                    void* ptr, float opt) {
    calls.push_back({record != nullptr, opcode, index, value, ptr, opt});
    // The range check keeps a negative opcode, or one of 64 and above, from indexing outside the
    // table; such a request is still recorded and gets 0.
    return opcode >= 0 && opcode < 64 ? answers[opcode] : 0;
  }
  static void reset() {
    calls.clear();
    std::memset(answers, 0, sizeof(answers));
  }
};

class ProbeEffect : public KzoEffectBaseX {
 public:
  // The base is given 4 programs and 6 parameters, so valid programs are 0 to 3. The deleted flag
  // must outlive the effect, because the destructor writes through it.
  explicit ProbeEffect(KzoHostCallback host = nullptr, bool* deleted = nullptr)
      : KzoEffectBaseX(host, 4, 6), deleted_(deleted) {}
  ~ProbeEffect() override {
    if (deleted_) *deleted_ = true;
  }

  intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override {
    // Keeps what the base's dispatch returned, apart from what the record's entry answers, since
    // the two differ for Close. It is static so that it can still be read once Close has deleted
    // the object.
    lastOwnAnswer = KzoEffectBaseX::dispatch(opcode, index, value, ptr, opt);
    return lastOwnAnswer;
  }
  static inline intptr_t lastOwnAnswer = -99;
  void renderBlock(float**, float** outputs, int32_t frames) override {
    log += "render" + std::to_string(frames) + ";";
    // The mark shows that the host's own buffers arrived. A caller must therefore pass at least
    // one output channel with room for one frame.
    outputs[0][0] = 1.0f;
  }
  void runEngine(float**, float**, int32_t frames) override { log += "run" + std::to_string(frames) + ";"; }
  void renderBlockDouble(double**, double**, int32_t frames) override {
    log += "double" + std::to_string(frames) + ";";
  }
  void setParameterValue(int32_t index, float value) override {
    log += "set" + std::to_string(index) + "=" + std::to_string(value) + ";";
  }
  float getParameterValue(int32_t index) override { return index * 0.25f; }
  void switchOn() override {
    // Logged before the base runs, so the capability question that the base may ask comes after
    // "on;" in the log.
    log += "on;";
    KzoEffectBaseX::switchOn();
  }
  void switchOff() override { log += "off;"; }
  void onClose() override { log += "close;"; }
  float getLevel() override { return level; }
  int32_t queryCapability(const char* text) override {
    log += std::string("cando:") + text + ";";
    return capability;
  }

  using KzoEffectBase::setFlag;

  std::string log;
  float level = 0.0f;
  int32_t capability = 0;

 private:
  bool* deleted_;
};

class KeyEditor : public KzoEditorBase {
 public:
  // Attaching hands the editor to the effect, which deletes it, so a test creates it with new and
  // never deletes it itself.
  explicit KeyEditor(KzoEffectBase* effect) : KzoEditorBase(effect) { effect->attachEditor(this); }
  bool keyPressed(const KzoKeyPress& key) override {
    last = key;
    return true;
  }
  KzoKeyPress last{};
};

TEST(KzoEffectBase, ConstructionFillsTheRecordWithTheContractDefaults) {
  ProbeEffect effect;
  const KzoEffectRecord* r = effect.getEffectRecord();
  EXPECT_EQ(r->signature, kzo::fourCC("KzoP"));
  // The first letter of the code sits in the highest byte, so a little-endian machine stores the
  // last letter, 'P', first.
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&r->signature)[0], 'P');  // lowest byte first
  EXPECT_EQ(r->programCount, 4);
  EXPECT_EQ(r->parameterCount, 6);
  EXPECT_EQ(r->inputCount, 1);
  EXPECT_EQ(r->outputCount, 2);
  EXPECT_EQ(r->capabilityFlags, kzo::flag::Replacing);
  EXPECT_EQ(r->speedRatio, 1.0f);
  EXPECT_EQ(r->pluginObject, static_cast<KzoEffectBase*>(&effect));
  EXPECT_EQ(r->hostData, nullptr);
  EXPECT_EQ(r->pluginId, kzo::fourCC("NoEf"));
  EXPECT_EQ(r->pluginVersion, 1);
  EXPECT_EQ(r->latencyFrames, 0);
  EXPECT_TRUE(r->dispatchEntry && r->processEntry && r->processAddEntry && r->processDoubleEntry &&
              r->setParameterEntry && r->getParameterEntry);
  EXPECT_EQ(effect.getSampleRate(), 44100.0f);
  EXPECT_EQ(effect.getBlockSize(), 1024);
  EXPECT_EQ(effect.getCurrentProgram(), 0);
  EXPECT_EQ(effect.getEditor(), nullptr);
}

TEST(KzoEffectBase, OpcodeAnswerTableOfAFreshEffect) {
  ProbeEffect effect;
  KzoEffectRecord* r = effect.getEffectRecord();
  struct Case {
    int32_t opcode;
    intptr_t value;
    float opt;
    intptr_t answer;
  };
  // The rows run in order on one effect, so state set by an early row is there for later ones. The
  // block size row leaves 256 frames and 48000 Hz behind, which is checked after the loop. The
  // rows for opcodes 80 and -1 lie outside the range the next loop covers and must answer 0 as
  // well.
  const Case cases[] = {
      {kzo::op::GetStandardVersion, 0, 0, 2400},
      {kzo::op::Reserved28, 0, 0, 1},
      {kzo::op::Reserved57, 0, 0, 1},
      {kzo::op::Reserved63, 0, 0, -1},
      {kzo::op::GetCategory, 0, 0, 0},
      {kzo::op::Identify, 0, 0, kzo::fourCC("NvEf")},
      {kzo::op::EchoValue, 777, 0, 777},
      {kzo::op::Reserved31, 5, 0, 1},
      {kzo::op::Reserved32, 5, 0, 1},
      {kzo::op::CanBeAutomated, 0, 0, 1},
      {kzo::op::GetVersion, 0, 0, 0},
      {kzo::op::SetBlockSizeAndRate, 256, 48000.0f, 1},
      {kzo::op::GetProgram, 0, 0, 0},
      {kzo::op::Open, 0, 0, 0},
      {kzo::op::Switch, 0, 0, 0},
      // editor opcodes without an editor
      {kzo::op::EditorOpen, 0, 0, 0},
      {kzo::op::EditorClose, 0, 0, 0},
      {kzo::op::EditorIdle, 0, 0, 0},
      {kzo::op::EditorKeyDown, 65, 0, 0},
      {kzo::op::EditorKeyUp, 65, 0, 0},
      {kzo::op::SetKnobStyle, 2, 0, 0},
      {kzo::op::VendorRequest, 0, 0, 0},
      {80, 0, 0, 0},
      {-1, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(r->dispatchEntry(r, c.opcode, 0, c.value, nullptr, c.opt), c.answer) << "opcode " << c.opcode;
  EXPECT_EQ(effect.getBlockSize(), 256);
  EXPECT_EQ(effect.getSampleRate(), 48000.0f);

  // Every other opcode from 36 to 79 is reserved and answers 0.
  for (int32_t opcode = 36; opcode <= 79; ++opcode) {
    if (opcode == 43 || opcode == 45 || opcode == 47 || opcode == 48 || opcode == 49 || opcode == 50 ||
        opcode == 51 || opcode == 56 || opcode == 57 || opcode == 58 || opcode == 59 || opcode == 60 ||
        opcode == 61 || opcode == 63 || opcode == 69 || opcode == 73)
      continue;
    // Index, value and opt are all non-zero and distinct, so an opcode that echoed one of them, as
    // EchoValue does, would not pass as 0.
    EXPECT_EQ(r->dispatchEntry(r, opcode, 1, 2, nullptr, 3.0f), 0) << "opcode " << opcode;
  }

  effect.setInstrumentFlag(true);
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::GetCategory, 0, 0, nullptr, 0), 2);
  // The instrument flag is added to the flags already there; Replacing must survive it.
  EXPECT_EQ(r->capabilityFlags, kzo::flag::Replacing | kzo::flag::Instrument);
}

TEST(KzoEffectBase, LevelIsScaledTo32767AndTruncated) {
  ProbeEffect effect;
  KzoEffectRecord* r = effect.getEffectRecord();
  effect.level = 0.5f;
  // 0.5 * 32767 is 16383.5, which truncation makes 16383; rounding to nearest would give 16384.
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::GetLevel, 0, 0, nullptr, 0), 16383);
  effect.level = 1.0f;
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::GetLevel, 0, 0, nullptr, 0), 32767);
}

TEST(KzoEffectBase, OnlyValueZeroSwitchesOffAndProgramsOutOfRangeAreIgnored) {
  ProbeEffect effect;
  KzoEffectRecord* r = effect.getEffectRecord();
  r->dispatchEntry(r, kzo::op::Switch, 0, 2, nullptr, 0);
  r->dispatchEntry(r, kzo::op::Switch, 0, -1, nullptr, 0);
  r->dispatchEntry(r, kzo::op::Switch, 0, 0, nullptr, 0);
  // Both 2 and -1 count as on. The second one runs switchOn again although the effect is already
  // on, so repeats are not filtered, and each run asks the capability question anew.
  EXPECT_EQ(effect.log, "on;cando:receiveKzoMidiEvent;on;cando:receiveKzoMidiEvent;off;");

  // Program 3 is the last of four and is taken first. The other three values must then leave it
  // alone: clamping would turn -1 into 0 and the final answer would no longer be 3.
  for (intptr_t program : {3, 4, 9, -1}) r->dispatchEntry(r, kzo::op::SetProgram, 0, program, nullptr, 0);
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::GetProgram, 0, 0, nullptr, 0), 3);
}

TEST(KzoEffectBase, CloseAnswersOneThroughTheEntryAndDeletesTheInstance) {
  bool deleted = false;
  // Must come from new, since Close deletes it. Neither the effect nor its record may be touched
  // after the call, which is why the results are read from the local flag and the static answer.
  auto* effect = new ProbeEffect(nullptr, &deleted);
  KzoEffectRecord* r = effect->getEffectRecord();
  ProbeEffect::lastOwnAnswer = -99;
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::Close, 0, 0, nullptr, 0), 1);
  EXPECT_EQ(ProbeEffect::lastOwnAnswer, 0);
  EXPECT_TRUE(deleted);
}

TEST(KzoEffectBase, EntryPointsReachTheirOperations) {
  ProbeEffect effect;
  KzoEffectRecord* r = effect.getEffectRecord();
  float left[4] = {}, right[4] = {};
  float* outs[] = {left, right};
  double dl[4] = {}, dr[4] = {};
  double* douts[] = {dl, dr};
  // Each entry gets its own frame count, so the log ties every entry to the operation it reached.
  // The null inputs do no harm because the probe's overrides never read them.
  r->processEntry(r, nullptr, outs, 4);
  r->processAddEntry(r, nullptr, outs, 3);
  r->processDoubleEntry(r, nullptr, douts, 2);
  r->setParameterEntry(r, 5, 0.5f);
  EXPECT_EQ(effect.log, "render4;run3;double2;set5=0.500000;");
  EXPECT_EQ(left[0], 1.0f);
  EXPECT_EQ(r->getParameterEntry(r, 2), 0.5f);
}

TEST(KzoEffectBase, KeyOpcodesPassCharacterLowByteOfValueAndTruncatedModifier) {
  ProbeEffect effect;
  auto* editor = new KeyEditor(&effect);  // deleted by the effect
  KzoEffectRecord* r = effect.getEffectRecord();
  EXPECT_EQ(r->capabilityFlags & kzo::flag::HasEditor, kzo::flag::HasEditor);
  // The character travels in index, the key in value and the modifier in opt. Of 0x1234 only the
  // low byte 0x34 is kept, and 1.9 is cut to 1.
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::EditorKeyDown, 'a', 0x1234, nullptr, 1.9f), 1);
  EXPECT_EQ(editor->last.character, 'a');
  EXPECT_EQ(editor->last.virtualKey, 0x34);
  EXPECT_EQ(editor->last.modifiers, 1);
  // The base editor answers no to the rest.
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::EditorKeyUp, 'a', 0, nullptr, 0), 0);
  // Starts as a non-null pointer that is never followed, so finding null afterwards proves that
  // the call cleared it, even though it answered 0.
  KzoEditorRect* rect = reinterpret_cast<KzoEditorRect*>(&effect);
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::EditorGetRect, 0, 0, &rect, 0), 0);
  EXPECT_EQ(rect, nullptr);
}

TEST(KzoEffectBase, ClearArrangementsNullsBothPointers) {
  ProbeEffect effect;
  KzoEffectRecord* r = effect.getEffectRecord();
  int dummy = 0;
  // Both start non-null so the clearing can be seen. The address of one travels as an integer in
  // value, the other's in ptr.
  void* a = &dummy;
  void* b = &dummy;
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::ClearArrangements, 0, reinterpret_cast<intptr_t>(&a), &b, 0), 0);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
}

TEST(KzoEffectBase, HostRequestsWithoutCallbackAreNotSent) {
  ProbeEffect effect;
  // With no callback each question falls back to a fixed or local answer: version 1, pins
  // connected, no time record, the effect's own 44100 Hz, and no to sending events or to a
  // capability.
  EXPECT_EQ(effect.askHostVersion(), 1);
  EXPECT_TRUE(effect.askInputConnected(0));
  EXPECT_TRUE(effect.askOutputConnected(0));
  EXPECT_EQ(effect.askHostTime(kzo::time::RequestMask), nullptr);
  EXPECT_FALSE(effect.sendEventsToHost(nullptr));
  EXPECT_EQ(effect.askHostSampleRate(), 44100);
  EXPECT_FALSE(effect.askHostCapability("sizeWindow"));
}

TEST(KzoEffectBase, HostRequestsCarryTheirArgumentsAndAnswersAreInterpreted) {
  RecordingHost::reset();
  ProbeEffect effect(RecordingHost::callback);
  KzoTimeInfo time{};
  // A host that answers 0 is read as version 1, the same as having no host callback.
  RecordingHost::answers[kzo::host::Version] = 0;
  EXPECT_EQ(effect.askHostVersion(), 1);
  RecordingHost::answers[kzo::host::Version] = 2400;
  EXPECT_EQ(effect.askHostVersion(), 2400);

  // The answer is inverted: 1 means not connected, so a host that ignores the question and returns
  // 0 leaves the pin connected.
  RecordingHost::answers[kzo::host::PinConnected] = 1;
  EXPECT_FALSE(effect.askOutputConnected(3));
  RecordingHost::answers[kzo::host::GetTime] = reinterpret_cast<intptr_t>(&time);
  EXPECT_EQ(effect.askHostTime(kzo::time::RequestMask), &time);
  // An answer of 2 is not success, though it is non-zero; 1 is.
  RecordingHost::answers[kzo::host::SendEvents] = 2;
  KzoEventListN<2> list;
  EXPECT_FALSE(effect.sendEventsToHost(list.list()));
  RecordingHost::answers[kzo::host::SendEvents] = 1;
  EXPECT_TRUE(effect.sendEventsToHost(list.list()));
  // The rate the host answers is also stored in the effect, replacing 44100.
  RecordingHost::answers[kzo::host::GetSampleRate] = 96000;
  EXPECT_EQ(effect.askHostSampleRate(), 96000);
  EXPECT_EQ(effect.getSampleRate(), 96000.0f);
  // An answer of 0 does not replace the block size, which stays at the default 1024.
  RecordingHost::answers[kzo::host::GetBlockSize] = 0;
  EXPECT_EQ(effect.askHostBlockSize(), 1024);
  RecordingHost::answers[kzo::host::CanDo] = -1;
  EXPECT_FALSE(effect.askHostCapability("sizeWindow"));
  EXPECT_FALSE(effect.askHostOpenFileDialog(nullptr));  // not sent
  effect.setParameterAndNotify(7, 0.75f);
  effect.announceEditStart(9);

  std::vector<HostCall>& c = RecordingHost::calls;
  // Stops the test before the indexing below could run past the end. The order is two version
  // questions, pin, time, two event lists, rate, block size, capability, automate and begin edit;
  // the refused file dialog adds none.
  ASSERT_EQ(c.size(), 11u);
  EXPECT_TRUE(c[0].hadRecord);
  EXPECT_EQ(c[2].opcode, kzo::host::PinConnected);
  EXPECT_EQ(c[2].index, 3);
  EXPECT_EQ(c[2].value, 1);  // an output
  EXPECT_EQ(c[3].opcode, kzo::host::GetTime);
  EXPECT_EQ(c[3].value, 0x2E01);
  EXPECT_EQ(c[4].ptr, list.list());
  EXPECT_EQ(c[8].opcode, kzo::host::CanDo);
  EXPECT_STREQ(static_cast<const char*>(c[8].ptr), "sizeWindow");
  // One entry only: setParameterAndNotify sets the value in the effect as well as telling the
  // host, while announceEditStart only tells the host.
  EXPECT_EQ(effect.log, "set7=0.750000;");
  EXPECT_EQ(c[9].opcode, kzo::host::Automate);
  EXPECT_EQ(c[9].index, 7);
  EXPECT_EQ(c[9].opt, 0.75f);
  EXPECT_EQ(c[10].opcode, kzo::host::BeginEdit);
  EXPECT_EQ(c[10].index, 9);
}

TEST(KzoEffectBase, SwitchingOnAsksForEventsWhenInstrumentOrWhenItCanReceiveMidi) {
  RecordingHost::reset();
  ProbeEffect effect(RecordingHost::callback);
  effect.switchOn();  // not an instrument, cannot receive: no request
  EXPECT_TRUE(RecordingHost::calls.empty());
  effect.capability = 1;
  effect.switchOn();
  ASSERT_EQ(RecordingHost::calls.size(), 1u);
  EXPECT_EQ(RecordingHost::calls[0].opcode, kzo::host::WantEvents);
  EXPECT_EQ(RecordingHost::calls[0].value, 1);
  effect.capability = 0;
  effect.setInstrumentFlag(true);
  // Drops the capability questions logged by the two earlier calls, so their absence from the next
  // comparison means something.
  effect.log.clear();
  effect.switchOn();
  EXPECT_EQ(effect.log, "on;");  // no capability question for an instrument
  // One request from the earlier switch on and one from this, although capability is back at 0:
  // being an instrument is enough.
  EXPECT_EQ(RecordingHost::calls.size(), 2u);
}

TEST(KzoEffectBase, TextHelpersFormatAndNeverWritePastTheBuffer) {
  ProbeEffect effect;
  struct Case {
    float value;
    const char* text;
  };
  // Text is cut, not rounded, to eight characters: -2.250000 loses its last zero. From 100000000
  // up, in either direction, the whole part no longer fits and "Huge!" stands instead.
  const Case floats[] = {{1.5f, "1.500000"},   {-2.25f, "-2.25000"}, {123456.7f, "123456.7"},
                         {12345678.0f, "12345678"}, {1e9f, "Huge!"},   {-1e8f, "Huge!"},
                         {0.0f, "0.000000"}};
  char text[32];
  for (const Case& c : floats) {
    effect.floatToText(c.value, text, sizeof(text));
    EXPECT_STREQ(text, c.text) << c.value;
  }
  effect.intToText(-42, text, sizeof(text));
  EXPECT_STREQ(text, "-42");
  effect.intToText(100000000, text, sizeof(text));
  EXPECT_STREQ(text, "Huge!");
  // Zero has no logarithm, so it gets its own text. A value of 10 gives 20 * log10(10) = 20.
  effect.decibelsToText(0.0f, text, sizeof(text));
  EXPECT_STREQ(text, "-oo");
  effect.decibelsToText(10.0f, text, sizeof(text));
  EXPECT_STREQ(text, "20.00000");
  // The text is the rate divided by the frames: 44100 / 441 = 100 Hz.
  effect.framesToHzText(441.0f, text, sizeof(text));
  EXPECT_STREQ(text, "100.0000");

  char small[5];
  std::memset(small, 'x', sizeof(small));
  // The size of 4 includes the terminator, leaving three characters. The fifth byte lies beyond
  // that size and must keep its 'x'.
  effect.floatToText(1.5f, small, 4);
  EXPECT_STREQ(small, "1.5");
  EXPECT_EQ(small[4], 'x');
}

}  // namespace kzo_effect_base_test
