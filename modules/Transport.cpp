/*
 * Turns button parameters into transport state and broadcasts it by parameter name to the modules
 * of the owning compound. tick compares each button with the state stored for it and acts only on
 * a difference; since it also writes buttons itself, it updates the stored state along with them.
 * processBlock then moves position_, counted in samples, and publishes it in seconds. The time
 * parameter class supplies the text form of that position.
 */
#include "modules/Transport.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "modules/UtilityCommon.h"

#include <cmath>
#include <cstdio>
#include <utility>

// ---- SaTimeParam

SaTimeParam::SaTimeParam(ADspModule* owner, std::string name, float min, float max,
                         float initial, bool published, bool smoothingRegistered)
    : ADspParam(owner, std::move(name), min, max, initial, published, smoothingRegistered) {
  setHelpText("TimeParam");
}

float SaTimeParam::parse(const std::string& text) const { return ADspParam::parse(text); }

// Splits by truncation, not rounding: 125.5 gives 125 whole seconds, 2 minutes, 5 seconds and 5
// tenths, shown as "2 : 5 . 5". For negative values each part carries its own sign. The limit on
// tenths matters once x lies beyond the million seconds that whole can hold.
void SaTimeParam::format(std::string& out, float x, bool) const {
  const int whole = utility::truncClamped(x, -1000000, 1000000);
  const int minutes = whole / 60;
  const int seconds = whole - 60 * minutes;
  const int tenths = utility::truncClamped((x - 60.0f * minutes - seconds) * 10.0f, -10, 10);
  char text[64];
  std::snprintf(text, sizeof text, "%d : %d . %d", minutes, seconds, tenths);
  out = text;
}

// ---- Transport

Transport::Transport(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  positionParam_ = new SaTimeParam(this, "Position", 0.0f, 600.0f, 0.0f, true, true);
  addParam(positionParam_);
  // The buttons start at 0 like the stored states, so a first tick with untouched buttons triggers
  // nothing.
  auto button = [this](const char* label) {
    auto* p = new IntegerParam(this, label, 0.0f, 1.0f, 0.0f, true, false);
    addParam(p);
    return p;
  };
  play_ = button("Play");
  record_ = button("Record");
  goStart_ = button("GoStart");
  goEnd_ = button("GoEnd");
  ffwd_ = button("Ffwd");
  rew_ = button("Rew");
  slowSpeedParam_ = new ADspParam(this, "SlowSpd", 1.0f, 4.0f, 1.4f, true, true);
  addParam(slowSpeedParam_);
  fastSpeedParam_ = new ADspParam(this, "FastSpd", 1.0f, 4.0f, 2.0f, true, true);
  addParam(fastSpeedParam_);
  speedDelayParam_ = new ADspParam(this, "SpdDelay", 0.0f, 10.0f, 2.0f, true, true);
  addParam(speedDelayParam_);
  stop_ = button("Stop");
  registerSlowTick();
}

Transport::~Transport() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

// Does nothing without an owning compound. Names are compared exactly, and every match in every
// child module is set, not just the first.
void Transport::sendToNamedParams(const std::string& name, float value) {
  CompoundModule* owner = getOwner();
  if (!owner) return;
  // Indexed walk: setting a parameter never changes the compound's module list.
  const std::vector<ADspModule*>& modules = owner->getChildren();
  for (size_t m = 0; m < modules.size(); ++m) {
    const std::vector<ADspParam*>& params = modules[m]->getParamList();
    for (size_t p = 0; p < params.size(); ++p)
      if (params[p]->getName() == name) params[p]->setValue(value, NotifyCode::ValueChanged);
  }
}

void Transport::restartGlobalClock() {
  if (GlobalClock* clock = getGlobalClock()) {
    // The clock can only be moved on from zero here, so it is reset and then advanced to the
    // position: 2 seconds at 48000 Hz is 96000 samples.
    clock->reset();
    clock->advance(utility::truncClamped(position_, 0, 0x7fffffff));
  }
}

void Transport::tick(int) {
  auto read = [](ADspParam* p) { return utility::truncClamped(p->valueAt(0), -1, 2); };
  slowSpeed_ = slowSpeedParam_->valueAt(0);
  fastSpeed_ = fastSpeedParam_->valueAt(0);
  speedDelay_ = speedDelayParam_->valueAt(0);

  const int p = read(play_);
  // Stored and read value differ only when the button has changed since the last tick, so a held
  // button acts once.
  if (p != playState_) {
    if (p == 0) {
      // Play is latched: only "Stop" ends it.
      playState_ = 1;
      play_->setValue(1.0f, NotifyCode::ValueChanged);
    } else {
      playState_ = p;
      sendToNamedParams("tRun", static_cast<float>(p));
      restartGlobalClock();
    }
  }

  const int s = read(stop_);
  // Pressing and releasing both count as a change, and either one ends playing and recording.
  if (s != stopState_) {
    stopState_ = s;
    // State and button are cleared together. If only the button were, the next tick would see Play
    // fall to 0 and latch it back to 1.
    playState_ = 0;
    play_->setValue(0.0f, NotifyCode::ValueChanged);
    recordState_ = 0;
    record_->setValue(0.0f, NotifyCode::ValueChanged);
    sendToNamedParams("tStop", static_cast<float>(s));
    sendToNamedParams("tRun", 0.0f);
    sendToNamedParams("tRecord", 0.0f);
    if (s == 1) sendToNamedParams("tRun", 0.0f);
  }

  const int r = read(record_);
  if (r != recordState_) {
    // Record is latched in the same way as Play.
    if (r == 0) {
      recordState_ = 1;
      record_->setValue(1.0f, NotifyCode::ValueChanged);
    } else {
      recordState_ = r;
      sendToNamedParams("tRecord", static_cast<float>(r));
      // Recording implies playing. Setting the state here as well keeps the next tick from taking
      // the changed Play button for a new press and restarting the clock again.
      playState_ = 1;
      play_->setValue(1.0f, NotifyCode::ValueChanged);
      sendToNamedParams("tRun", 1.0f);
      restartGlobalClock();
    }
  }

  const int g = read(goStart_);
  if (g != goStartState_) {
    goStartState_ = g;
    // Only the press acts; the release is just remembered so that the next press shows as a
    // change.
    if (g == 1) {
      sendToNamedParams("tPos", 0.0f);
      positionParam_->setValue(0.0f, NotifyCode::ValueChanged);
      position_ = 0.0;
      if (GlobalClock* clock = getGlobalClock()) clock->reset();
    }
  }

  const int e = read(goEnd_);
  if (e != goEndState_) {
    goEndState_ = e;
    if (e == 1) sendToNamedParams("tPos", 100000.0f);
  }

  const int f = read(ffwd_);
  if (f != ffwdState_) {
    ffwdState_ = f;
    sendToNamedParams("tSpeed", f != 0 ? slowSpeed_ : 1.0f);
  }

  const int w = read(rew_);
  if (w != rewState_) {
    // Rewinding changes direction and speed for the receivers, and the release puts both back to
    // forward at speed 1.
    rewState_ = w;
    if (w != 0) {
      sendToNamedParams("tDir", 0.0f);
      sendToNamedParams("tSpeed", slowSpeed_);
    } else {
      sendToNamedParams("tDir", 1.0f);
      sendToNamedParams("tSpeed", 1.0f);
    }
  }
}

void Transport::processBlock(int frames) {
  // Winding alone does not move the position; it only changes the rate while playing or recording.
  if (playState_ == 0 && recordState_ == 0) return;
  double advance = frames;
  // Fast forward wins when both are held. At speed 1.4 a block of 128 frames moves the position by
  // 179.2 samples, a fraction that the double keeps.
  if (ffwdState_ != 0) advance = frames * static_cast<double>(slowSpeed_);
  else if (rewState_ != 0) advance = -frames * static_cast<double>(slowSpeed_);
  position_ += advance;
  if (position_ < 0.0) position_ = 0.0;
  // The parameter is only a display of position_: tick does not read it back.
  positionParam_->setValue(static_cast<float>(position_ / getSampleRate()),
                           NotifyCode::ValueChanged);
}
