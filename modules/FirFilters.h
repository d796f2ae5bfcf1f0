// Linear-phase FIR filters designed by frequency sampling. FirPoint, DoubleVector,
// LinearMatrix, FirDesignWork: the design's containers; FirFilter: one designed filter
// with its delay lines; FirModule: the modules' common work; LpFir, HpFir, FirCrossover.
#pragma once

#include "engine/kernel/Module.h"

#include <cstdint>
#include <memory>
#include <vector>

class CompoundModule;

namespace fir {
constexpr int kMaxPoints = 100;            // grid points K
constexpr int kMaxTaps = 2 * kMaxPoints;   // room for N = 2K - 1 taps
constexpr int kBlock = 128;
extern const char* const kSingularMatrixText;
}  // namespace fir

struct FirPoint {
  double frequency;  // radians per sample
  double amplitude;
};

// A resizable array of doubles; it only reallocates when it outgrows its capacity.
class DoubleVector {
 public:
  DoubleVector() = default;
  explicit DoubleVector(int size);
  DoubleVector(const DoubleVector& other);
  DoubleVector& operator=(const DoubleVector& other);

  void reserve(int capacity);
  // Keeps the existing items; new ones are read from source (every stride-th value)
  // or set to 0 without a source.
  void resize(int size, const double* source = nullptr, int stride = 1);

  int size() const { return size_; }
  int capacity() const { return capacity_; }
  double& operator[](int i) { return items_[i]; }
  double operator[](int i) const { return items_[i]; }
  double* data() { return items_.get(); }
  const double* data() const { return items_.get(); }

 private:
  std::unique_ptr<double[]> items_;
  int size_ = 0;
  int capacity_ = 0;
};

class LinearMatrix {
 public:
  LinearMatrix() = default;
  LinearMatrix(int rows, int columns);

  // Reuses the rows' storage when it is large enough; new entries are 0.
  void resize(int rows, int columns);
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  double& at(int row, int column) { return rows_data_[row][column]; }
  double at(int row, int column) const { return rows_data_[row][column]; }
  DoubleVector& row(int r) { return rows_data_[r]; }
  const DoubleVector& row(int r) const { return rows_data_[r]; }

  void getRow(int r, DoubleVector& out) const;  // a copy
  void copyFrom(const LinearMatrix& other);     // reuses this matrix's storage
  void swapRows(int a, int b);                  // element by element
  // The row at or below `first` with the largest |entry| in `column`; ties keep the earlier.
  int findPivotRow(int column, int first) const;

 private:
  int rows_ = 0;
  int columns_ = 0;
  std::vector<DoubleVector> rows_data_;
};

// Storage for one design of up to `points` grid points, sized once so that designing
// allocates nothing afterwards.
struct FirDesignWork {
  explicit FirDesignWork(int points = fir::kMaxPoints);
  std::vector<FirPoint> grid;
  LinearMatrix matrix;
  DoubleVector rhs;
  DoubleVector solution;
  LinearMatrix solverMatrix;  // the solver's copies
  DoubleVector solverRhs;
};

class FirFilter {
 public:
  FirFilter();

  void clear() noexcept;  // zeroes both delay lines

  float filterMono(float x) noexcept { return convolve(push(left_, x)); }
  void filterStereo(float& left, float& right) noexcept {
    left = convolve(push(left_, left));
    right = convolve(push(right_, right));
  }
  // The low band replaces the sample; high = the input delayed by M, minus low.
  void splitMono(float& x, float& high) noexcept {
    const float* d = push(left_, x);
    x = convolve(d);
    high = d[centre_] - x;
  }
  void splitStereo(float& left, float& highLeft, float& right, float& highRight) noexcept {
    splitMono(left, highLeft);
    const float* d = push(right_, right);
    right = convolve(d);
    highRight = d[centre_] - right;
  }

  // Taken by the design: N = 2 * centre + 1.
  void setCoefficients(const double* half, int points);

  int getTaps() const { return taps_; }
  int getCentre() const { return centre_; }
  float coefficient(int i) const { return coefficients_[i]; }
  const float* coefficients() const { return coefficients_; }

 private:
  // A delay line kept twice over, so the last N inputs always lie in one run.
  struct Line {
    float values[2 * fir::kMaxTaps];
    int head;  // where the oldest of the last N inputs lives
  };
  // Writes x as the newest input; returns d with d[0] the oldest and d[N - 1] = x.
  const float* push(Line& line, float x) noexcept {
    line.values[line.head] = x;
    line.values[line.head + taps_] = x;
    if (++line.head == taps_) line.head = 0;
    return line.values + line.head;
  }
  float convolve(const float* d) const noexcept {
    const int last = taps_ - 1;
    float y = coefficients_[centre_] * d[centre_];
    for (int i = 0; i < centre_; ++i) y += coefficients_[i] * (d[last - i] + d[i]);
    return y + 1e-20f;
  }

  float coefficients_[fir::kMaxTaps];
  Line left_;
  Line right_;
  int taps_ = 1;    // N
  int centre_ = 0;  // M = (N - 1) / 2
};

// Each returns false, with the filter unchanged, when the system is singular
// (fir::kSingularMatrixText). The versions without work storage allocate their own.
bool solveLinearSystem(const LinearMatrix& a, DoubleVector& x, const DoubleVector& b,
                       LinearMatrix& workMatrix, DoubleVector& workRhs);
bool solveLinearSystem(const LinearMatrix& a, DoubleVector& x, const DoubleVector& b);
bool designFirFromPoints(FirFilter& filter, const std::vector<FirPoint>& points,
                         FirDesignWork& work);
bool designLowPassFir(FirFilter& filter, double cutoff, double sampleRate, int points,
                      double gain, FirDesignWork& work);
bool designHighPassFir(FirFilter& filter, double cutoff, double sampleRate, int points,
                       double gain, FirDesignWork& work);
bool designLowPassFir(FirFilter& filter, double cutoff, double sampleRate, int points, double gain);
bool designHighPassFir(FirFilter& filter, double cutoff, double sampleRate, int points, double gain);

// The three modules differ in response and outputs only.
class FirModule : public ADspModule {
 public:
  enum class Kind { kLowPass, kHighPass, kCrossover };

  ~FirModule() override;
  void reset() override;
  void silenced() override;  // clears the signal memory
  void tick(int frames) override;  // the parameter check

  int32_t processMono(const float* in, int frames, int32_t tag, bool silent);
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent);

  bool isStereo() const { return stereo_; }
  const FirFilter& currentFilter() const { return *current_; }
  bool hasPendingFilter() const { return pending_ != nullptr; }
  int getWarmUpCount() const { return warmUp_; }
  int getDelay() const { return designTaps_ - 1; }
  int getCheckInterval() const { return checkInterval_; }
  int getDesignCount() const { return designCount_; }

 protected:
  FirModule(Kind kind, const char* helpText, int typeId, std::string name, float sampleRate,
            int stereo, CompoundModule* owner);

 private:
  bool design(FirFilter& filter, float cutoff, int points);
  int32_t sendSilent(const float* left, const float* right, int frames, int32_t tag);
  int32_t sendDelayQuery(int32_t tag);
  int32_t sendBlock(int frames, int32_t tag);

  Kind kind_;
  bool stereo_;
  InputPinM* inM_ = nullptr;
  InputPinS* inS_ = nullptr;
  OutputPinM* outM_[2] = {nullptr, nullptr};   // "Out" / "Out L", "Out H"
  OutputPinS* outS_[2] = {nullptr, nullptr};
  ADspParam* freq_;
  ADspParam* taps_;

  // Two filters: the current one and the other, which is the pending one while a
  // warm-up runs; a parameter check designs into the other and allocates nothing.
  FirFilter filters_[2];
  FirFilter* current_;
  FirFilter* pending_ = nullptr;
  FirDesignWork work_;
  int warmUp_ = 0;
  float designCutoff_ = 0.0f;
  int designTaps_ = 0;
  double designRate_ = 0.0;
  int checkInterval_;
  int countdown_ = 0;
  int designCount_ = 0;

  float low_[2][fir::kBlock];
  float high_[2][fir::kBlock];
};

class LpFir : public FirModule {
 public:
  LpFir(int typeId, std::string name, float sampleRate, int stereo, CompoundModule* owner);
};

class HpFir : public FirModule {
 public:
  HpFir(int typeId, std::string name, float sampleRate, int stereo, CompoundModule* owner);
};

class FirCrossover : public FirModule {
 public:
  FirCrossover(int typeId, std::string name, float sampleRate, int stereo, CompoundModule* owner);
};
