/*
 * Computes drum sounds from oscillators, decaying sines and filtered noise, and prepares them for
 * storage. synthesize takes the length for the kind, has channel compute one side or two, fades
 * the end and scales the peak to the velocity. ambience makes a stereo room tail from a finished
 * sound, and quantize turns a sound into interleaved integers with dither. Random values come from
 * the seeded Noise class, so equal inputs give equal results. Filters, modes and noise carry state
 * from sample to sample and must be stepped in order.
 */
#include "tools/content/DrumSynth.h"

#include <algorithm>
#include <cmath>

namespace drum_synth {

namespace {

constexpr double kPi = 3.14159265358979323846;

class Noise {
 public:
  // The xorshift in next would stay at zero forever if it started there, hence the check. The
  // multiplication wraps on purpose and spreads small seeds apart.
  explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {
    if (!state_) state_ = 1;
  }
  double next() {  // -1 .. 1
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The state is never 0, so the result lies strictly between -1 and 1.
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  std::uint32_t state_;
};

// Direct-form biquad with the usual cookbook designs.
class Biquad {
 public:
  enum Type { LowPass, HighPass, BandPass };
  Biquad(Type type, double hz, double q, int rate) {
    // Keeps the corner below half the sample rate, where the design would break down; tuned or
    // bright voices can ask for more.
    hz = std::min(hz, rate * 0.45);
    const double w = 2.0 * kPi * hz / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    double b0, b1, b2;
    switch (type) {
      case LowPass:
        b0 = (1 - c) / 2;
        b1 = 1 - c;
        b2 = (1 - c) / 2;
        break;
      case HighPass:
        b0 = (1 + c) / 2;
        b1 = -(1 + c);
        b2 = (1 + c) / 2;
        break;
      // The band-pass has a gain of 1 at its centre.
      default:
        b0 = alpha;
        b1 = 0;
        b2 = -alpha;
        break;
    }
    const double a0 = 1 + alpha;
    // Dividing by a0 here spares the division for each sample.
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b2 / a0;
    a1_ = -2 * c / a0;
    a2_ = (1 - alpha) / a0;
  }
  // Use one filter for one signal: it remembers the last two inputs and outputs.
  double operator()(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// A decaying sine computed by rotation: cheap enough for dozens of cymbal partials.
class Mode {
 public:
  Mode(double hz, double decaySeconds, double phase, int rate) {
    const double w = 2.0 * kPi * std::min(hz, rate * 0.49) / rate;
    // Factor per sample that brings the level to 1/e after decaySeconds, which must be above 0.
    const double r = std::exp(-1.0 / (decaySeconds * rate));
    c_ = r * std::cos(w);
    s_ = r * std::sin(w);
    re_ = std::cos(phase);
    im_ = std::sin(phase);
  }
  double next() {
    // The output is the sine part, so a mode with phase 0 starts at zero without a click.
    const double out = im_;
    // The new real part waits in a local because the next line still needs the old one.
    const double re = re_ * c_ - im_ * s_;
    im_ = re_ * s_ + im_ * c_;
    re_ = re;
    return out;
  }

 private:
  double c_, s_, re_, im_;
};

// With an attack the level climbs in a straight line from 0, while the decay already runs from t =
// 0. A huge decay such as 1e9 leaves the attack alone, for signals that fade by themselves.
double expEnv(double t, double attack, double decay) {
  const double rise = attack > 0 ? std::min(1.0, t / attack) : 1.0;
  return rise * std::exp(-t / decay);
}

struct Spec {
  double seconds;  // full length
  bool metal;      // stereo when asked for
};

// Lengths before voice.length is applied; they must outlast the decays set in channel, or the
// closing fade cuts into the sound.
Spec specOf(Kind kind) {
  switch (kind) {
    case Kind::Kick:
      return {0.9, false};
    case Kind::Snare:
      return {0.7, false};
    case Kind::SideStick:
      return {0.25, false};
    case Kind::Roll:
      return {1.2, false};
    case Kind::Rim:
      return {0.6, false};
    case Kind::Tom:
      return {1.2, false};
    case Kind::HatClosed:
      return {0.3, true};
    case Kind::HatPedal:
      return {0.25, true};
    case Kind::HatOpen:
      return {1.3, true};
    case Kind::HatHalf:
      return {0.6, true};
    case Kind::Ride:
      return {3.0, true};
    case Kind::RideBell:
      return {3.0, true};
    case Kind::Crash:
      return {3.2, true};
    case Kind::China:
      return {2.6, true};
    case Kind::Splash:
      return {1.5, true};
    case Kind::Tambourine:
      return {0.6, true};
    case Kind::Shaker:
      return {0.3, false};
    case Kind::Cabasa:
      return {0.25, false};
    case Kind::Cowbell:
      return {0.6, false};
    case Kind::Clap:
      return {0.5, false};
    case Kind::WoodBlock:
      return {0.3, false};
  }
  return {0.5, false};
}

// One channel of a sound; `side` varies the noise and partial phases between channels.
std::vector<float> channel(const Voice& v, int side, size_t frames) {
  std::vector<float> out(frames);
  const int rate = v.rate;
  const double vel = std::clamp(v.velocity, 0.05, 1.0);
  const double f = v.pitch * v.tune;
  const bool electro = v.character == Character::Electro;
  const bool vintage = v.character == Character::Vintage;
  // Ranges from about 0.38 at the softest to 1.0 at full velocity, and 0.6 times that for Vintage.
  // It opens filters and raises clicks, so soft hits are duller and not just quieter.
  const double bright = (vintage ? 0.6 : 1.0) * (0.35 + 0.65 * vel);  // brightness by velocity
  // Each side gets its own noise stream from the same voice seed.
  Noise noise(v.seed * 7919u + static_cast<std::uint32_t>(side) * 104729u + 17u);
  auto at = [rate](size_t i) { return static_cast<double>(i) / rate; };

  switch (v.kind) {
    case Kind::Kick: {
      const double end = (electro ? 45.0 : 50.0) * f;
      const double start = (electro ? 130.0 : 140.0 + 120.0 * vel) * f;
      const double sweep = electro ? 0.06 : 0.03;
      // The square root softens the effect of length: 0.35 shortens the decay to about 0.59 of its
      // value. The cymbals below scale in direct proportion instead.
      const double decay = (electro ? 0.55 : vintage ? 0.32 : 0.26) * std::sqrt(v.length);
      Biquad clickFilter(Biquad::HighPass, 1500.0 + 3000.0 * bright, 0.7, rate);
      double phase = 0.0;
      for (size_t i = 0; i < frames; ++i) {
        const double t = at(i);
        // The phase is summed step by step because the pitch moves. At full velocity and f = 1 an
        // acoustic kick falls from 260 Hz towards 50 Hz and passes about 127 Hz after 30 ms.
        phase += 2.0 * kPi * (end + (start - end) * std::exp(-t / sweep)) / rate;
        const double body = std::sin(phase) * expEnv(t, 0.0008, decay);
        const double click = clickFilter(noise.next()) * std::exp(-t / 0.003) * 0.5 * bright +
                             std::sin(2 * kPi * 1800.0 * f * t) * std::exp(-t / 0.005) * 0.25 * bright;
        // The tanh rounds off the peaks where body and click add up; the final level is set later
        // in synthesize.
        out[i] = static_cast<float>(std::tanh(1.6 * (body + click)));
      }
      break;
    }
    case Kind::Snare:
    case Kind::Rim:
    case Kind::Roll: {
      const bool roll = v.kind == Kind::Roll;
      const double strokeGap = 1.0 / 28.0;  // roll strokes
      const int strokes = roll ? 24 : 1;
      Biquad high(Biquad::HighPass, electro ? 1200.0 : 700.0, 0.7, rate);
      Biquad low(Biquad::LowPass, 2500.0 + 9000.0 * bright, 0.7, rate);
      const double noiseDecay = (electro ? 0.12 : vintage ? 0.2 : 0.17) * std::sqrt(v.length);
      for (int s = 0; s < strokes; ++s) {
        // Strokes start 1/28 s apart, the last at about 0.82 s. If the sound is shorter than that,
        // the inner loop does not run for the late strokes.
        const size_t from = static_cast<size_t>(s * strokeGap * rate);
        // The roll swells and dies away: the first stroke has a level of about 0.39, the middle
        // ones nearly 1.0.
        const double strokeLevel = roll ? 0.35 + 0.65 * std::sin(kPi * (s + 0.5) / strokes) : 1.0;
        // Modes restart with each stroke, whereas noise and filters run on, so no two strokes are
        // exactly alike.
        Mode m1(185.0 * f, 0.09, side * 0.3, rate), m2(330.0 * f, 0.06, 0.5, rate),
            m3(455.0 * f, 0.04, 1.1, rate);
        Mode ping(v.kind == Kind::Rim ? 910.0 * f : 1.0, 0.03, 0.0, rate);
        for (size_t i = from; i < frames; ++i) {
          const double t = at(i - from);
          // Ends a roll stroke after 0.8 s, which bounds the work for 24 overlapping strokes.
          if (t > 0.8 && roll) break;
          const double tone =
              (0.55 * m1.next() + 0.3 * m2.next() + 0.15 * m3.next()) * expEnv(t, 0.0005, 1.0);
          const double snares = low(high(noise.next())) * expEnv(t, 0.001, noiseDecay) * (0.5 + 0.5 * bright);
          double x = (electro ? 0.35 : 0.6) * tone + 0.9 * snares;
          if (v.kind == Kind::Rim) x += 0.7 * ping.next() * bright;
          // Adds rather than assigns, since strokes overlap.
          out[i] += static_cast<float>(x * strokeLevel);
        }
      }
      break;
    }
    case Kind::SideStick: {
      Biquad band(Biquad::BandPass, 1800.0 * f, 4.0, rate);
      Mode wood(520.0 * f, 0.025, 0.0, rate), knock(1250.0 * f, 0.012, 0.4, rate);
      for (size_t i = 0; i < frames; ++i) {
        const double t = at(i);
        out[i] = static_cast<float>(band(noise.next()) * std::exp(-t / 0.01) * 2.0 +
                                    (0.6 * wood.next() + 0.4 * knock.next()) * bright);
      }
      break;
    }
    case Kind::Tom: {
      const double base = 100.0 * f;
      // Low toms ring longer: 0.55 s at a base of 100 Hz, 0.425 s at 200 Hz, before the other
      // factors.
      const double decay = (0.3 + 0.25 * 100.0 / base) * (electro ? 1.3 : 1.0) * std::sqrt(v.length);
      Biquad low(Biquad::LowPass, 1500.0 + 3000.0 * bright, 0.7, rate);
      Mode upper(base * 1.52, decay * 0.35, side * 0.4, rate);
      double phase = 0.0;
      for (size_t i = 0; i < frames; ++i) {
        const double t = at(i);
        // The pitch starts 30 percent high and settles with a time constant of 60 ms.
        phase += 2.0 * kPi * base * (1.0 + 0.3 * std::exp(-t / 0.06)) / rate;
        const double body = std::sin(phase) * expEnv(t, 0.001, decay);
        const double x = body + 0.25 * upper.next() * (electro ? 0.2 : 1.0) +
                         low(noise.next()) * std::exp(-t / 0.012) * 0.35 * bright;
        out[i] = static_cast<float>(std::tanh(1.3 * x));
      }
      break;
    }
    case Kind::HatClosed:
    case Kind::HatPedal:
    case Kind::HatOpen:
    case Kind::HatHalf:
    case Kind::Ride:
    case Kind::RideBell:
    case Kind::Crash:
    case Kind::China:
    case Kind::Splash:
    case Kind::Tambourine: {
      // Inharmonic partials spread over the band, plus filtered noise.
      double decay = 0.05, noiseDecay = 0.05, lowest = 3000.0, highest = 15000.0, noiseLevel = 0.6;
      double attack = 0.0004, corner = 6500.0;
      int partials = 18;
      switch (v.kind) {
        case Kind::HatClosed:
          decay = 0.04;
          noiseDecay = 0.035;
          break;
        case Kind::HatPedal:
          decay = 0.03;
          noiseDecay = 0.025;
          attack = 0.002;
          break;
        case Kind::HatOpen:
          decay = 0.45;
          noiseDecay = 0.35;
          break;
        case Kind::HatHalf:
          decay = 0.15;
          noiseDecay = 0.12;
          break;
        case Kind::Ride:
          decay = 1.4;
          noiseDecay = 0.5;
          lowest = 900;
          corner = 2500;
          noiseLevel = 0.25;
          partials = 30;
          break;
        case Kind::RideBell:
          decay = 1.6;
          noiseDecay = 0.3;
          lowest = 600;
          highest = 7000;
          corner = 500;
          noiseLevel = 0.1;
          partials = 14;
          break;
        case Kind::Crash:
          decay = 1.1;
          noiseDecay = 0.9;
          lowest = 1200;
          corner = 2500;
          noiseLevel = 0.9;
          attack = 0.004;
          partials = 30;
          break;
        case Kind::China:
          decay = 0.8;
          noiseDecay = 0.6;
          lowest = 700;
          highest = 8000;
          corner = 1200;
          noiseLevel = 0.8;
          attack = 0.002;
          partials = 26;
          break;
        case Kind::Splash:
          decay = 0.35;
          noiseDecay = 0.3;
          lowest = 2000;
          corner = 3500;
          noiseLevel = 0.8;
          attack = 0.002;
          break;
        default:
          decay = 0.12;
          noiseDecay = 0.1;
          lowest = 5000;
          corner = 6000;
          noiseLevel = 0.9;
          attack = 0.003;
          break;
      }
      decay *= v.length;
      noiseDecay *= v.length;
      if (electro) {
        noiseLevel *= 1.3;
        partials = 6;
      }
      // Softer hits lose their upper range, and the top stays below half the sample rate.
      const double top = std::min(highest * (0.6 + 0.4 * bright), rate * 0.45);
      Noise partialNoise(v.seed * 31u + 5u);  // the same partials on both sides
      std::vector<Mode> modes;
      std::vector<double> gains;
      for (int k = 0; k < partials; ++k) {
        // The jitter of at most 0.45 keeps a partial inside its own slot, so the partials stay in
        // rising order without an even spacing.
        const double u = (k + 0.5 + 0.45 * partialNoise.next()) / partials;
        // Spaces the partials by ratio, from lowest up to top, and then shifts them with f. Mode
        // caps what a high tuning pushes too far.
        const double hz = lowest * f * std::pow(top / lowest, u);
        // Higher partials fade sooner: at four times the lowest frequency the decay is about 0.62
        // of the full value.
        const double d = decay * std::pow(lowest / hz, 0.35) * (1.0 + 0.15 * partialNoise.next());
        // The phase offset per side is what sets left and right apart here, as the frequencies are
        // the same on both.
        modes.emplace_back(hz, std::max(d, 0.01), side * 1.3 + k * 0.7, rate);
        // Dividing by the root of the count keeps the loudness similar for 6 partials or 30.
        gains.push_back(std::pow(lowest / hz, 0.25) / std::sqrt(static_cast<double>(partials)));
      }
      Biquad high1(Biquad::HighPass, corner * f, 0.7, rate), high2(Biquad::HighPass, corner * f, 0.7, rate);
      Biquad noiseHigh(Biquad::HighPass, std::max(corner, 4000.0), 0.7, rate);
      Biquad noiseLow(Biquad::LowPass, 6000.0 + 12000.0 * bright, 0.7, rate);
      for (size_t i = 0; i < frames; ++i) {
        const double t = at(i);
        double metal = 0.0;
        for (size_t k = 0; k < modes.size(); ++k) metal += gains[k] * modes[k].next();
        if (v.kind == Kind::Tambourine) metal *= 0.5 + 0.5 * std::sin(2 * kPi * 31.0 * t);  // jingles
        const double hiss = noiseLow(noiseHigh(noise.next())) * expEnv(t, attack, noiseDecay) * noiseLevel;
        // The modes decay by themselves, so this envelope adds only the attack. Two high-passes in
        // a row give a steeper slope than one.
        out[i] = static_cast<float>(high2(high1(metal * expEnv(t, attack, 1e9) * 1.8)) + hiss);
      }
      break;
    }
    case Kind::Shaker:
    case Kind::Cabasa: {
      const bool cabasa = v.kind == Kind::Cabasa;
      Biquad band(Biquad::BandPass, cabasa ? 7000.0 : 5500.0, 1.2, rate);
      for (size_t i = 0; i < frames; ++i) {
        const double t = at(i);
        // A half sine over 90 ms gives the soft swell of a shake; after that the sound is
        // practically silent.
        const double env = std::sin(kPi * std::min(1.0, t / 0.09)) * std::exp(-t / (cabasa ? 0.03 : 0.05));
        out[i] = static_cast<float>(band(noise.next()) * env * 2.5 * (0.5 + 0.5 * bright));
      }
      break;
    }
    case Kind::Cowbell: {
      Biquad band(Biquad::BandPass, 800.0 * f, 2.0, rate);
      double p1 = 0, p2 = 0;
      for (size_t i = 0; i < frames; ++i) {
        const double t = at(i);
        p1 += 540.0 * f / rate;
        p2 += 800.0 * f / rate;
        // Two square waves, their phases counted in cycles: the first half of a cycle is +1, the
        // second -1.
        const double square =
            (std::fmod(p1, 1.0) < 0.5 ? 1.0 : -1.0) + (std::fmod(p2, 1.0) < 0.5 ? 1.0 : -1.0);
        out[i] = static_cast<float>(band(square) * (0.7 * std::exp(-t / 0.03) + 0.3 * std::exp(-t / 0.18)));
      }
      break;
    }
    case Kind::Clap: {
      Biquad band(Biquad::BandPass, 1200.0 * f, 1.5, rate);
      for (size_t i = 0; i < frames; ++i) {
        const double t = at(i);
        double env = 0.0;
        // Three short bursts at 0, 11 and 22 ms, then a longer tail from 33 ms. Taking the maximum
        // instead of the sum keeps the envelope from exceeding 1.
        for (int b = 0; b < 3; ++b) {
          const double tb = t - b * 0.011;
          if (tb >= 0) env = std::max(env, std::exp(-tb / 0.006));
        }
        if (t >= 0.033) env = std::max(env, std::exp(-(t - 0.033) / 0.09));
        out[i] = static_cast<float>(band(noise.next()) * env * 3.0 * (0.6 + 0.4 * bright));
      }
      break;
    }
    case Kind::WoodBlock: {
      Mode m1(1150.0 * f, 0.045, 0.0, rate), m2(2850.0 * f, 0.015, 0.5, rate);
      for (size_t i = 0; i < frames; ++i) {
        const double t = at(i);
        out[i] = static_cast<float>((0.8 * m1.next() + 0.3 * m2.next() * bright) * expEnv(t, 0.0003, 1.0) +
                                    noise.next() * std::exp(-t / 0.001) * 0.2);
      }
      break;
    }
  }
  return out;
}

}  // namespace

// The 32-bit FNV-1a hash. The cast to unsigned char makes bytes above 127 hash alike whether char
// is signed or not.
std::uint32_t seedOf(const std::string& name) {
  std::uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

float peakOf(const Sound& sound) {
  float peak = 0.0f;
  for (float x : sound.left) peak = std::max(peak, std::fabs(x));
  for (float x : sound.right) peak = std::max(peak, std::fabs(x));
  return peak;
}

Sound synthesize(const Voice& voice) {
  const Spec spec = specOf(voice.kind);
  // The floor of 0.2 applies to the buffer length alone; channel still sees the raw length. A kick
  // at 0.35 gets 0.315 s, or 13891 frames at 44100 Hz.
  const double seconds = spec.seconds * std::max(0.2, voice.length);
  const size_t frames = static_cast<size_t>(seconds * voice.rate);
  Sound sound;
  sound.left = channel(voice, 0, frames);
  // A mono sound leaves right empty, and the code below tests for that.
  if (voice.stereo) sound.right = channel(voice, 1, frames);
  // A short fade so every sound ends at zero.
  const size_t fade = std::min(frames, static_cast<size_t>(voice.rate / 100));
  // Runs backwards from the last frame, which is multiplied by 0; 10 ms long, or the whole sound
  // if that is shorter.
  for (size_t i = 0; i < fade; ++i) {
    const float g = static_cast<float>(i) / static_cast<float>(fade);
    sound.left[frames - 1 - i] *= g;
    if (!sound.right.empty()) sound.right[frames - 1 - i] *= g;
  }
  // Velocity sets the level: the top layer peaks at -3 dBFS, the softest about 24 dB lower.
  const float peak = peakOf(sound);
  const double vel = std::clamp(voice.velocity, 0.05, 1.0);
  // Half velocity lies 12 dB below the top, a peak of about 0.18.
  const double target = 0.7 * std::pow(10.0, -24.0 * (1.0 - vel) / 20.0);
  // A silent sound is left as it is, which avoids dividing by zero. One gain for both sides keeps
  // their balance.
  if (peak > 0.0f) {
    const float g = static_cast<float>(target / peak);
    for (float& x : sound.left) x *= g;
    for (float& x : sound.right) x *= g;
  }
  return sound;
}

Sound ambience(const Sound& dry, int rate, double decaySeconds, std::uint32_t seed) {
  // A small room: pre-delay, four damped combs and two allpasses a side, the sides with
  // different delays, fed by the mono sum of the dry sound.
  const size_t tail = static_cast<size_t>(decaySeconds * rate);
  // The result is longer than the dry sound by the decay time, so the room can ring out after the
  // last input.
  const size_t frames = dry.frames() + tail;
  Sound wet;
  wet.left.assign(frames, 0.0f);
  wet.right.assign(frames, 0.0f);
  // The delay lengths below are counted in frames at 44100 Hz and scaled to keep the same times at
  // other rates.
  const double scale = rate / 44100.0;
  static const int kCombs[4] = {1116, 1188, 1277, 1356};
  static const int kPasses[2] = {556, 341};
  const size_t preDelay = static_cast<size_t>(0.012 * rate);
  Noise jitter(seed);
  for (int side = 0; side < 2; ++side) {
    std::vector<float>& out = side ? wet.right : wet.left;
    // The seed affects only the right side, whose delays grow by 20 to 26 frames before scaling.
    const int spread = side ? 23 + static_cast<int>(4 * jitter.next()) : 0;
    struct Comb {
      std::vector<double> line;
      size_t pos = 0;
      double feedback = 0, store = 0;
    };
    Comb combs[4];
    for (int k = 0; k < 4; ++k) {
      const size_t n = static_cast<size_t>((kCombs[k] + spread) * scale);
      combs[k].line.assign(n, 0.0);
      // Loses 60 dB over decaySeconds whatever the line length. For 1116 frames at 44100 Hz and
      // 0.6 s the feedback is about 0.75. The decay must be above 0.
      combs[k].feedback = std::pow(10.0, -3.0 * static_cast<double>(n) / rate / decaySeconds);
    }
    std::vector<double> passes[2];
    size_t passPos[2] = {0, 0};
    for (int k = 0; k < 2; ++k) passes[k].assign(static_cast<size_t>((kPasses[k] + spread) * scale), 0.0);
    for (size_t i = 0; i < frames; ++i) {
      double in = 0.0;
      // The input begins after 12 ms and is silent once the dry sound has ended.
      if (i >= preDelay && i - preDelay < dry.frames()) {
        const size_t j = i - preDelay;
        in = dry.right.empty() ? dry.left[j] : 0.5 * (dry.left[j] + dry.right[j]);
      }
      double sum = 0.0;
      for (Comb& c : combs) {
        const double y = c.line[c.pos];
        // This smoothing passes the lowest frequencies at full level, so they keep the decay time
        // set by the feedback.
        c.store = y * 0.7 + c.store * 0.3;  // damping: the highs die first
        c.line[c.pos] = in * 0.25 + c.store * c.feedback;
        if (++c.pos == c.line.size()) c.pos = 0;
        sum += y;
      }
      for (int k = 0; k < 2; ++k) {
        // The old value has to be read before the slot is overwritten, as that gives the delay of
        // one full line.
        const double b = passes[k][passPos[k]];
        const double y = -sum + b;
        passes[k][passPos[k]] = sum + b * 0.5;
        if (++passPos[k] == passes[k].size()) passPos[k] = 0;
        sum = y;
      }
      out[i] = static_cast<float>(sum * 0.5);
    }
    // The last 50 ms fade to zero, because the combs never reach silence by themselves.
    const size_t fade = std::min(frames, static_cast<size_t>(rate / 20));
    for (size_t i = 0; i < fade; ++i) out[frames - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
  }
  return wet;
}

std::vector<std::int32_t> quantize(const Sound& sound, int bits, std::uint32_t seed) {
  // For 16 bits this is 32768, with 32767 as the highest value. The 64-bit shift leaves room for
  // 32 bits.
  const double full = static_cast<double>(std::int64_t{1} << (bits - 1));
  const double top = full - 1.0;
  // The changed seed gives the dither a different stream from ambience when both get the same
  // seed, as the wet phrases do.
  Noise dither(seed ^ 0xD17u);
  std::vector<std::int32_t> out;
  out.reserve(sound.frames() * static_cast<size_t>(sound.channels()));
  for (size_t i = 0; i < sound.frames(); ++i)
    for (int c = 0; c < sound.channels(); ++c) {
      // Two random values at half weight make triangular dither of up to one step either way.
      // Frames are interleaved, left before right.
      const double x = (c ? sound.right[i] : sound.left[i]) * full + 0.5 * (dither.next() + dither.next());
      // Clamped before rounding, so that a sample at +1.0 becomes the top value instead of
      // overflowing.
      out.push_back(static_cast<std::int32_t>(std::lround(std::clamp(x, -full, top))));
    }
  return out;
}

}  // namespace drum_synth
