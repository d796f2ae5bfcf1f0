/*
 * Turns a cutoff and a grid size K into a symmetric FIR filter and runs audio through it as
 * low-pass, high-pass or two-band split. A target amplitude is sampled at K frequencies from 0 to
 * pi, a linear system is solved for half of the impulse response, and the filter mirrors that half
 * into 2K - 1 taps. The module keeps two filters: a parameter check designs into the idle one, the
 * process calls feed it beside the current one until its history is filled, and then the two
 * change roles.
 */
#include "modules/FirFilters.h"
#include "engine/kernel/Blocks.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const char* const fir::kSingularMatrixText = "Singular matrix solving set of linear equations";

namespace {

using blocks::kPi;

// With K = 1 the grid step pi / (K - 1) would divide by zero; above kMaxPoints the taps would
// outgrow the filter's arrays.
int clampPoints(int points) { return std::clamp(points, 2, fir::kMaxPoints); }

// The smaller push result; -1 (nothing connected) is the largest as an unsigned number.
int32_t smallerResult(int32_t a, int32_t b) {
  // For example, -1 and 64 give 64: a connected output outweighs an unconnected one, and the
  // result is -1 only when both are.
  return static_cast<uint32_t>(a) <= static_cast<uint32_t>(b) ? a : b;
}

}  // namespace

// ---- DoubleVector

DoubleVector::DoubleVector(int size) { resize(size); }

// The member initialisers make this an empty vector first, so the assignment can reserve as usual.
// The copy's capacity is the other's size, not its capacity.
DoubleVector::DoubleVector(const DoubleVector& other) { *this = other; }

// Storage is kept when it is large enough, which is what lets the solver copy its inputs on each
// design without allocating.
DoubleVector& DoubleVector::operator=(const DoubleVector& other) {
  if (this == &other) return *this;
  if (other.size_ > capacity_) reserve(other.size_);
  std::copy(other.items_.get(), other.items_.get() + other.size_, items_.get());
  size_ = other.size_;
  return *this;
}

// Only the first size_ items are carried over; the room after them is uninitialised until resize()
// fills it. Pointers from data() are invalid after a growth.
void DoubleVector::reserve(int capacity) {
  if (capacity <= capacity_ || capacity <= 0) return;
  std::unique_ptr<double[]> items(new double[static_cast<size_t>(capacity)]);
  std::copy(items_.get(), items_.get() + size_, items.get());
  items_ = std::move(items);
  capacity_ = capacity;
}

void DoubleVector::resize(int size, const double* source, int stride) {
  if (size < 0) size = 0;
  reserve(size);
  // k counts the new items from 0, so growing from 2 to 4 with stride 2 puts source[0] in item 2
  // and source[2] in item 3. Shrinking only lowers size_; resize(0) followed by resize(n)
  // therefore zeroes all n items and keeps the storage.
  for (int i = size_, k = 0; i < size; ++i, ++k) items_[i] = source ? source[k * stride] : 0.0;
  size_ = size;
}

// ---- LinearMatrix

LinearMatrix::LinearMatrix(int rows, int columns) { resize(rows, columns); }

// Entries that were there before keep their values, and rows beyond a smaller size stay stored, so
// a caller that reuses a matrix must write each entry, as designFirFromPoints() does.
void LinearMatrix::resize(int rows, int columns) {
  if (static_cast<int>(rows_data_.size()) < rows) rows_data_.resize(rows);
  for (int r = 0; r < rows; ++r) {
    rows_data_[r].resize(std::min(rows_data_[r].size(), columns));
    rows_data_[r].resize(columns);
  }
  rows_ = rows;
  columns_ = columns;
}

void LinearMatrix::copyFrom(const LinearMatrix& other) {
  if (static_cast<int>(rows_data_.size()) < other.rows_) rows_data_.resize(other.rows_);
  for (int r = 0; r < other.rows_; ++r) rows_data_[r] = other.rows_data_[r];
  rows_ = other.rows_;
  columns_ = other.columns_;
}

void LinearMatrix::getRow(int r, DoubleVector& out) const { out = rows_data_[r]; }

// Exchanging the values rather than the vectors leaves each row its own storage, so row pointers
// stay valid.
void LinearMatrix::swapRows(int a, int b) {
  DoubleVector& x = rows_data_[a];
  DoubleVector& y = rows_data_[b];
  for (int j = 0; j < columns_; ++j) std::swap(x[j], y[j]);
}

// Needs first < rows_. Dividing by the largest entry keeps the elimination factors at 1 or less in
// size, which limits the growth of rounding errors.
int LinearMatrix::findPivotRow(int column, int first) const {
  int best = first;
  double largest = std::fabs(at(first, column));
  for (int r = first + 1; r < rows_; ++r) {
    const double m = std::fabs(at(r, column));
    if (m > largest) {
      largest = m;
      best = r;
    }
  }
  return best;
}

// ---- FirDesignWork

FirDesignWork::FirDesignWork(int points)
    : matrix(points, points), rhs(points), solution(points), solverMatrix(points, points),
      solverRhs(points) {
  // The grid is only reserved, since designBand() sets its size; up to this many points it then
  // fits without reallocating.
  grid.reserve(points);
}

// ---- solver and design

bool solveLinearSystem(const LinearMatrix& a0, DoubleVector& x, const DoubleVector& b0,
                       LinearMatrix& a, DoubleVector& b) {
  // Gaussian elimination with row pivoting, on copies, so a0 and b0 stay intact. For rows (1, 2)
  // and (3, 4) with b = (5, 6), the rows are swapped, the factor is 1/3, and the second row
  // becomes 2/3 * x1 = 3; back substitution gives x1 = 4.5 and x0 = (6 - 18) / 3 = -4.
  const int n = a0.rows();
  a.copyFrom(a0);
  b = b0;
  for (int i = 0; i + 1 < n; ++i) {
    const int pivot = a.findPivotRow(i, i);
    // If even the largest candidate is practically zero, no row can eliminate this column, and
    // dividing by it would give huge or infinite values.
    if (std::fabs(a.at(pivot, i)) < 1e-50) return false;
    if (pivot != i) {
      a.swapRows(pivot, i);
      // The right side must follow the row swap. Columns are never swapped, so x comes out in its
      // original order.
      std::swap(b[pivot], b[i]);
    }
    const double* rowI = a.row(i).data();
    for (int k = i + 1; k < n; ++k) {
      double* rowK = a.row(k).data();
      if (rowK[i] == 0.0) continue;
      const double f = rowK[i] / rowI[i];
      rowK[i] = 0.0;
      for (int j = i + 1; j < n; ++j) rowK[j] -= f * rowI[j];
      b[k] -= f * b[i];
    }
  }
  // The last pivot is tested too: a zero there would fill the filter with infinities.
  if (n > 0 && std::fabs(a.at(n - 1, n - 1)) < 1e-50) return false;
  // x is first written here, after the last singularity test, so a failed solve leaves the
  // previous solution in place.
  x.resize(0);
  x.resize(n);
  // Runs upwards from the last row, because row i needs each x[j] with j > i already solved.
  for (int i = n - 1; i >= 0; --i) {
    double sum = b[i];
    const double* rowI = a.row(i).data();
    for (int j = i + 1; j < n; ++j) sum -= rowI[j] * x[j];
    x[i] = sum / rowI[i];
  }
  return true;
}

bool solveLinearSystem(const LinearMatrix& a, DoubleVector& x, const DoubleVector& b) {
  LinearMatrix workMatrix;
  DoubleVector workRhs;
  return solveLinearSystem(a, x, b, workMatrix, workRhs);
}

// A symmetric filter has the amplitude h[0] + 2 * sum of h[j] * cos(j * w), apart from its delay,
// so each point gives one equation in the K unknowns. With K = 2, amplitude 1 at 0 and 0 at pi,
// h[0] + 2 h[1] = 1 and h[0] - 2 h[1] = 0 give h = (0.5, 0.25), thus taps 0.25, 0.5, 0.25. Two
// equal frequencies would give equal rows and a singular system.
bool designFirFromPoints(FirFilter& filter, const std::vector<FirPoint>& points,
                         FirDesignWork& work) {
  const int k = static_cast<int>(points.size());
  if (k < 1 || k > fir::kMaxPoints) return false;
  work.matrix.resize(k, k);
  work.rhs.resize(0);
  work.rhs.resize(k);
  for (int i = 0; i < k; ++i) {
    double* row = work.matrix.row(i).data();
    row[0] = 1.0;
    for (int j = 1; j < k; ++j) row[j] = 2.0 * std::cos(j * points[i].frequency);
    work.rhs[i] = points[i].amplitude;
  }
  if (!solveLinearSystem(work.matrix, work.solution, work.rhs, work.solverMatrix, work.solverRhs))
    return false;
  filter.setCoefficients(work.solution.data(), k);
  return true;
}

namespace {

// Low-pass (or high-pass) target: a raised-cosine transition four grid steps wide.
bool designBand(FirFilter& filter, double cutoff, double sampleRate, int points, double gain,
                bool highPass, FirDesignWork& work) {
  // Frequencies are in radians per sample, with the corner in the middle of the transition. At
  // 1000 Hz, 48000 Hz and K = 50, the step is 0.0641, wc is 0.1309, and the transition runs from
  // 0.0027 to 0.2591, so grid points 1 to 4 lie inside it.
  const int k = clampPoints(points);
  const double step = kPi / (k - 1);
  const double wc = 2.0 * kPi * cutoff / sampleRate;
  const double lower = wc - 2.0 * step;
  const double upper = wc + 2.0 * step;
  work.grid.resize(k);
  for (int i = 0; i < k; ++i) {
    const double w = i * kPi / (k - 1);
    double amplitude;
    if (w <= lower) {
      amplitude = highPass ? 0.0 : gain;
    } else if (w >= upper) {
      amplitude = highPass ? gain : 0.0;
    } else {
      // c falls from 1 at lower through 0 at wc to -1 at upper, so the amplitude at the corner is
      // half the gain. In the example above, point 1 has c = 0.73 and a low-pass amplitude of
      // 0.865 times the gain; the high-pass takes the remaining 0.135.
      const double c = std::cos(kPi * (w - lower) / (4.0 * step));
      amplitude = gain * (highPass ? 1.0 - c : 1.0 + c) / 2.0;
    }
    work.grid[i] = FirPoint{w, amplitude};
  }
  return designFirFromPoints(filter, work.grid, work);
}

}  // namespace

bool designLowPassFir(FirFilter& filter, double cutoff, double sampleRate, int points,
                      double gain, FirDesignWork& work) {
  return designBand(filter, cutoff, sampleRate, points, gain, false, work);
}

bool designHighPassFir(FirFilter& filter, double cutoff, double sampleRate, int points,
                       double gain, FirDesignWork& work) {
  return designBand(filter, cutoff, sampleRate, points, gain, true, work);
}

bool designLowPassFir(FirFilter& filter, double cutoff, double sampleRate, int points, double gain) {
  // Sized with the same clamp that designBand() applies, so the storage fits the grid actually
  // used.
  FirDesignWork work(clampPoints(points));
  return designLowPassFir(filter, cutoff, sampleRate, points, gain, work);
}

bool designHighPassFir(FirFilter& filter, double cutoff, double sampleRate, int points, double gain) {
  FirDesignWork work(clampPoints(points));
  return designHighPassFir(filter, cutoff, sampleRate, points, gain, work);
}

// ---- FirFilter

FirFilter::FirFilter() {
  // Until a design succeeds the filter has a single zero tap and its output is silence, save for
  // the tiny constant convolve() adds.
  std::fill(std::begin(coefficients_), std::end(coefficients_), 0.0f);
  clear();
}

void FirFilter::clear() noexcept {
  std::fill(std::begin(left_.values), std::end(left_.values), 0.0f);
  std::fill(std::begin(right_.values), std::end(right_.values), 0.0f);
  left_.head = 0;
  right_.head = 0;
}

// half[0] is the centre tap and half[j] goes to both sides of it: 50 points give 99 taps with the
// centre at index 49. The largest case, 100 points, gives 199 taps and fits kMaxTaps.
void FirFilter::setCoefficients(const double* half, int points) {
  points = std::clamp(points, 1, fir::kMaxPoints);
  taps_ = 2 * points - 1;
  centre_ = points - 1;
  coefficients_[centre_] = static_cast<float>(half[0]);
  for (int j = 1; j < points; ++j)
    coefficients_[centre_ - j] = coefficients_[centre_ + j] = static_cast<float>(half[j]);
  // Needed for more than silence: push() wraps head only when it equals taps_, so a head left over
  // from a longer filter could run past the end of the line.
  clear();
}

// ---- FirModule

FirModule::FirModule(Kind kind, const char* helpText, int typeId, std::string name,
                     float sampleRate, int stereo, CompoundModule* owner)
    : ADspModule(typeId, std::move(name),
                 sampleRate > 0.0f ? static_cast<unsigned>(sampleRate) : 0u, owner, true),
      kind_(kind),
      stereo_(stereo != 0),
      current_(&filters_[0]),
      work_(fir::kMaxPoints) {
  const bool split = kind == Kind::kCrossover;
  const char* outName = split ? "Out L" : "Out";
  if (stereo_) {
    inS_ = new InputPinS(this, "In", StereoBinding::of<&FirModule::processStereo>(this), true);
    addInputPinS(inS_);
    outS_[0] = new OutputPinS(this, outName, true);
    addOutputPinS(outS_[0]);
    if (split) {
      outS_[1] = new OutputPinS(this, "Out H", true);
      addOutputPinS(outS_[1]);
    }
  } else {
    inM_ = new InputPinM(this, "In", MonoBinding::of<&FirModule::processMono>(this), true);
    addInputPinM(inM_);
    outM_[0] = new OutputPinM(this, outName, true);
    addOutputPinM(outM_[0]);
    if (split) {
      outM_[1] = new OutputPinM(this, "Out H", true);
      addOutputPinM(outM_[1]);
    }
  }
  freq_ = new FreqParam(this, "Freq", 20.0f, 20000.0f, 1000.0f, false, false);
  addParam(freq_);
  // This sets the grid points K, not the tap count: a value of 50 makes 99 taps and a delay of 49
  // samples.
  taps_ = new IntegerParam(this, "Taps", 2.0f, 100.0f, 50.0f, false, false);
  addParam(taps_);

  designCutoff_ = freq_->valueAt(0);
  designTaps_ = static_cast<int>(std::trunc(taps_->valueAt(0)));
  // Must be set before design(), which reads the rate from this member.
  designRate_ = getSampleRate();
  design(*current_, designCutoff_, designTaps_);

  // The check interval is 50 ms in samples, 2400 at 48000 Hz. The zero countdown makes the first
  // tick check at once.
  checkInterval_ = static_cast<int>(sampleRate * 50.0f / 1000.0f);
  countdown_ = 0;
  registerSlowTick();

  setHelpText(helpText);
  freq_->setHelpText(std::string(helpText) + "A");
  taps_->setHelpText(std::string(helpText) + "B");
}

FirModule::~FirModule() {
  // Takes the module off the clock's observers, so that the clock is not left with a pointer to a
  // destroyed object.
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

// The crossover is designed as a low-pass; its high band is made by subtraction while it runs.
// designCount_ counts attempts, including failed ones.
bool FirModule::design(FirFilter& filter, float cutoff, int points) {
  ++designCount_;
  if (kind_ == Kind::kHighPass)
    return designHighPassFir(filter, cutoff, designRate_, points, 1.0, work_);
  return designLowPassFir(filter, cutoff, designRate_, points, 1.0, work_);
}

// As a new module starts: the parameters' design is current at once (a filter starting
// empty needs no warm-up) and the next tick checks them again.
void FirModule::reset() {
  pending_ = nullptr;
  warmUp_ = 0;
  countdown_ = 0;
  const float cutoff = freq_->valueAt(0);
  const int points = static_cast<int>(std::trunc(taps_->valueAt(0)));
  const double rate = getSampleRate();
  if (cutoff != designCutoff_ || points != designTaps_ || rate != designRate_) {
    designCutoff_ = cutoff;
    designTaps_ = points;
    designRate_ = rate;
    design(*current_, cutoff, points);
  }
  // Still needed when the parameters are unchanged, since only a new design clears the filter by
  // itself.
  current_->clear();
}

// The designs stay; only the histories go.
void FirModule::silenced() {
  // Zero histories are what a long enough silence would have left, so a warm-up in progress can
  // keep its count.
  current_->clear();
  if (pending_) pending_->clear();
}

void FirModule::tick(int frames) {
  countdown_ -= frames;
  if (countdown_ > 0) return;
  countdown_ = checkInterval_;
  const float cutoff = freq_->valueAt(0);
  const int points = static_cast<int>(std::trunc(taps_->valueAt(0)));
  const double rate = getSampleRate();
  if (cutoff == designCutoff_ && points == designTaps_ && rate == designRate_) return;
  // Recorded before the design is tried, so a singular system is not solved again at each check;
  // the next attempt waits for a changed value.
  designCutoff_ = cutoff;
  designTaps_ = points;
  designRate_ = rate;
  // The filter that is not current; a pending one not yet taken over is replaced.
  FirFilter* next = current_ == &filters_[0] ? &filters_[1] : &filters_[0];
  if (design(*next, cutoff, points)) {
    pending_ = next;
    // One sample more than the 2K - 1 taps, enough to fill the pending delay line: 100 samples for
    // 50 points.
    warmUp_ = 2 * points;
  } else {
    pending_ = nullptr;
    warmUp_ = 0;
  }
}

// Silent blocks go past both filters, so their histories and the warm-up count do not move here.
int32_t FirModule::sendSilent(const float* left, const float* right, int frames, int32_t tag) {
  if (kind_ == Kind::kCrossover) {
    if (stereo_) {
      outS_[0]->send(left, right, frames, tag, true);
      return outS_[1]->send(left, right, frames, tag, true);
    }
    outM_[0]->send(left, frames, tag, true);
    return outM_[1]->send(left, frames, tag, true);
  }
  if (stereo_) return outS_[0]->send(nullptr, nullptr, fir::kBlock, 0, true);
  return outM_[0]->send(nullptr, fir::kBlock, 0, true);
}

// A call with zero frames asks for the delay: the tag travels on with this filter's K - 1 samples
// added, so a tag of 10 becomes 59 for K = 50. tick(0) first makes a check that is already due, as
// after construction or reset(), so the answer matches the present parameters.
int32_t FirModule::sendDelayQuery(int32_t tag) {
  tick(0);
  const int32_t delayed = tag + (designTaps_ - 1);
  int32_t result = stereo_ ? outS_[0]->send(nullptr, nullptr, 0, delayed, false)
                           : outM_[0]->send(nullptr, 0, delayed, false);
  if (kind_ == Kind::kCrossover)
    result = smallerResult(result, stereo_ ? outS_[1]->send(nullptr, nullptr, 0, delayed, false)
                                           : outM_[1]->send(nullptr, 0, delayed, false));
  return result;
}

// low_ holds the output of the plain low-pass and high-pass modules as well; high_ is used by the
// crossover only.
int32_t FirModule::sendBlock(int frames, int32_t tag) {
  if (stereo_) {
    const int32_t low = outS_[0]->send(low_[0], low_[1], frames, tag, false);
    if (kind_ != Kind::kCrossover) return low;
    return smallerResult(low, outS_[1]->send(high_[0], high_[1], frames, tag, false));
  }
  const int32_t low = outM_[0]->send(low_[0], frames, tag, false);
  if (kind_ != Kind::kCrossover) return low;
  return smallerResult(low, outM_[1]->send(high_[0], frames, tag, false));
}

int32_t FirModule::processMono(const float* in, int frames, int32_t tag, bool silent) {
  if (silent) return sendSilent(in, nullptr, frames, tag);
  if (frames == 0) return sendDelayQuery(tag);
  // The work buffers hold kBlock samples, and n rather than frames is what gets sent on.
  const int n = std::min(frames, fir::kBlock);
  float* x = low_[0];
  float* h = high_[0];
  // The filters work in place on this copy, so the caller's buffer is left untouched.
  std::memcpy(x, in, sizeof(float) * n);
  const bool split = kind_ == Kind::kCrossover;
  int i = 0;
  // While a new design warms up it takes the input too; its output is dropped.
  for (; i < n && pending_; ++i) {
    if (warmUp_ > 0) {
      // A copy goes to the pending filter because x[i] must still reach the current one
      // unfiltered. Both histories advance together, at the cost of two convolutions per sample.
      float dropped = x[i], droppedHigh = 0.0f;
      if (split) pending_->splitMono(dropped, droppedHigh);
      else (void)pending_->filterMono(dropped);
      --warmUp_;
    }
    // The takeover can fall in the middle of a block. A warm-up longer than a block carries over:
    // 200 samples for K = 100 leave 72 after a block of 128. The filter given up here becomes the
    // one tick() designs into next.
    if (warmUp_ <= 0) {
      current_ = pending_;
      pending_ = nullptr;
    }
    if (split) current_->splitMono(x[i], h[i]);
    else x[i] = current_->filterMono(x[i]);
  }
  // Bound only after the warm-up loop, which may have changed current_; the remaining samples then
  // need no test for a pending filter.
  FirFilter& f = *current_;
  if (split) {
    for (; i < n; ++i) f.splitMono(x[i], h[i]);
  } else {
    for (; i < n; ++i) x[i] = f.filterMono(x[i]);
  }
  return sendBlock(n, tag);
}

// Works like processMono() on two channels. One warm-up count serves both, since each step pushes
// a sample into the left and the right line, so the channels change filters at the same sample.
int32_t FirModule::processStereo(const float* left, const float* right, int frames, int32_t tag,
                                 bool silent) {
  if (silent) return sendSilent(left, right, frames, tag);
  if (frames == 0) return sendDelayQuery(tag);
  const int n = std::min(frames, fir::kBlock);
  float* l = low_[0];
  float* r = low_[1];
  float* hl = high_[0];
  float* hr = high_[1];
  std::memcpy(l, left, sizeof(float) * n);
  std::memcpy(r, right, sizeof(float) * n);
  const bool split = kind_ == Kind::kCrossover;
  int i = 0;
  for (; i < n && pending_; ++i) {
    if (warmUp_ > 0) {
      float dl = l[i], dr = r[i], dhl = 0.0f, dhr = 0.0f;
      if (split) pending_->splitStereo(dl, dhl, dr, dhr);
      else pending_->filterStereo(dl, dr);
      --warmUp_;
    }
    if (warmUp_ <= 0) {
      current_ = pending_;
      pending_ = nullptr;
    }
    if (split) current_->splitStereo(l[i], hl[i], r[i], hr[i]);
    else current_->filterStereo(l[i], r[i]);
  }
  FirFilter& f = *current_;
  if (split) {
    for (; i < n; ++i) f.splitStereo(l[i], hl[i], r[i], hr[i]);
  } else {
    for (; i < n; ++i) f.filterStereo(l[i], r[i]);
  }
  return sendBlock(n, tag);
}

// ---- the three modules

LpFir::LpFir(int typeId, std::string name, float sampleRate, int stereo, CompoundModule* owner)
    : FirModule(Kind::kLowPass, "LpFir", typeId, std::move(name), sampleRate, stereo, owner) {}

HpFir::HpFir(int typeId, std::string name, float sampleRate, int stereo, CompoundModule* owner)
    : FirModule(Kind::kHighPass, "HpFir", typeId, std::move(name), sampleRate, stereo, owner) {}

// Each high sample is the delayed input minus the low one, so the two outputs add up to the input
// delayed by K - 1 samples, within float rounding, whatever the cutoff.
FirCrossover::FirCrossover(int typeId, std::string name, float sampleRate, int stereo,
                           CompoundModule* owner)
    : FirModule(Kind::kCrossover, "FirCrossover", typeId, std::move(name), sampleRate, stereo,
                owner) {}
