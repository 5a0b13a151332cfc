/*
 * Synthesises the game's short effects and loops from oscillators, seeded noise and filters, with
 * no recorded input. A generator sets up its own sound sources, hands a per-sample function to
 * Render or RenderLoop, and mixes several such buffers where a sound has more than one note.
 * Oscillators and filters carry their state from one sample to the next, so the per-sample
 * functions depend on being called in time order. One-shots end in Finish; loops are only
 * normalised, because fading their edges would leave a dip at the seam.
 */
#include "tools/sfxgen/Effects.h"

#include <array>

namespace Sfx::Effects {
namespace {

// A one-shot's final touch: no offset, no click at either end, and its level among the others.
Buffer Finish(Buffer b, float peak) {
    // The order matters: removing the offset after the fades would lift the faded ends away from
    // zero again, and normalising before either step would let them move the peak off its
    // requested level.
    RemoveDc(b);
    FadeEdges(b, 0.001, 0.01);
    Normalize(b, peak);
    return b;
}

// A loop renders two periods and keeps the second: filters and oscillators are then in their steady
// state, so the end flows into the start. f(t, n) gets the time within the period and the index of
// the sample in it (for per-period tables such as noise). Oscillator frequencies must complete a
// whole number of cycles per period.
template <class F>
Buffer RenderLoop(double seconds, F&& f) {
    const std::size_t n = Samples(seconds);
    Buffer out(n);
    // Both passes run the same function, but only the second is stored. The time and index restart
    // at the period while the captured oscillators and filters keep running, so the stored first
    // sample follows on from a complete earlier period.
    for (std::size_t i = 0; i < 2 * n; ++i) {
        const std::size_t k = i % n;
        const float v = static_cast<float>(f(static_cast<double>(k) / kSampleRate, k));
        if (i >= n) out[k] = v;
    }
    return out;
}

// Noise for loops is drawn into a table first, because both passes of RenderLoop must hear the
// same samples. Drawing fresh numbers in each pass would leave the filters in a different state at
// the seam.
Buffer WhiteNoise(std::size_t count, std::uint64_t seed) {
    Rng rng(seed);
    Buffer b(count);
    for (float& s : b) s = static_cast<float>(rng.Bipolar());
    return b;
}

// A bell-like strike: a few inharmonic partials that die away at their own pace.
Buffer Bell(double hz, double seconds, double brightness) {
    Osc p1, p2, p3, p4;
    return Render(seconds, [&](double t) {
        // Brightness scales only the three upper partials, so at 0 a plain sine would remain. The
        // higher a partial, the shorter its decay, from 0.45 s for the fundamental to 0.04 s for
        // the top one, which leaves a purer tone as the bell rings.
        return p1.Sine(hz) * AttackDecay(t, 0.002, 0.45) +
               brightness * (0.45 * p2.Sine(hz * 2.76) * AttackDecay(t, 0.001, 0.18) +
                             0.25 * p3.Sine(hz * 5.40) * AttackDecay(t, 0.001, 0.08) +
                             0.12 * p4.Sine(hz * 8.93) * AttackDecay(t, 0.001, 0.04));
    });
}

// A soft plucked tone (triangle with a falling low-pass) for the interface arpeggios.
Buffer Pluck(double hz, double seconds, double decay) {
    Osc tri, sine;
    Svf lp;
    return Render(seconds, [&](double t) {
        double env = AttackDecay(t, 0.004, decay);
        double x = 0.7 * tri.Triangle(hz) + 0.3 * sine.Sine(hz * 2);
        // The envelope is used twice, for loudness and for the cutoff, which moves between 600 Hz
        // at silence and 5600 Hz at full level. The tone therefore grows duller as it fades.
        return lp.Low(x, 600 + 5000 * env) * env;
    });
}

}  // namespace

// ---- interface -------------------------------------------------------------------------------

Buffer Click() {
    Osc tone;
    Rng rng(11);
    Svf lp, noiseBand;
    Buffer b = Render(0.045, [&](double t) {
        // The glide spans the whole 45 ms while the decay constant is only 7 ms. At 7 ms the pitch
        // has merely slipped from 2100 to about 1976 Hz, so the fall is felt more than heard as a
        // slide.
        double body = tone.Sine(Lerp(2100, 1300, t / 0.045)) * AttackDecay(t, 0.0008, 0.007);
        double tick = noiseBand.Band(rng.Bipolar(), 3500, 1.2) * AttackDecay(t, 0.0003, 0.0025);
        return lp.Low(0.8 * body + 0.6 * tick, 6000);
    });
    return Finish(std::move(b), 0.55f);
}

Buffer Tock() {
    Osc a, b2;
    Rng rng(12);
    Svf band;
    Buffer b = Render(0.07, [&](double t) {
        double body = 0.8 * a.Sine(1150) * AttackDecay(t, 0.0008, 0.012) +
                      0.35 * b2.Sine(1830) * AttackDecay(t, 0.0005, 0.006);
        double knock = band.Band(rng.Bipolar(), 1600, 2) * AttackDecay(t, 0.0003, 0.003);
        return body + 0.5 * knock;
    });
    return Finish(std::move(b), 0.55f);
}

Buffer Swoosh() {
    constexpr double kLen = 0.38;
    Rng rng(13);
    Svf band, lp;
    Buffer b = Render(kLen, [&](double t) {
        double x = t / kLen;
        // The squared sine is zero at both ends and peaks halfway, at 0.19 s. The cutoff below
        // peaks earlier, at about 37% of the length (0.14 s, 3100 Hz), so the air is already
        // darkening when it is loudest.
        double env = std::pow(std::sin(kPi * x), 2);
        // The pitch of the air rises as it passes and falls away.
        double cutoff = 500 + 2600 * std::sin(kPi * std::pow(x, 0.7));
        return lp.Low(band.Band(rng.Bipolar(), cutoff, 1.6), 6000) * env;
    });
    return Finish(std::move(b), 0.45f);
}

Buffer BleepXp() {
    Osc s, t2;
    Buffer b = Render(0.09, [&](double t) {
        double hz = NoteHz(88);  // E6
        return (s.Sine(hz) + 0.25 * t2.Triangle(hz)) * AttackDecay(t, 0.003, 0.03);
    });
    return Finish(std::move(b), 0.4f);
}

Buffer BleepFly() {
    Osc s, h;
    Buffer b = Render(0.09, [&](double t) {
        // The slide takes the first 30 ms; the clamp then holds D6 for the remaining 60 ms instead
        // of letting the pitch climb on.
        double hz = Lerp(NoteHz(84), NoteHz(86), Clamp01(t / 0.03));  // C6 sliding up to D6
        return (s.Sine(hz) + 0.2 * h.Sine(2 * hz)) * AttackDecay(t, 0.003, 0.032);
    });
    return Finish(std::move(b), 0.4f);
}

Buffer LevelUp() {
    Buffer out(Samples(1.1));
    const std::array<int, 4> notes = {72, 76, 79, 84};  // C5 E5 G5 C6
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const bool last = i + 1 == notes.size();
        // Notes start 0.08 s apart, and the last one is longer and slower to decay. It starts at
        // 0.24 s and lasts 0.85 s, ending at 1.09 s, just inside the 1.1 s buffer; lengthening it
        // means enlarging the buffer too.
        MixInto(out, Pluck(NoteHz(notes[i]), last ? 0.85 : 0.4, last ? 0.3 : 0.12), Samples(0.08 * i), 1,
                false);
        if (last) MixInto(out, Bell(NoteHz(notes[i] + 12), 0.8, 0.4), Samples(0.08 * i), 0.25f, false);
    }
    return Finish(std::move(out), 0.5f);
}

Buffer Fanfare() {
    // "Ta-ta-ta-taaa" on a soft brass: a sawtooth whose low-pass opens with its envelope.
    struct Note {
        double at, length;
        int midi;
        float gain;
    };
    // Three short pickup notes lead to a chord: the last four entries share the start 0.39 s, with
    // the top note loudest. The chord's render ends at 0.39 + 0.75 + 0.3 = 1.44 s, so the 1.45 s
    // buffer just holds it.
    const std::array<Note, 7> notes = {{{0.00, 0.11, 67, 0.8f},
                                        {0.13, 0.11, 72, 0.8f},
                                        {0.26, 0.11, 76, 0.8f},
                                        {0.39, 0.75, 79, 1.0f},
                                        {0.39, 0.75, 76, 0.5f},
                                        {0.39, 0.75, 72, 0.5f},
                                        {0.39, 0.75, 60, 0.4f}}};
    Buffer out(Samples(1.45));
    for (const Note& n : notes) {
        // New oscillators and a new filter for each note keep the tail of one note from colouring
        // the attack of the next.
        Osc saw, saw2;
        Svf lp;
        const double hz = NoteHz(n.midi);
        Buffer tone = Render(n.length + 0.3, [&](double t) {
            double env = AttackRelease(t, 0.025, n.length, 0.25);
            // The vibrato is absent until 0.15 s and reaches full depth at 0.35 s. The 0.11 s
            // pickup notes are thus held straight, and only the long chord sways.
            double vibrato = 1 + 0.004 * std::sin(kTwoPi * 5.5 * t) * Clamp01((t - 0.15) / 0.2);
            double x = 0.5 * saw.Saw(hz * vibrato) + 0.5 * saw2.Saw(hz * vibrato * 1.003);
            return lp.Low(x, 400 + 2600 * env, 0.9) * env;
        });
        MixInto(out, tone, Samples(n.at), n.gain, false);
    }
    return Finish(std::move(out), 0.55f);
}

Buffer GardenAmbience() {
    constexpr double kLen = 16;
    // The table must be as long as the period RenderLoop computes from the same kLen, since it is
    // indexed with the position in the period.
    const Buffer noise = WhiteNoise(Samples(kLen), 14);
    Svf wind, leaves, leavesHp;
    Buffer out = RenderLoop(kLen, [&](double t, std::size_t n) {
        // Gusts: slow swells with a whole number of cycles per loop.
        double gust =
            0.55 + 0.3 * std::sin(kTwoPi * t * 2 / kLen) + 0.15 * std::sin(kTwoPi * t * 5 / kLen + 1);
        // The gust value stays between 0.1 and 1 and drives both cutoff and level, so a stronger
        // gust is louder and also brighter, with the cutoff moving between 375 and 600 Hz.
        double w = wind.Low(noise[n], 350 + 250 * gust) * gust;
        double rustle = leavesHp.High(leaves.Band(noise[n], 2800, 0.8), 1500);
        // The fourth power keeps the leaves quiet for much of each swell: at half height the
        // envelope is only 0.0625, so the rustle comes in separate bursts.
        double rustleEnv = std::pow(0.5 + 0.5 * std::sin(kTwoPi * t * 3 / kLen + 2), 4);
        return 1.6 * w + 0.12 * rustle * rustleEnv;
    });
    // Far birds: a few short chirps at fixed places in the loop.
    struct Chirp {
        double at, from, to;
    };
    const std::array<Chirp, 7> chirps = {{{2.10, 3600, 4300},
                                          {2.28, 3700, 4400},
                                          {7.30, 4200, 3400},
                                          {11.80, 3300, 4000},
                                          {11.95, 3400, 4100},
                                          {12.10, 3500, 4200},
                                          {15.90, 4000, 3500}}};
    for (const Chirp& c : chirps) {
        Osc o;
        Buffer chirp = Render(0.09, [&](double t) {
            return o.Sine(Lerp(c.from, c.to, t / 0.09)) * std::pow(std::sin(kPi * t / 0.09), 2);
        });
        // The chirps are added after the loop is rendered, so each sounds once per period. The
        // last one ends at 15.99 s; wrapping lets a later one run on into the start. Their level
        // is relative to the wind before both are normalised together.
        MixInto(out, chirp, Samples(c.at), 0.05f, true);
    }
    Normalize(out, 0.3f);
    return out;
}

// ---- spider ----------------------------------------------------------------------------------

Buffer WebShoot() {
    constexpr double kLen = 0.18;
    Rng rng(21);
    Svf band;
    Osc zip;
    Buffer b = Render(kLen, [&](double t) {
        double x = t / kLen;
        // The centre frequency rises by equal ratios rather than equal steps, from 1200 to 5000
        // Hz, passing about 2450 Hz halfway, which sounds like an even sweep.
        double air = band.Band(rng.Bipolar(), 1200 * std::pow(5000.0 / 1200, x), 3);
        double tone = zip.Sine(Lerp(500, 2600, std::sqrt(x))) * AttackDecay(t, 0.002, 0.035);
        return (0.9 * air + 0.45 * tone) * AttackDecay(t, 0.004, 0.05);
    });
    return Finish(std::move(b), 0.5f);
}

Buffer WebHit() {
    Osc thump, stick;
    Rng rng(22);
    Svf band;
    Buffer b = Render(0.15, [&](double t) {
        double body = thump.Sine(Lerp(260, 140, Clamp01(t / 0.05))) * AttackDecay(t, 0.001, 0.035);
        double tap = stick.Sine(900) * AttackDecay(t, 0.0005, 0.012);
        double click = band.Band(rng.Bipolar(), 2000, 1.5) * AttackDecay(t, 0.0002, 0.004);
        return body + 0.3 * tap + 0.4 * click;
    });
    return Finish(std::move(b), 0.5f);
}

Buffer WebMiss() {
    constexpr double kLen = 0.3;
    Rng rng(23);
    Svf band;
    Buffer b = Render(kLen, [&](double t) {
        // The sweep runs the opposite way to WebShoot, from 3000 down to 700 Hz by equal ratios,
        // with about 1450 Hz at the midpoint.
        double cutoff = 3000 * std::pow(700.0 / 3000, t / kLen);
        return band.Band(rng.Bipolar(), cutoff, 2.5) * AttackDecay(t, 0.01, 0.08);
    });
    return Finish(std::move(b), 0.35f);
}

Buffer RopeCreak(int variant) {
    // Stick-slip: irregular pulses, each ringing two resonances of the stretched thread.
    const double len = variant == 1 ? 0.7 : 0.9;
    // Any variant other than 1 takes the second set of values, though the number still changes the
    // noise seed.
    const double f1 = variant == 1 ? 640 : 520, f2 = variant == 1 ? 1420 : 1160;
    const double rate = variant == 1 ? 48 : 36;
    Rng rng(30 + static_cast<std::uint64_t>(variant));
    Svf r1, r2, lp;
    double nextPulse = 0;
    Buffer b = Render(len, [&](double t) {
        double pulse = 0;
        // A pulse is a single sample of 1 that sets both filters ringing; silence follows until
        // the next is due. For variant 1 the mean gap is 1/48 s, about 20.8 ms, varied by up to
        // 30% either way, while the drift slowly moves the rate between about 31 and 65 pulses a
        // second.
        if (t >= nextPulse) {
            pulse = 1;
            double drift = 1 + 0.35 * std::sin(kTwoPi * t * 1.7);
            nextPulse = t + (1 + 0.3 * rng.Bipolar()) / (rate * drift);
        }
        double ring = r1.Band(pulse, f1, 14) + 0.6 * r2.Band(pulse, f2, 12);
        double env = AttackRelease(t, 0.06, len - 0.25, 0.25) * (0.7 + 0.3 * std::sin(kTwoPi * t * 3.1));
        return lp.Low(ring, 3500) * env;
    });
    return Finish(std::move(b), 0.3f);
}

Buffer Boost(int variant) {
    const double len = 0.42;
    // Higher variants sweep further: the air tops out at 2464 Hz for variant 1 and 3256 Hz for
    // variant 4, and the tone ends at 840 and 1020 Hz. The squared position holds the air low at
    // first and saves most of the rise for the end.
    const double top = 2200 * (1 + 0.12 * variant);
    Rng rng(40 + static_cast<std::uint64_t>(variant));
    Svf band;
    Osc zip;
    Buffer b = Render(len, [&](double t) {
        double x = t / len;
        double air = band.Band(rng.Bipolar(), Lerp(450, top, x * x), 2);
        double tone = zip.Triangle(Lerp(260, 780 + 60 * variant, x)) * 0.25;
        return (air + tone) * std::pow(std::sin(kPi * std::pow(x, 0.6)), 2);
    });
    return Finish(std::move(b), 0.4f);
}

Buffer Flyout(int variant) {
    // A small voice: a triangle through two vowel-like resonances, gliding in a different shape each time.
    const double len = variant == 4 ? 0.36 : 0.42;
    Osc voice;
    Svf f1, f2;
    Buffer b = Render(len, [&](double t) {
        double x = t / len;
        double hz;
        // Raising to the power 1.5 needs a base that is not negative, which holds while x stays
        // between 0 and 1. The square root puts the loudest moment a quarter of the way in.
        double env = std::pow(std::sin(kPi * std::pow(x, 0.5)), 1.5);
        switch (variant) {
            case 1:
                hz = Lerp(650, 1250, std::sqrt(x));
                break;
            case 2:
                hz = 900 - 300 * std::sin(kPi * x);
                break;
            case 3:
                hz = Lerp(600, 1350, x) * (1 + 0.03 * std::sin(kTwoPi * 11 * t));
                break;
            default:  // "hup-hup": two quick hops
                // The pitch steps up at 45% of the length, shortly before the second hop starts at
                // 50%. The first hop has by then sunk to about a tenth of its level, which hides
                // the jump.
                hz = x < 0.45 ? 800 : 1050;
                env = std::pow(std::sin(kPi * std::fmod(x / 0.5, 1.0)), 2);
                break;
        }
        double v = voice.Triangle(hz);
        return (f1.Band(v, 900, 3) + 0.7 * f2.Band(v, 2100, 4) + 0.15 * v) * env;
    });
    return Finish(std::move(b), 0.35f);
}

Buffer Gulp(int variant) {
    const double from = 420 - 40 * variant, to = 100 + 10 * variant;
    Osc throat;
    Rng rng(50 + static_cast<std::uint64_t>(variant));
    Svf lp, band;
    // The function captures the oscillator, noise and filters by reference, so a second gulp
    // continues from their state and gets different noise. The pitch fall is finished at 70% of
    // the length and then holds.
    auto one = [&](double length) {
        return Render(length, [&](double t) {
            double hz = Lerp(from, to, std::pow(Clamp01(t / (length * 0.7)), 0.6));
            double body = throat.Sine(hz) * AttackDecay(t, 0.004, length * 0.3);
            double glk = band.Band(rng.Bipolar(), 1500, 3) * AttackDecay(t, 0.0005, 0.008);
            return lp.Low(body + 0.5 * glk, 1600);
        });
    };
    Buffer out(Samples(variant == 3 ? 0.38 : 0.24));
    MixInto(out, one(0.22), 0, 1, false);
    // The second, quieter gulp starts 20 ms before the first ends and is over at 0.36 s, within
    // the 0.38 s buffer.
    if (variant == 3) MixInto(out, one(0.16), Samples(0.2), 0.7f, false);
    return Finish(std::move(out), 0.45f);
}

Buffer Squeak(int variant) {
    struct Chirp {
        double at, length, hz;
    };
    std::array<Chirp, 3> chirps{};
    // Only the first count entries are real. The zero-length fillers must not be rendered, because
    // the position in a chirp is found by dividing by its length.
    int count = 3;
    if (variant == 1) {
        chirps = {{{0, 0.10, 1900}, {0.14, 0.12, 2250}, {0, 0, 0}}};
        count = 2;
    } else if (variant == 2) {
        chirps = {{{0, 0.08, 2100}, {0.11, 0.08, 2000}, {0.22, 0.14, 2400}}};
    } else {
        chirps = {{{0, 0.16, 1700}, {0, 0, 0}, {0, 0, 0}}};
        count = 1;
    }
    Buffer out(Samples(0.45));
    for (int i = 0; i < count; ++i) {
        const Chirp& c = chirps[static_cast<std::size_t>(i)];
        Osc s, h;
        Svf lp;
        Buffer chirp = Render(c.length, [&](double t) {
            double x = t / c.length;
            double hz = c.hz * (1 + 0.12 * std::sin(kPi * x)) * (1 + 0.025 * std::sin(kTwoPi * 26 * t));
            double v = s.Sine(hz) + 0.2 * h.Triangle(hz * 2);
            return lp.Low(v, 6000) * std::pow(std::sin(kPi * x), 1.2);
        });
        MixInto(out, chirp, Samples(c.at), 1, false);
    }
    return Finish(std::move(out), 0.4f);
}

Buffer FallWhistle() {
    constexpr double kLen = 1.3;
    Osc whistle;
    Rng rng(60);
    Svf breath;
    Buffer b = Render(kLen, [&](double t) {
        // The pitch falls by equal ratios and is near 925 Hz halfway. The breath filter follows
        // the same frequency, so the noise stays attached to the whistle.
        double hz = 1900 * std::pow(450.0 / 1900, t / kLen) * (1 + 0.015 * std::sin(kTwoPi * 6 * t));
        double env = AttackRelease(t, 0.05, kLen - 0.2, 0.2);
        return (whistle.Sine(hz) + 0.15 * breath.Band(rng.Bipolar(), hz, 8)) * env;
    });
    return Finish(std::move(b), 0.4f);
}

Buffer ReviveChime() {
    Buffer out(Samples(1.4));
    const std::array<int, 4> notes = {79, 84, 88, 91};  // G5 C6 E6 G6
    // Each bell starts 0.1 s later and is 0.1 s shorter than the one before, so all four finish
    // together at 1.4 s, the end of the buffer.
    for (std::size_t i = 0; i < notes.size(); ++i)
        MixInto(out, Bell(NoteHz(notes[i]), 1.4 - 0.1 * static_cast<double>(i), 1), Samples(0.1 * i),
                i + 1 == notes.size() ? 0.9f : 0.7f, false);
    return Finish(std::move(out), 0.5f);
}

// ---- world -----------------------------------------------------------------------------------

Buffer MowerLayer(int layer) {
    constexpr double kLen = 2;  // every frequency below completes whole cycles in 2 s
    const Buffer noise = WhiteNoise(Samples(kLen), 70 + static_cast<std::uint64_t>(layer));
    Osc a, b, c;
    Svf f1, f2;
    Buffer out;
    if (layer == 1) {
        // Low rumble: the cylinder firing 40 times a second, felt more than heard.
        out = RenderLoop(kLen, [&](double t, std::size_t) {
            double firing = a.Pulse(40, 0.18);
            double wobble = 0.85 + 0.15 * std::sin(kTwoPi * 2 * t);
            return (f1.Low(firing, 170, 0.9) + 0.5 * b.Sine(40) + 0.3 * c.Sine(80)) * wobble;
        });
        Normalize(out, 0.3f);
    } else if (layer == 2) {
        // Engine buzz: two close sawtooths beat against each other.
        out = RenderLoop(kLen, [&](double t, std::size_t) {
            // The 1.5 Hz difference gives three beats per loop. The second sawtooth completes 243
            // cycles in 2 s but would stop at half a cycle in a 1 s loop, so kLen cannot simply be
            // halved.
            double x = a.Saw(120) + 0.8 * b.Saw(121.5);
            return f1.Low(x, 850, 1.8) * (0.9 + 0.1 * std::sin(kTwoPi * 6 * t));
        });
        Normalize(out, 0.22f);
    } else {
        // Blades: swishing air chopped twenty times a second, and a thin whine.
        out = RenderLoop(kLen, [&](double t, std::size_t n) {
            double chop = 0.6 + 0.4 * std::sin(kTwoPi * 20 * t);
            double air = f1.Band(noise[n], 2500, 1.2) * chop;
            return air + 0.25 * f2.Low(a.Sine(660), 2000);
        });
        Normalize(out, 0.15f);
    }
    return out;
}

Buffer FlyBuzz() {
    constexpr double kLen = 1;  // 220, 9 and 24 Hz all complete whole cycles per second
    Osc wing;
    Svf band, lp;
    Buffer out = RenderLoop(kLen, [&](double t, std::size_t) {
        // The pitch sways by 5 Hz around 220 Hz. Over nine whole sways the deviation cancels out,
        // so the wing's phase still arrives where it began.
        double hz = 220 + 5 * std::sin(kTwoPi * 9 * t);
        double flutter = 0.75 + 0.25 * std::sin(kTwoPi * 24 * t);
        return lp.Low(band.Band(wing.Saw(hz), 900, 2), 4000) * flutter;
    });
    Normalize(out, 0.2f);
    return out;
}

}  // namespace Sfx::Effects
