// rxonsets: checks that a rendered drum WAV plays the notes of a schedule, and draws it.
//
//   rxonsets WAV SCHEDULE BPM START [--plot PNG] [--block FRAMES] [--latency FRAMES] [--channels LIST]
//            [--silent LIST]
//
// WAV: 16-bit PCM (the test host's renders). SCHEDULE: "BEAT NOTE VELOCITY" lines (rxstyle
// --schedule); beat 0 is at frame START. Each scheduled note must start an onset within
// 5 ms of its frame: kicks (35, 36) with energy below 150 Hz, hi-hats (42, 44, 46) with
// energy above 5 kHz, anything else anywhere. What a kick adds to the spectrum must lie at
// least 10% below 150 Hz, what a hi-hat with no other note within 50 ms adds at least 40%
// above 5 kHz. Nothing may clip. A note whose onset span reaches outside the recording
// cannot be checked: the recording fails, with the count of such notes. Prints one line per
// failed note and a summary; exit code 0 when everything holds, 3 when not.
// --plot writes a PNG: the waveform above a spectrogram.
// --block FRAMES: a note played live sounds at the start of the next audio block, so its
// onset may also come up to FRAMES later than its frame.
// --latency FRAMES: the instrument's reported latency; every onset is expected that much later.
// --channels LIST: the checked signal is the mid of these channels (1-based, "3,4"); all of
// them by default. --silent LIST: these channels must stay below -60 dB of full scale.
#include "tools/content/ContentImages.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The least share of the energy a kick adds below 150 Hz, and a lone hi-hat above 5 kHz. The
// default kits keep above 16% and 62%; a tone or noise burst falls far below one of them.
constexpr double kKickLowShare = 0.10;
constexpr double kHatHighShare = 0.40;

struct Wav {
  int rate = 0;
  int channels = 0;
  std::vector<std::vector<float>> data;  // per channel
  std::vector<float> mono;               // mid of the checked channels
  std::vector<float> peaks;              // per channel
  long clipped = 0;                      // samples at full scale
  float peak = 0.0f;                     // of the checked channels
};

std::uint32_t le(const std::vector<unsigned char>& b, size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
  return v;
}

bool readWav(const std::string& path, Wav& wav) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return false;
  int bits = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
    const size_t size = le(b, at + 4, 4);
    const size_t body = at + 8;
    if (body + size > b.size()) return false;
    if (id == "fmt " && size >= 16) {
      wav.channels = static_cast<int>(le(b, body + 2, 2));
      wav.rate = static_cast<int>(le(b, body + 4, 4));
      bits = static_cast<int>(le(b, body + 14, 2));
    } else if (id == "data") {
      if (bits != 16 || wav.channels < 1) return false;
      const size_t frames = size / (2 * static_cast<size_t>(wav.channels));
      wav.data.assign(static_cast<size_t>(wav.channels), std::vector<float>(frames));
      wav.peaks.assign(static_cast<size_t>(wav.channels), 0.0f);
      for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < wav.channels; ++c) {
          const auto v = static_cast<std::int16_t>(
              le(b, body + 2 * (i * static_cast<size_t>(wav.channels) + static_cast<size_t>(c)), 2));
          if (v >= 32767 || v <= -32767) ++wav.clipped;
          const float x = static_cast<float>(v) / 32768.0f;
          wav.peaks[static_cast<size_t>(c)] = std::max(wav.peaks[static_cast<size_t>(c)], std::fabs(x));
          wav.data[static_cast<size_t>(c)][i] = x;
        }
      }
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

// Second-order low or high pass, run twice (24 dB an octave).
std::vector<float> band(const std::vector<float>& x, double hz, bool high, int rate) {
  const double w = 2 * kPi * hz / rate, alpha = std::sin(w) / (2 * 0.7071), c = std::cos(w), a0 = 1 + alpha;
  const double b0 = (high ? (1 + c) / 2 : (1 - c) / 2) / a0, b1 = (high ? -(1 + c) : 1 - c) / a0, b2 = b0;
  const double a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
  std::vector<float> y = x;
  for (int pass = 0; pass < 2; ++pass) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float& v : y) {
      const double out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = out;
      v = static_cast<float>(out);
    }
  }
  return y;
}

// Energy envelope: the mean square over the next `window` frames, with its running sum
// for the means over longer spans.
struct Envelope {
  std::vector<double> energy;
  std::vector<long double> sums;  // sums[i]: energy of the frames before i

  // The mean of [from, to) in frames; frames before the start are silence.
  double mean(long from, long to) const {
    const auto at = [&](long i) { return sums[static_cast<size_t>(std::max(0L, i))]; };
    return static_cast<double>((at(to) - at(from)) / static_cast<long double>(to - from));
  }
};

Envelope envelope(const std::vector<float>& x, int window) {
  std::vector<double> sums(x.size() + 1, 0.0);
  for (size_t i = 0; i < x.size(); ++i) sums[i + 1] = sums[i] + static_cast<double>(x[i]) * x[i];
  Envelope env;
  env.energy.assign(x.size(), 0.0);
  env.sums.assign(x.size() + 1, 0.0L);
  for (size_t i = 0; i < x.size(); ++i) {
    const size_t end = std::min(x.size(), i + static_cast<size_t>(window));
    env.energy[i] = (sums[end] - sums[i]) / window;
    env.sums[i + 1] = env.sums[i] + env.energy[i];
  }
  return env;
}

// The onset nearest to `at` within `reach` frames: the first frame where the energy of the
// next 2 ms exceeds four times that of the 2 ms ending 3 ms earlier and 1.5 times the mean of
// the 15 ms ending there, plus a floor. The mean keeps a low band's decaying tail from
// passing for silence where its 2 ms energy dips with the phase. -1 when there is none.
long onsetNear(const Envelope& env, long at, long reach, int rate) {
  const long gap = rate * 5 / 1000;
  const long span = rate * 15 / 1000;
  const long size = static_cast<long>(env.energy.size());
  const long from = std::max(0L, at - reach), to = std::min(size, at + reach);
  double peak = 0.0;
  for (long i = from; i < to; ++i) peak = std::max(peak, env.energy[static_cast<size_t>(i)]);
  const double floor = peak * 0.02 + 1e-9;
  auto energy = [&](long i) { return i >= 0 ? env.energy[static_cast<size_t>(i)] : 0.0; };  // silence before the start
  auto rises = [&](long i) {
    const double now = energy(i);
    return now > 4.0 * energy(i - gap) + 1e-9 && now > 1.5 * env.mean(i - gap - span, i - gap) + 1e-9;
  };
  long best = -1;
  for (long i = from; i < to; ++i) {
    if (energy(i) > floor && rises(i)) {
      if (best < 0 || std::labs(i - at) < std::labs(best - at)) best = i;
      while (i + 1 < size && rises(i + 1)) ++i;
    }
  }
  return best;
}

// The mid of the listed channels (0-based) into wav.mono, and their peak.
void mixChannels(Wav& wav, const std::vector<int>& list) {
  const size_t frames = wav.data.empty() ? 0 : wav.data[0].size();
  wav.mono.assign(frames, 0.0f);
  wav.peak = 0.0f;
  for (int c : list) {
    const std::vector<float>& x = wav.data[static_cast<size_t>(c)];
    for (size_t i = 0; i < frames; ++i) wav.mono[i] += x[i] / static_cast<float>(list.size());
    wav.peak = std::max(wav.peak, wav.peaks[static_cast<size_t>(c)]);
  }
}

// "3,4" -> {2, 3}; false for a channel outside 1..count or an empty list.
bool parseChannels(const std::string& text, int count, std::vector<int>& out) {
  out.clear();
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    char* end = nullptr;
    const long c = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != 0 || c < 1 || c > count) return false;
    out.push_back(static_cast<int>(c - 1));
  }
  return !out.empty();
}

void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * kPi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> u = 1;
      for (size_t k = 0; k < len / 2; ++k, u *= w) {
        const auto t = a[i + k + len / 2] * u;
        a[i + k + len / 2] = a[i + k] - t;
        a[i + k] += t;
      }
    }
  }
}

// The share of the energy a note adds (its power spectrum after `at` less the one before, bin
// by bin, where it grew) that lies between `fromHz` and `toHz`: 2048 frames either side, Hann
// windowed. 0 when the note adds nothing.
double addedShare(const std::vector<float>& x, long at, int rate, double fromHz, double toHz) {
  constexpr size_t kSize = 2048;
  auto spectrum = [&](long from) {
    std::vector<std::complex<double>> a(kSize);
    for (size_t i = 0; i < kSize; ++i) {
      const long j = from + static_cast<long>(i);
      const double hann = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / kSize);
      a[i] = j >= 0 && j < static_cast<long>(x.size()) ? x[static_cast<size_t>(j)] * hann : 0.0;
    }
    fft(a);
    return a;
  };
  const auto before = spectrum(at - static_cast<long>(kSize)), after = spectrum(at);
  double inBand = 0, total = 0;
  for (size_t bin = 1; bin < kSize / 2; ++bin) {
    const double added = std::norm(after[bin]) - std::norm(before[bin]);
    if (added <= 0) continue;
    const double hz = static_cast<double>(bin) * rate / kSize;
    total += added;
    if (hz >= fromHz && hz < toHz) inBand += added;
  }
  return total > 0 ? inBand / total : 0.0;
}

bool plot(const Wav& wav, const std::string& path) {
  const int width = 1200, waveHeight = 200, specHeight = 320, height = waveHeight + specHeight;
  std::vector<unsigned char> rgb(static_cast<size_t>(width * height * 3), 16);
  auto put = [&](int x, int y, int r, int g, int b) {
    unsigned char* p = &rgb[static_cast<size_t>((y * width + x) * 3)];
    p[0] = static_cast<unsigned char>(r);
    p[1] = static_cast<unsigned char>(g);
    p[2] = static_cast<unsigned char>(b);
  };
  const size_t frames = wav.mono.size();
  const int fftSize = 1024;
  for (int x = 0; x < width; ++x) {
    const size_t from = frames * static_cast<size_t>(x) / width,
                 to = std::max(from + 1, frames * static_cast<size_t>(x + 1) / width);
    float lo = 0, hi = 0;
    for (size_t i = from; i < to && i < frames; ++i) {
      lo = std::min(lo, wav.mono[i]);
      hi = std::max(hi, wav.mono[i]);
    }
    const int mid = waveHeight / 2;
    for (int y = mid - static_cast<int>(hi * mid); y <= mid - static_cast<int>(lo * mid); ++y)
      if (y >= 0 && y < waveHeight) put(x, y, 90, 200, 120);
    std::vector<std::complex<double>> a(fftSize);
    for (int i = 0; i < fftSize; ++i) {
      const size_t j = from + static_cast<size_t>(i);
      const double hann = 0.5 - 0.5 * std::cos(2 * kPi * i / fftSize);
      a[static_cast<size_t>(i)] = j < frames ? wav.mono[j] * hann : 0.0;
    }
    fft(a);
    for (int y = 0; y < specHeight; ++y) {
      // Log frequency from 30 Hz to the top.
      const double hz = 30.0 * std::pow((wav.rate / 2.0) / 30.0,
                                        static_cast<double>(specHeight - 1 - y) / (specHeight - 1));
      const size_t bin =
          std::min(static_cast<size_t>(fftSize / 2 - 1), static_cast<size_t>(hz * fftSize / wav.rate));
      // dB of full scale: a full-scale sine gives a quarter of the window length.
      const double db = 20 * std::log10(std::abs(a[bin]) / (fftSize / 4.0) + 1e-12);
      const double level = std::clamp((db + 100.0) / 100.0, 0.0, 1.0);
      put(x, waveHeight + y, static_cast<int>(255 * std::min(1.0, level * 1.6)),
          static_cast<int>(255 * level * level),
          static_cast<int>(120 * (1 - level) * level * 4 > 255 ? 255 : 120 * (1 - level) * level * 4));
    }
  }
  return content_images::writePng(path, {width, height, 8, PNG_COLOR_TYPE_RGB, nullptr, nullptr}, rgb);
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: rxonsets WAV SCHEDULE BPM START [--plot PNG] [--block FRAMES] [--latency FRAMES] [--channels LIST] "
      "[--silent LIST]\n";
  if (argc < 5) {
    std::fputs(usage, stderr);
    return 2;
  }
  std::string plotPath, channelList, silentList;
  long block = 0, latency = 0;
  for (int i = 5; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) {
      std::fputs(usage, stderr);
      return 2;
    }
    if (option == "--plot") {
      plotPath = argv[i + 1];
    } else if (option == "--block") {
      block = std::atol(argv[i + 1]);
      if (block < 0) block = 0;
    } else if (option == "--latency") {
      latency = std::atol(argv[i + 1]);
      if (latency < 0) latency = 0;
    } else if (option == "--channels") {
      channelList = argv[i + 1];
    } else if (option == "--silent") {
      silentList = argv[i + 1];
    } else {
      std::fputs(usage, stderr);
      return 2;
    }
  }
  Wav wav;
  if (!readWav(argv[1], wav)) {
    std::fprintf(stderr, "rxonsets: %s is not a 16-bit WAV file\n", argv[1]);
    return 2;
  }
  std::vector<int> checkedChannels, silentChannels;
  if (channelList.empty()) {
    for (int c = 0; c < wav.channels; ++c) checkedChannels.push_back(c);
  } else if (!parseChannels(channelList, wav.channels, checkedChannels)) {
    std::fprintf(stderr, "rxonsets: bad channel list %s for %d channels\n", channelList.c_str(), wav.channels);
    return 2;
  }
  if (!silentList.empty() && !parseChannels(silentList, wav.channels, silentChannels)) {
    std::fprintf(stderr, "rxonsets: bad channel list %s for %d channels\n", silentList.c_str(), wav.channels);
    return 2;
  }
  mixChannels(wav, checkedChannels);
  if (!plotPath.empty() && !plot(wav, plotPath)) {
    std::fprintf(stderr, "rxonsets: cannot write %s\n", plotPath.c_str());
    return 2;
  }
  const double bpm = std::atof(argv[3]);
  const long start = std::atol(argv[4]);
  std::ifstream in(argv[2]);
  if (!in || bpm <= 0) {
    std::fprintf(stderr, "rxonsets: bad schedule or tempo\n");
    return 2;
  }
  const int rate = wav.rate;
  const int window = rate * 2 / 1000;
  const auto low = envelope(band(wav.mono, 150.0, false, rate), window);
  const auto high = envelope(band(wav.mono, 5000.0, true, rate), window);
  const auto all = envelope(wav.mono, window);
  const long tolerance = rate * 5 / 1000;
  struct Note {
    double beat;
    int note;
    long at;
  };
  std::vector<Note> notes;
  int uncovered = 0;  // scheduled notes outside the recording
  for (std::string line; std::getline(in, line);) {
    double beat = 0;
    int note = 0, velocity = 0;
    if (std::sscanf(line.c_str(), "%lf %d %d", &beat, &note, &velocity) != 3) continue;
    const long at = start + std::lround(beat * 60.0 / bpm * rate) + latency;
    // The span an onset is looked for in must lie inside the recording.
    if (at < 0 || at + block + rate / 50 >= static_cast<long>(wav.mono.size())) {
      ++uncovered;
      continue;
    }
    notes.push_back({beat, note, at});
  }
  int checked = 0, failed = 0, wrongSpectra = 0, kicks = 0, hats = 0;
  double leastKickShare = -1.0, leastHatShare = -1.0;  // below 0: none weighed
  for (const Note& n : notes) {
    const long at = n.at;
    const int note = n.note;
    const double beat = n.beat;
    const bool kick = note == 35 || note == 36, hat = note == 42 || note == 44 || note == 46;
    const Envelope& env = kick ? low : hat ? high : all;
    // The onset is looked for around the middle of the span it may fall in.
    const long centre = at + block / 2;
    const long found = onsetNear(env, centre, 4 * tolerance + block / 2, rate);
    ++checked;
    kicks += kick;
    hats += hat;
    if (found < 0 || found < at - tolerance || found > at + block + tolerance) {
      ++failed;
      std::printf("missing: note %d at beat %.3f (frame %ld): %s\n", note, beat, at,
                  found < 0 ? "no onset" : ("onset at frame " + std::to_string(found)).c_str());
      continue;
    }
    // The drum's own spectrum: a kick puts its energy low, a lone hi-hat high (a hi-hat with
    // another note within 50 ms shares its energy with it and is not weighed).
    bool alone = true;
    for (const Note& other : notes)
      if (&other != &n && std::labs(other.at - at) < rate / 20) alone = false;
    if (!kick && !(hat && alone)) continue;
    const double share = kick ? addedShare(wav.mono, found, rate, 0.0, 150.0)
                              : addedShare(wav.mono, found, rate, 5000.0, rate / 2.0);
    const double needed = kick ? kKickLowShare : kHatHighShare;
    double& least = kick ? leastKickShare : leastHatShare;
    least = least < 0 ? share : std::min(least, share);
    if (share < needed) {
      ++wrongSpectra;
      std::printf("wrong spectrum: note %d at beat %.3f (frame %ld): %.0f%% of its energy %s, not %.0f%%\n", note,
                  beat, at, share * 100, kick ? "below 150 Hz" : "above 5 kHz", needed * 100);
    }
  }
  if (uncovered > 0)
    std::printf(
        "not covered: %d of %d scheduled notes lie outside the recording (%zu frames) and were not checked\n",
        uncovered, uncovered + checked, wav.mono.size());
  const auto percent = [](double share) { return share < 0 ? std::string("-") : std::to_string(std::lround(share * 100)) + "%"; };
  int loud = 0;
  for (int c : silentChannels) {
    if (wav.peaks[static_cast<size_t>(c)] >= 0.001f) {
      ++loud;
      std::printf("not silent: channel %d peaks at %.4f\n", c + 1, wav.peaks[static_cast<size_t>(c)]);
    }
  }
  std::printf(
      "onsets: %d of %d notes found within 5 ms%s (%d kicks below 150 Hz, %d hi-hats above 5 kHz); "
      "peak %.3f, %ld clipped samples; spectra: kicks at least %s below 150 Hz, lone hi-hats at least %s above "
      "5 kHz\n",
      checked - failed, checked, block > 0 ? (" and one block of " + std::to_string(block) + " frames").c_str() : "",
      kicks, hats, wav.peak, wav.clipped, percent(leastKickShare).c_str(), percent(leastHatShare).c_str());
  const bool holds = failed == 0 && uncovered == 0 && wrongSpectra == 0 && loud == 0 && checked > 0;
  return holds && wav.clipped == 0 ? 0 : 3;
}
