#include "modules/CombAllpass.h"

#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"
#include "modules/DynamicsCommon.h"
#include "modules/RoutingCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using routing::blockFrames;
using routing::FilterLine;
using routing::kBlockFrames;
using routing::kDenormalGuard;
using routing::kMaxLineLength;
using routing::kMaxStages;

void FilterLine::allocate() {
  left.reset(new float[kMaxLineLength]());
  right.reset(new float[kMaxLineLength]());
}

void FilterLine::clear(uint32_t entries) noexcept {
  entries = std::min(entries, kMaxLineLength);
  std::fill(left.get(), left.get() + entries, 0.0f);
  std::fill(right.get(), right.get() + entries, 0.0f);
}

void routing::LineModule::addInOut(bool stereo, MonoBinding mono, StereoBinding stereoIn) {
  if (stereo) {
    addInputPinS(new InputPinS(this, "In", stereoIn, false));
    stereoOut_ = new OutputPinS(this, "Out", false);
    addOutputPinS(stereoOut_);
  } else {
    addInputPinM(new InputPinM(this, "In", mono, false));
    monoOut_ = new OutputPinM(this, "Out", false);
    addOutputPinM(monoOut_);
  }
}

namespace {

// A length parameter as whole samples within the line.
uint32_t lineLengthOf(const ADspParam* param) {
  const float v = std::trunc(param->valueAt(0));
  return static_cast<uint32_t>(std::clamp(v, 1.0f, static_cast<float>(kMaxLineLength)));
}

// Runs the allpass over n samples from index p and returns the index after them. in and
// out may be the same block. Between two wraps of the index each sample reads and writes
// its own entry, so the stretch runs as one plain loop.
uint32_t runAllpass(float* line, uint32_t p, uint32_t length, float feedback, const float* in,
                    float* out, int n) noexcept {
  for (int i = 0; i < n;) {
    // An index past a shortened line runs one sample there, then wraps.
    const int m = p < length ? std::min(n - i, static_cast<int>(length - p)) : 1;
    float* entry = line + p;
    for (int j = 0; j < m; ++j) {
      const float x = in[i + j];
      const float b = entry[j] + kDenormalGuard;
      entry[j] = x + b * feedback;
      out[i + j] = b - x;
    }
    i += m;
    p += static_cast<uint32_t>(m);
    if (p >= length) p = 0;
  }
  return p;
}

// Runs the damped comb over n samples from index p, adding its output to out, and
// returns the index after them.
uint32_t runComb(float* line, uint32_t p, uint32_t length, float feedback, float damp,
                 float undamp, float& filter, const float* in, float* out, int n) noexcept {
  float f = filter;
  for (int i = 0; i < n; ++i) {
    const float y = line[p] + kDenormalGuard;
    f = y * undamp + f * damp + kDenormalGuard;
    line[p] = f * feedback + in[i];
    out[i] += y;
    if (++p >= length) p = 0;
  }
  filter = f;
  return p;
}

// Runs K damped combs of a stereo bank side by side over n frames, adding their outputs
// to outL and outR in stage order: the same arithmetic as runComb on each line. Within a
// stretch in which no line wraps, every frame reads an entry that no frame of the stretch
// has written, so reading the lines, writing them and summing run as plain loops, and only
// the 2K damping filters' own feedback stays serial, side by side.
template <int K>
void runCombsStereo(FilterLine* stages, float feedback, float damp, float undamp, const float* inL,
                    const float* inR, float* outL, float* outR, int n) noexcept {
  float* lineL[K];
  float* lineR[K];
  uint32_t p[K], length[K];
  float fL[K], fR[K];
  for (int k = 0; k < K; ++k) {
    lineL[k] = stages[k].left.get();
    lineR[k] = stages[k].right.get();
    p[k] = stages[k].position;
    length[k] = stages[k].length;
    fL[k] = stages[k].filterL;
    fR[k] = stages[k].filterR;
  }
  float yL[K][kBlockFrames], yR[K][kBlockFrames];  // the lines' outputs
  float uL[K][kBlockFrames], uR[K][kBlockFrames];  // their undamped parts, then the filters
  for (int i = 0; i < n;) {
    // An index past a shortened line runs one frame there, then wraps.
    int m = std::min(n - i, kBlockFrames);
    for (int k = 0; k < K; ++k) m = p[k] < length[k] ? std::min(m, static_cast<int>(length[k] - p[k])) : 1;
    for (int k = 0; k < K; ++k) {
      const float* fromL = lineL[k] + p[k];
      const float* fromR = lineR[k] + p[k];
      for (int j = 0; j < m; ++j) {
        yL[k][j] = fromL[j] + kDenormalGuard;
        yR[k][j] = fromR[j] + kDenormalGuard;
        uL[k][j] = yL[k][j] * undamp;
        uR[k][j] = yR[k][j] * undamp;
      }
    }
    for (int j = 0; j < m; ++j) {
      for (int k = 0; k < K; ++k) {
        fL[k] = uL[k][j] + fL[k] * damp + kDenormalGuard;
        fR[k] = uR[k][j] + fR[k] * damp + kDenormalGuard;
        uL[k][j] = fL[k];
        uR[k][j] = fR[k];
      }
    }
    for (int k = 0; k < K; ++k) {
      float* toL = lineL[k] + p[k];
      float* toR = lineR[k] + p[k];
      for (int j = 0; j < m; ++j) {
        toL[j] = uL[k][j] * feedback + inL[i + j];
        toR[j] = uR[k][j] * feedback + inR[i + j];
      }
      p[k] += static_cast<uint32_t>(m);
      if (p[k] >= length[k]) p[k] = 0;
    }
    for (int j = 0; j < m; ++j) {
      float sumL = outL[i + j];
      float sumR = outR[i + j];
      for (int k = 0; k < K; ++k) {
        sumL += yL[k][j];
        sumR += yR[k][j];
      }
      outL[i + j] = sumL;
      outR[i + j] = sumR;
    }
    i += m;
  }
  for (int k = 0; k < K; ++k) {
    stages[k].position = p[k];
    stages[k].filterL = fL[k];
    stages[k].filterR = fR[k];
  }
}

// Runs the stages of a stereo allpass bank in series from inL and inR into outL and outR:
// the arithmetic of runAllpass, stage after stage, on each channel. Within a stretch in
// which no line wraps, each frame reads and writes only its own entry of each line, so
// frames go through every stage in groups of four, the left and right of a group in
// registers from the first stage to the last.
void runAllpassesStereo(FilterLine* stages, int count, float feedback, const float* inL,
                        const float* inR, float* outL, float* outR, int n) noexcept {
  if (count == 0) {
    std::copy_n(inL, n, outL);
    std::copy_n(inR, n, outR);
    return;
  }
  for (int i = 0; i < n;) {
    // An index past a shortened line runs one frame there, then wraps.
    int m = n - i;
    for (int s = 0; s < count; ++s) {
      const FilterLine& st = stages[s];
      m = st.position < st.length ? std::min(m, static_cast<int>(st.length - st.position)) : 1;
    }
    int j = 0;
#if defined(__SSE2__)
    const __m128 vFeedback = _mm_set1_ps(feedback), vGuard = _mm_set1_ps(kDenormalGuard);
    for (; j + 4 <= m; j += 4) {
      __m128 xL = _mm_loadu_ps(inL + i + j);
      __m128 xR = _mm_loadu_ps(inR + i + j);
      for (int s = 0; s < count; ++s) {
        float* entryL = stages[s].left.get() + stages[s].position + j;
        float* entryR = stages[s].right.get() + stages[s].position + j;
        const __m128 bL = _mm_add_ps(_mm_loadu_ps(entryL), vGuard);
        const __m128 bR = _mm_add_ps(_mm_loadu_ps(entryR), vGuard);
        _mm_storeu_ps(entryL, _mm_add_ps(xL, _mm_mul_ps(bL, vFeedback)));
        _mm_storeu_ps(entryR, _mm_add_ps(xR, _mm_mul_ps(bR, vFeedback)));
        xL = _mm_sub_ps(bL, xL);
        xR = _mm_sub_ps(bR, xR);
      }
      _mm_storeu_ps(outL + i + j, xL);
      _mm_storeu_ps(outR + i + j, xR);
    }
#endif
    for (; j < m; ++j) {
      float xL = inL[i + j];
      float xR = inR[i + j];
      for (int s = 0; s < count; ++s) {
        float* entryL = stages[s].left.get() + stages[s].position + j;
        float* entryR = stages[s].right.get() + stages[s].position + j;
        const float bL = *entryL + kDenormalGuard;
        const float bR = *entryR + kDenormalGuard;
        *entryL = xL + bL * feedback;
        *entryR = xR + bR * feedback;
        xL = bL - xL;
        xR = bR - xR;
      }
      outL[i + j] = xL;
      outR[i + j] = xR;
    }
    for (int s = 0; s < count; ++s) {
      FilterLine& st = stages[s];
      st.position += static_cast<uint32_t>(m);
      if (st.position >= st.length) st.position = 0;
    }
    i += m;
  }
}

#if defined(__SSE2__)
// Four damped combs of a stereo bank with the lanes of one vector a channel, one comb a
// lane: the arithmetic of runCombsStereo<4>, operation for operation. Frames go in groups
// of four: each line's four entries are read as a vector, summed in stage order, turned
// round (a lane a comb) for the four steps of the damping filters, turned back and
// written. The filters add the guard only when a lane of either channel is small enough
// for it to count (dynamics::kGuardSpan): the same values, one addition less on their
// chains. Frames left over at a wrap run one at a time on runCombsStereo's operations.
// Fresh: outL and outR hold nothing yet and are written rather than added to (0 + y is y:
// a line's output, an entry plus the positive guard, is never -0).
template <bool Fresh>
void runCombsStereo4(FilterLine* stages, float feedback, float damp, float undamp,
                     const float* inL, const float* inR, float* outL, float* outR, int n) noexcept {
  static_assert(kDenormalGuard == dynamics::kDenormalGuard, "one guard for both spans");
  float* lines[2][4];
  uint32_t p[4], length[4];
  alignas(16) float filters[2][4];
  for (int k = 0; k < 4; ++k) {
    lines[0][k] = stages[k].left.get();
    lines[1][k] = stages[k].right.get();
    p[k] = stages[k].position;
    length[k] = stages[k].length;
    filters[0][k] = stages[k].filterL;
    filters[1][k] = stages[k].filterR;
  }
  const __m128 vDamp = _mm_set1_ps(damp), vUndamp = _mm_set1_ps(undamp);
  const __m128 vFeedback = _mm_set1_ps(feedback), vGuard = _mm_set1_ps(kDenormalGuard);
  const __m128 vSpan = _mm_set1_ps(dynamics::kGuardSpan);
  const __m128 vMagnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const float* in[2] = {inL, inR};
  float* out[2] = {outL, outR};
  for (int i = 0; i < n;) {
    // An index past a shortened line runs one frame there, then wraps.
    int m = n - i;
    for (int k = 0; k < 4; ++k) m = p[k] < length[k] ? std::min(m, static_cast<int>(length[k] - p[k])) : 1;
    int j = 0;
    if (m >= 4) {
      __m128 fL = _mm_load_ps(filters[0]), fR = _mm_load_ps(filters[1]);
      for (; j + 4 <= m; j += 4) {
        // u[c][q]: the undamped parts of frame q of the four combs of channel c.
        __m128 u[2][4];
        for (int c = 0; c < 2; ++c) {
          float* const* line = lines[c];
          const __m128 y0 = _mm_add_ps(_mm_loadu_ps(line[0] + p[0] + j), vGuard);
          const __m128 y1 = _mm_add_ps(_mm_loadu_ps(line[1] + p[1] + j), vGuard);
          const __m128 y2 = _mm_add_ps(_mm_loadu_ps(line[2] + p[2] + j), vGuard);
          const __m128 y3 = _mm_add_ps(_mm_loadu_ps(line[3] + p[3] + j), vGuard);
          float* to = out[c] + i + j;
          __m128 sum = Fresh ? y0 : _mm_add_ps(_mm_loadu_ps(to), y0);
          sum = _mm_add_ps(sum, y1);
          sum = _mm_add_ps(sum, y2);
          sum = _mm_add_ps(sum, y3);
          _mm_storeu_ps(to, sum);
          u[c][0] = _mm_mul_ps(y0, vUndamp);
          u[c][1] = _mm_mul_ps(y1, vUndamp);
          u[c][2] = _mm_mul_ps(y2, vUndamp);
          u[c][3] = _mm_mul_ps(y3, vUndamp);
          _MM_TRANSPOSE4_PS(u[c][0], u[c][1], u[c][2], u[c][3]);
        }
        for (int q = 0; q < 4; ++q) {
          __m128 tL = _mm_add_ps(u[0][q], _mm_mul_ps(fL, vDamp));
          __m128 tR = _mm_add_ps(u[1][q], _mm_mul_ps(fR, vDamp));
          const __m128 small = _mm_or_ps(_mm_cmplt_ps(_mm_and_ps(tL, vMagnitude), vSpan),
                                         _mm_cmplt_ps(_mm_and_ps(tR, vMagnitude), vSpan));
          if (__builtin_expect(_mm_movemask_ps(small) != 0, 0)) {
            tL = _mm_add_ps(tL, vGuard);
            tR = _mm_add_ps(tR, vGuard);
          }
          u[0][q] = fL = tL;
          u[1][q] = fR = tR;
        }
        for (int c = 0; c < 2; ++c) {
          _MM_TRANSPOSE4_PS(u[c][0], u[c][1], u[c][2], u[c][3]);  // u[c][k]: four frames of comb k
          float* const* line = lines[c];
          const __m128 x = _mm_loadu_ps(in[c] + i + j);
          for (int k = 0; k < 4; ++k)
            _mm_storeu_ps(line[k] + p[k] + j, _mm_add_ps(_mm_mul_ps(u[c][k], vFeedback), x));
        }
      }
      _mm_store_ps(filters[0], fL);
      _mm_store_ps(filters[1], fR);
    }
    for (; j < m; ++j) {
      for (int c = 0; c < 2; ++c) {
        float sum = Fresh ? 0.0f : out[c][i + j];
        for (int k = 0; k < 4; ++k) {
          float* entry = lines[c][k] + p[k] + j;
          const float y = *entry + kDenormalGuard;
          sum += y;
          float& f = filters[c][k];
          f = y * undamp + f * damp + kDenormalGuard;
          *entry = f * feedback + in[c][i + j];
        }
        out[c][i + j] = sum;
      }
    }
    for (int k = 0; k < 4; ++k) {
      p[k] += static_cast<uint32_t>(m);
      if (p[k] >= length[k]) p[k] = 0;
    }
    i += m;
  }
  for (int k = 0; k < 4; ++k) {
    stages[k].position = p[k];
    stages[k].filterL = filters[0][k];
    stages[k].filterR = filters[1][k];
  }
}
#endif

std::string stageName(int stage) {
  char text[32];
  std::snprintf(text, sizeof text, "Length%d", stage);
  return text;
}

}  // namespace

routing::LineBank::LineBank(int typeId, std::string name, double sampleRate, ModuleOwner owner,
                            int stages)
    : LineModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      stageCount_(std::clamp(stages, 0, kMaxStages)) {}

void routing::LineBank::addLengthParams(const char* helpText) {
  for (int s = 0; s < stageCount_; ++s) {
    lengths_[s] = new ADspParam(this, stageName(s), 1.0f, 2000.0f, 500.0f, false, false);
    addParam(lengths_[s]);
    lengths_[s]->setHelpText(helpText);
  }
}

// ---- AllPass

AllPass::AllPass(int typeId, std::string name, double sampleRate, ModuleOwner owner, bool stereo)
    : LineModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  addInOut(stereo, MonoBinding::of<&AllPass::processMono>(this),
           StereoBinding::of<&AllPass::processStereo>(this));
  length_ = new ADspParam(this, "Length", 1.0f, 2000.0f, 500.0f, false, false);
  addParam(length_);
  length_->setHelpText("AllPassA");
  feedbackParam_ = new ADspParam(this, "Feedback", 0.0f, 1.0f, 0.5f, false, true);
  addParam(feedbackParam_);
  feedbackParam_->setHelpText("AllPassB");
  setHelpText("AllPass");
  // The line is sized for the longest length here, so a block that arrives before the
  // first tick finds it, and a new length never allocates on the audio thread.
  line_.allocate();
  tick(1);
  reset();
  registerSlowTick();
}

void AllPass::reset() {
  line_.clear(line_.length);
  line_.position = 0;
}

void AllPass::tick(int) {
  const uint32_t length = lineLengthOf(length_);
  if (length != line_.length) {
    line_.length = length;
    reset();
  }
  feedback_ = feedbackParam_->valueAt(0);
}

int32_t AllPass::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (silent) return monoOut_->send(nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float out[kBlockFrames];
  line_.position = runAllpass(line_.left.get(), line_.position, line_.length, feedback_, buffer, out, n);
  return monoOut_->send(out, n, tag, false);
}

int32_t AllPass::processStereo(const float* left, const float* right, int frames, int32_t tag,
                               bool silent) noexcept {
  if (silent) return stereoOut_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float outL[kBlockFrames];
  float outR[kBlockFrames];
  // Both channels step the same index once per frame.
  const uint32_t start = line_.position;
  runAllpass(line_.left.get(), start, line_.length, feedback_, left, outL, n);
  line_.position = runAllpass(line_.right.get(), start, line_.length, feedback_, right, outR, n);
  return stereoOut_->send(outL, outR, n, tag, false);
}

// ---- AllPassBank

AllPassBank::AllPassBank(int typeId, std::string name, double sampleRate, ModuleOwner owner,
                         bool stereo, int stages)
    : LineBank(typeId, std::move(name), sampleRate, owner, stages) {
  addInOut(stereo, MonoBinding::of<&AllPassBank::processMono>(this),
           StereoBinding::of<&AllPassBank::processStereo>(this));
  addLengthParams("AllPassBankB");
  feedbackParam_ = new ADspParam(this, "Feedback", 0.0f, 1.0f, 0.5f, false, true);
  addParam(feedbackParam_);
  feedbackParam_->setHelpText("AllPassBankA");
  setHelpText("AllPassBank");
  for (int s = 0; s < stageCount_; ++s) stages_[s].allocate();
  tick(1);
  reset();
  registerSlowTick();
}

void AllPassBank::reset() {
  for (int s = 0; s < stageCount_; ++s) {
    stages_[s].clear(stages_[s].length);
    stages_[s].position = 0;
  }
}

void AllPassBank::tick(int) {
  for (int s = 0; s < stageCount_; ++s) {
    const uint32_t length = lineLengthOf(lengths_[s]);
    if (length != stages_[s].length) {
      stages_[s].length = length;
      reset();
    }
  }
  feedback_ = feedbackParam_->valueAt(0);
}

int32_t AllPassBank::processMono(const float* buffer, int frames, int32_t tag,
                                 bool silent) noexcept {
  if (silent) return monoOut_->send(nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float block[kBlockFrames];
  std::copy(buffer, buffer + n, block);
  for (int s = 0; s < stageCount_; ++s) {
    FilterLine& st = stages_[s];
    st.position = runAllpass(st.left.get(), st.position, st.length, feedback_, block, block, n);
  }
  return monoOut_->send(block, n, tag, false);
}

int32_t AllPassBank::processStereo(const float* left, const float* right, int frames, int32_t tag,
                                   bool silent) noexcept {
  if (silent) return stereoOut_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float blockL[kBlockFrames];
  float blockR[kBlockFrames];
  runAllpassesStereo(stages_, stageCount_, feedback_, left, right, blockL, blockR, n);
  return stereoOut_->send(blockL, blockR, n, tag, false);
}

// ---- Comb

Comb::Comb(int typeId, std::string name, double sampleRate, ModuleOwner owner, bool stereo)
    : LineModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  addInOut(stereo, MonoBinding::of<&Comb::processMono>(this),
           StereoBinding::of<&Comb::processStereo>(this));
  length_ = new ADspParam(this, "Length", 1.0f, 2000.0f, 500.0f, false, false);
  addParam(length_);
  length_->setHelpText("CombA");
  feedbackParam_ = new ADspParam(this, "Feedback", 0.0f, 1.0f, 0.5f, false, true);
  addParam(feedbackParam_);
  feedbackParam_->setHelpText("CombB");
  dampParam_ = new ADspParam(this, "Damp", 0.0f, 1.0f, 0.5f, false, true);
  addParam(dampParam_);
  dampParam_->setHelpText("CombC");
  setHelpText("Comb");
  // Damping starts from the "Damp" default; the length stays 0 until the first tick.
  damp_ = dampParam_->getDefaultValue();
  undamp_ = 1.0f - damp_;
  line_.allocate();
  reset();
  registerSlowTick();
}

void Comb::reset() {
  line_.clear(kMaxLineLength);
  line_.filterL = line_.filterR = 0.0f;
  line_.position = 0;
}

void Comb::tick(int) {
  line_.length = lineLengthOf(length_);
  feedback_ = feedbackParam_->valueAt(0);
  damp_ = dampParam_->valueAt(0);
  undamp_ = 1.0f - damp_;
}

int32_t Comb::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (silent) return monoOut_->send(nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float out[kBlockFrames] = {};
  line_.position = runComb(line_.left.get(), line_.position, line_.length, feedback_, damp_,
                           undamp_, line_.filterL, buffer, out, n);
  return monoOut_->send(out, n, tag, false);
}

int32_t Comb::processStereo(const float* left, const float* right, int frames, int32_t tag,
                            bool silent) noexcept {
  if (silent) return stereoOut_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float outL[kBlockFrames] = {};
  float outR[kBlockFrames] = {};
  const uint32_t start = line_.position;
  runComb(line_.left.get(), start, line_.length, feedback_, damp_, undamp_, line_.filterL, left,
          outL, n);
  line_.position = runComb(line_.right.get(), start, line_.length, feedback_, damp_, undamp_,
                           line_.filterR, right, outR, n);
  return stereoOut_->send(outL, outR, n, tag, false);
}

// ---- CombBank

CombBank::CombBank(int typeId, std::string name, double sampleRate, ModuleOwner owner,
                   bool stereo, int stages)
    : LineBank(typeId, std::move(name), sampleRate, owner, stages) {
  addInOut(stereo, MonoBinding::of<&CombBank::processMono>(this),
           StereoBinding::of<&CombBank::processStereo>(this));
  addLengthParams("CombBankC");
  feedbackParam_ = new ADspParam(this, "Feedback", 0.0f, 1.0f, 0.5f, false, true);
  addParam(feedbackParam_);
  feedbackParam_->setHelpText("CombBankA");
  dampParam_ = new ADspParam(this, "Damp", 0.0f, 1.0f, 0.5f, false, true);
  addParam(dampParam_);
  dampParam_->setHelpText("CombBankB");
  setHelpText("CombBank");
  damp_ = dampParam_->getDefaultValue();
  undamp_ = 1.0f - damp_;
  for (int s = 0; s < stageCount_; ++s) stages_[s].allocate();
  reset();
  registerSlowTick();
}

void CombBank::reset() {
  for (int s = 0; s < stageCount_; ++s) {
    stages_[s].clear(kMaxLineLength);
    stages_[s].filterL = stages_[s].filterR = 0.0f;
    stages_[s].position = 0;
  }
}

void CombBank::tick(int) {
  for (int s = 0; s < stageCount_; ++s) stages_[s].length = lineLengthOf(lengths_[s]);
  feedback_ = feedbackParam_->valueAt(0);
  damp_ = dampParam_->valueAt(0);
  undamp_ = 1.0f - damp_;
}

int32_t CombBank::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (silent) return monoOut_->send(nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float block[kBlockFrames] = {};
  for (int s = 0; s < stageCount_; ++s) {
    FilterLine& st = stages_[s];
    st.position = runComb(st.left.get(), st.position, st.length, feedback_, damp_, undamp_,
                          st.filterL, buffer, block, n);
  }
  return monoOut_->send(block, n, tag, false);
}

int32_t CombBank::processStereo(const float* left, const float* right, int frames, int32_t tag,
                                bool silent) noexcept {
  if (silent) return stereoOut_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float blockL[kBlockFrames];
  float blockR[kBlockFrames];
  int s = 0;
#if defined(__SSE2__)
  if (stageCount_ >= 4) {
    runCombsStereo4<true>(stages_, feedback_, damp_, undamp_, left, right, blockL, blockR, n);
    s = 4;
  }
#endif
  if (s == 0) {
    std::fill_n(blockL, n, 0.0f);
    std::fill_n(blockR, n, 0.0f);
  }
  for (; s + 4 <= stageCount_; s += 4) {
#if defined(__SSE2__)
    runCombsStereo4<false>(stages_ + s, feedback_, damp_, undamp_, left, right, blockL, blockR, n);
#else
    runCombsStereo<4>(stages_ + s, feedback_, damp_, undamp_, left, right, blockL, blockR, n);
#endif
  }
  for (; s + 2 <= stageCount_; s += 2)
    runCombsStereo<2>(stages_ + s, feedback_, damp_, undamp_, left, right, blockL, blockR, n);
  if (s < stageCount_)
    runCombsStereo<1>(stages_ + s, feedback_, damp_, undamp_, left, right, blockL, blockR, n);
  return stereoOut_->send(blockL, blockR, n, tag, false);
}
