/*
 * Three modules turn musical settings into constant control blocks. Each constructor creates the
 * pins and parameters and joins the slow tick; each tick reads the parameters at frame 0, works
 * out a value and sends it through sendConstant. The tempo and note modules remember the inputs of
 * their last calculation and repeat it only when one changes, but they send on every tick all the
 * same. The destructors take the module off the parameter clock, if there is one.
 */
#include "modules/MusicalControls.h"

#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/UtilityCommon.h"

#include <cmath>
#include <utility>

namespace {

const char* const kUnits[] = {"1/16", "1/8", "1/6", "1/4", "1/3", "1/2"};
// Matched by index to kUnits, so the two lists must keep the same order and length; tick clamps
// the index to 0 to 5 for them.
const int kUnitDivisors[] = {16, 8, 6, 4, 3, 2};
const char* const kNotes[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Sends one value for a tick's block (128 frames when the tick gives none).
int32_t sendConstant(OutputPinM* pin, float value, int frames) {
  // A tick with zero or negative frames still sends a full block, so the value goes out even then.
  const int n = frames > 0 ? utility::blockFrames(frames) : utility::kBlockFrames;
  float block[utility::kBlockFrames];
  for (int i = 0; i < n; ++i) block[i] = value;
  return pin->send(block, n, 0, false);
}

}  // namespace

// ---- TempoControl

TempoControl::TempoControl(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  msec_ = new OutputPinM(this, "msec", true);
  addOutputPinM(msec_);
  tempo_ = new ADspParam(this, "Tempo", 30.0f, 250.0f, 120.0f, true, true);
  addParam(tempo_);
  unit_ = new EnumParam(this, "Unit", kUnits, 6, true);
  addParam(unit_);
  length_ = new IntegerParam(this, "Length", 1.0f, 64.0f, 1.0f, true, false);
  addParam(length_);
  length_->setScale(1.0f);
  registerSlowTick();
  setHelpText("TempoControl");
  tempo_->setHelpText("TempoControlA");
  unit_->setHelpText("TempoControlB");
  length_->setHelpText("TempoControlC");
}

TempoControl::~TempoControl() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

void TempoControl::tick(int frames) {
  float tempo = tempo_->valueAt(0);
  const HostTimeInfo* host = getHostTimeInfo();
  if (host && host->hasTempo()) {
    // Views show the host tempo (kept inside 30 to 250); the length uses it as it is.
    tempo = static_cast<float>(host->getTempo());
    tempo_->setValue(tempo, NotifyCode::ValueChanged);
  }
  const int unit = std::clamp(unit_->getSelectedIndex(), 0, 5);
  // Length is floored and clamped to 1 to 64, so a fractional setting such as 3.7 counts as 3.
  const int length = utility::truncClamped(std::floor(length_->valueAt(0)), 1, 64);
  // The stored length starts at 0 and the clamped one is at least 1, so the first tick is sure to
  // calculate.
  if (tempo != lastTempo_ || unit != lastUnit_ || length != lastLength_) {
    lastTempo_ = tempo;
    lastUnit_ = unit;
    lastLength_ = length;
    const float beat = 60000.0f / tempo;
    // The unit is a fraction of a beat: at tempo 120 a beat is 500 ms, and Unit 1/4 with Length 3
    // gives 500 * 3 / 4 = 375 ms.
    output_ = beat * static_cast<float>(length) / static_cast<float>(kUnitDivisors[unit]);
  }
  sendConstant(msec_, output_, frames);
}

// ---- FreqControl

FreqControl::FreqControl(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  msec_ = new OutputPinM(this, "msec", true);
  addOutputPinM(msec_);
  freq_ = new ADspParam(this, "Freq", 0.01f, 20000.0f, 10.0f, true, true);
  addParam(freq_);
  registerSlowTick();
  setHelpText("FreqControl");
  freq_->setHelpText("FreqControlA");
  msec_->setHelpText("FreqControlB");
}

FreqControl::~FreqControl() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

// Converts hertz to a period in milliseconds: the default 10 Hz gives 100, and the bottom of the
// range, 0.01 Hz, gives 100000.
void FreqControl::tick(int frames) { sendConstant(msec_, 1000.0f / freq_->valueAt(0), frames); }

// ---- NoteControl

NoteControl::NoteControl(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  msec_ = new OutputPinM(this, "msec", true);
  addOutputPinM(msec_);
  hz_ = new OutputPinM(this, "Hz", true);
  addOutputPinM(hz_);
  note_ = new EnumParam(this, "Note", kNotes, 12, true);
  addParam(note_);
  octave_ = new IntegerParam(this, "Octave", 0.0f, 9.0f, 3.0f, true, false);
  addParam(octave_);
  registerSlowTick();
  setHelpText("NoteControl");
  note_->setHelpText("NoteControlA");
  octave_->setHelpText("NoteControlB");
  msec_->setHelpText("NoteControlC");
  hz_->setHelpText("NoteControlD");
}

NoteControl::~NoteControl() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

void NoteControl::tick(int frames) {
  const int note = note_->getSelectedIndex();
  const int octave = utility::truncClamped(octave_->valueAt(0), 0, 9);
  // The stored octave starts at -1, outside the clamped 0 to 9, so the first tick sets frequency_
  // before the division below can meet its initial 0.
  if (note != lastNote_ || octave != lastOctave_) {
    lastNote_ = note;
    lastOctave_ = octave;
    // Semitones above the A at 13.75 Hz, negative below it. A in octave 5 gives 9 + 60 - 9 = 60,
    // five octaves up, so 32 * 13.75 = 440 Hz; C in octave 0 gives -9, about 8.18 Hz.
    const int n = note + 12 * octave - 9;
    const float exponent = static_cast<float>(n) * (1.0f / 12.0f);
    const float power = std::pow(2.0f, exponent);
    frequency_ = power * 13.75f;
  }
  sendConstant(msec_, 1000.0f / frequency_, frames);
  sendConstant(hz_, frequency_, frames);
}
