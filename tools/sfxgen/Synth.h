// Synth: the small set of signal pieces every generated sound is built from - a seeded noise source,
// phase-accumulating oscillators (so pitch sweeps stay continuous), envelopes, a state-variable
// filter and a mono sample buffer that can wrap around for seamless loops.
//
//   Sfx::Osc osc;
//   Sfx::Buffer out = Sfx::Render(0.2, [&](double t) {
//       return osc.Sine(Sfx::Lerp(600, 2400, t / 0.2)) * Sfx::AttackDecay(t, 0.005, 0.05);
//   });
//   Sfx::Normalize(out, 0.5f);
//
// Everything is deterministic: no clock, no global random source, only the seeds a sound passes in.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Sfx {

constexpr int kSampleRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

using Buffer = std::vector<float>;

inline double Lerp(double a, double b, double x) {
    return a + (b - a) * x;
}
inline double Clamp01(double x) {
    return x < 0 ? 0 : (x > 1 ? 1 : x);
}
// Equal-tempered pitch of a MIDI note (69 = A4 = 440 Hz).
inline double NoteHz(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}
inline std::size_t Samples(double seconds) {
    return static_cast<std::size_t>(std::llround(seconds * kSampleRate));
}

// splitmix64: tiny, fast, and the same numbers on every platform (std distributions are not).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : _state(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Bipolar() { return Uniform() * 2 - 1; }

private:
    std::uint64_t _state;
};

// One oscillator with its own phase; call one waveform per sample with the current frequency.
class Osc {
public:
    explicit Osc(double phase = 0) : _phase(phase) {}
    double Sine(double hz) { return std::sin(kTwoPi * Step(hz)); }
    double Triangle(double hz) {
        double p = Step(hz);
        return 4 * std::abs(p - 0.5) - 1;
    }
    // Naive sawtooth: the sounds that use it are low-passed, which keeps the aliasing inaudible.
    double Saw(double hz) { return 2 * Step(hz) - 1; }
    double Pulse(double hz, double width) { return Step(hz) < width ? 1 : -1; }

private:
    double Step(double hz) {
        double p = _phase;
        _phase += hz / kSampleRate;
        _phase -= std::floor(_phase);
        return p;
    }
    double _phase;
};

// Linear attack to 1, then exponential decay with time constant `decay`.
inline double AttackDecay(double t, double attack, double decay) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}
// Attack, hold at 1 until `length`, then a linear release; 0 after length + release.
inline double AttackRelease(double t, double attack, double length, double release) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    if (t < length) return 1;
    return Clamp01(1 - (t - length) / release);
}

// Topology-preserving state-variable filter: cutoff and resonance may change every sample without
// blowing up, which the sweeps of the whooshes rely on.
class Svf {
public:
    struct Out {
        double low, band, high;
    };
    Out Process(double x, double cutoffHz, double q) {
        double g = std::tan(kPi * std::min(cutoffHz, 0.45 * kSampleRate) / kSampleRate);
        double k = 1 / q;
        double a1 = 1 / (1 + g * (g + k));
        double v3 = x - _ic2;
        double v1 = a1 * _ic1 + g * a1 * v3;
        double v2 = _ic2 + g * v1;
        _ic1 = 2 * v1 - _ic1;
        _ic2 = 2 * v2 - _ic2;
        return {v2, v1, x - k * v1 - v2};
    }
    double Low(double x, double hz, double q = 0.707) { return Process(x, hz, q).low; }
    double Band(double x, double hz, double q = 1) { return Process(x, hz, q).band; }
    double High(double x, double hz, double q = 0.707) { return Process(x, hz, q).high; }

private:
    double _ic1 = 0, _ic2 = 0;
};

// Renders `seconds` of sound, calling f(t) once per sample in order.
template <class F>
Buffer Render(double seconds, F&& f) {
    Buffer out(Samples(seconds));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(f(static_cast<double>(i) / kSampleRate));
    return out;
}

// Adds src into dst starting at `offset` samples; with wrap, what runs past the end continues at
// the start, so a note that rings over a loop's end is heard at its beginning and the loop is seamless.
void MixInto(Buffer& dst, const Buffer& src, std::size_t offset, float gain, bool wrap);
// Scales so the loudest sample has magnitude `peak` (silence stays silent).
void Normalize(Buffer& b, float peak);
// Short fades at both ends so a one-shot never starts or stops with a click.
void FadeEdges(Buffer& b, double fadeInSeconds, double fadeOutSeconds);
// Removes a constant offset (pitch-dropping thumps leave one).
void RemoveDc(Buffer& b);

}  // namespace Sfx
