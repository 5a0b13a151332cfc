/*
 * Renders two pieces of music from note lists. Each loop builds a Song, whose buffer is exactly as
 * long as its bars, then lays chords, bass, arpeggio and melody into it through Play, and drum
 * sounds through Hit. Times are written in beats and turned into samples only inside Song, so the
 * tempo is set in one place. Mixing wraps at the end of the buffer, which is why release tails
 * need no extra room. Finish comes last, because it sets the level of the whole mix and gives the
 * buffer away.
 */
#include "tools/sfxgen/Music.h"

#include <array>
#include <functional>
#include <vector>

namespace Sfx::Music {
namespace {

struct Note {
    double beat;   // start, in beats from the start of the part
    double beats;  // length
    int midi;
    float gain;
};

// An instrument renders one note of `seconds` (its release may ring on past that).
using Instrument = std::function<Buffer(double hz, double seconds)>;

// The second triangle is tuned 0.4% sharp, so the two drift slowly against each other, and a sine
// an octave below adds weight. The extra 0.9 s holds the release, which overlaps the next chord.
Buffer Pad(double hz, double seconds) {
    Osc a, b, c;
    Svf lp;
    return Render(seconds + 0.9, [&](double t) {
        double x = 0.45 * a.Triangle(hz) + 0.45 * b.Triangle(hz * 1.004) + 0.3 * c.Sine(hz * 0.5);
        return lp.Low(x, 1600) * AttackRelease(t, 0.35, seconds, 0.9);
    });
}

Buffer Bass(double hz, double seconds) {
    Osc a, b;
    return Render(seconds + 0.1, [&](double t) {
        double x = a.Sine(hz) + 0.3 * b.Sine(hz * 2);
        // The note is released at 90% of its length, leaving a small gap before the next. The
        // exponential also thins long notes: after 1.5 s, two beats at 80 a minute, about 37%
        // remains.
        return x * AttackRelease(t, 0.008, seconds * 0.9, 0.08) * std::exp(-t / 1.5);
    });
}

// The written length is ignored, since a struck bar rings by itself. At 80 beats a minute an
// eighth lasts 0.375 s, so the 0.6 s notes overlap.
Buffer Marimba(double hz, double) {
    Osc a, b;
    return Render(0.6, [&](double t) {
        return a.Sine(hz) * AttackDecay(t, 0.002, 0.22) + 0.3 * b.Sine(hz * 4) * AttackDecay(t, 0.001, 0.03);
    });
}

Buffer Pluck(double hz, double seconds) {
    Osc tri, saw;
    Svf lp;
    // Long notes are cut to 0.3 s plus a tail. An eighth at 120 beats a minute is 0.25 s and
    // renders as 0.4 s.
    return Render(std::min(seconds, 0.3) + 0.15, [&](double t) {
        double env = AttackDecay(t, 0.003, 0.09);
        return lp.Low(0.6 * tri.Triangle(hz) + 0.4 * saw.Saw(hz), 700 + 4000 * env) * env;
    });
}

// A soft flute: a sine with a breath of noise and a vibrato that comes in late.
Instrument Flute(std::uint64_t seed) {
    // The seed is captured by value because the returned function outlives this call. Adding the
    // pitch gives different notes different breath noise, while a repeated pitch gets the same
    // noise again.
    return [seed](double hz, double seconds) {
        Osc s, tri;
        Rng rng(seed + static_cast<std::uint64_t>(hz * 100));
        Svf breath, lp;
        return Render(seconds + 0.2, [&](double t) {
            double vib = 1 + 0.006 * std::sin(kTwoPi * 5 * t) * Clamp01((t - 0.18) / 0.25);
            double x = s.Sine(hz * vib) + 0.2 * tri.Triangle(hz * vib) +
                       0.06 * breath.Band(rng.Bipolar(), hz * 2, 4);
            return lp.Low(x, 3500) * AttackRelease(t, 0.04, seconds, 0.18);
        });
    };
}

Buffer Kick() {
    Osc o;
    Buffer b = Render(0.3, [&](double t) {
        // The exponential starts at 1 and falls, so the pitch drops from 115 Hz towards 45 Hz and
        // is near 71 Hz after 30 ms.
        return o.Sine(Lerp(45, 115, std::exp(-t / 0.03))) * AttackDecay(t, 0.002, 0.11);
    });
    RemoveDc(b);
    return b;
}

Buffer Hat(std::uint64_t seed) {
    Rng rng(seed);
    Svf hp;
    return Render(0.08,
                  [&](double t) { return hp.High(rng.Bipolar(), 7000) * AttackDecay(t, 0.001, 0.022); });
}

Buffer Snare(std::uint64_t seed) {
    Rng rng(seed);
    Svf band;
    Osc body;
    return Render(0.2, [&](double t) {
        return 0.8 * band.Band(rng.Bipolar(), 2600, 0.8) * AttackDecay(t, 0.001, 0.05) +
               0.4 * body.Sine(190) * AttackDecay(t, 0.001, 0.035);
    });
}

class Song {
public:
    // Four beats to the bar are assumed: 12 bars at 80 beats a minute give 48 * 0.75 = 36 s.
    Song(double bpm, int bars) : _secondsPerBeat(60.0 / bpm), _out(Samples(bars * 4 * 60.0 / bpm)) {}

    // Every note is rendered anew by the instrument. The offset, in beats, lets a phrase written
    // from beat 0 be placed anywhere in the song.
    void Play(const std::vector<Note>& notes, const Instrument& instrument, double offsetBeats = 0) {
        for (const Note& n : notes)
            MixInto(_out, instrument(NoteHz(n.midi), n.beats * _secondsPerBeat),
                    Samples((offsetBeats + n.beat) * _secondsPerBeat), n.gain, true);
    }
    void Hit(const Buffer& sound, double beat, float gain) {
        MixInto(_out, sound, Samples(beat * _secondsPerBeat), gain, true);
    }
    Buffer Finish(float peak) {
        Normalize(_out, peak);
        // A member is not moved out by a plain return, so the move avoids copying the whole loop.
        // The Song has no usable buffer afterwards.
        return std::move(_out);
    }

private:
    double _secondsPerBeat;
    Buffer _out;
};

struct Chord {
    int root;                  // bass note
    std::array<int, 4> tones;  // pad voicing, low to high
};

// Chord tones an octave up, walked up and down in eighths.
std::vector<Note> Arpeggio(const Chord& c, double barBeat, float gain, int octave) {
    // Eight eighths fill one bar. The octave argument is in semitones: with 12, the chord 60 64 67
    // 71 becomes 72 76 79 83 79 76 79 76.
    static constexpr std::array<int, 8> kWalk = {0, 1, 2, 3, 2, 1, 2, 1};
    std::vector<Note> notes;
    for (std::size_t i = 0; i < kWalk.size(); ++i)
        notes.push_back({barBeat + 0.5 * static_cast<double>(i), 0.5,
                         c.tones[static_cast<std::size_t>(kWalk[i])] + octave, gain});
    return notes;
}

}  // namespace

Buffer MenuLoop() {
    constexpr int kBars = 12;
    Song song(80, kBars);
    const std::array<Chord, 4> chords = {{{48, {60, 64, 67, 71}},    // Cmaj7
                                          {45, {57, 60, 64, 67}},    // Am7
                                          {41, {53, 57, 60, 64}},    // Fmaj7
                                          {43, {55, 59, 62, 64}}}};  // G6
    for (int bar = 0; bar < kBars; ++bar) {
        // The four chords repeat every four bars, so the bar count should stay a multiple of four
        // for the last chord to lead back to the first.
        const Chord& c = chords[static_cast<std::size_t>(bar % 4)];
        const double at = bar * 4.0;
        std::vector<Note> pad;
        for (int tone : c.tones) pad.push_back({at, 4, tone, 0.11f});
        song.Play(pad, Pad);
        song.Play({{at, 2, c.root, 0.32f}, {at + 2, 2, c.root + 7, 0.26f}}, Bass);
        song.Play(Arpeggio(c, at, bar < 4 ? 0.10f : 0.14f, 12), Marimba);
    }
    // Bars 1-4 are the quiet introduction; the melody enters at bar 5 and answers itself at bar 9.
    const std::vector<Note> phraseA = {{0, 1.5, 76, 0.3f}, {1.5, 0.5, 74, 0.26f}, {2, 1, 72, 0.28f},
                                       {3, 1, 67, 0.26f},  {4, 2, 69, 0.3f},      {6, 1, 72, 0.26f},
                                       {7, 1, 76, 0.28f},  {8, 1.5, 81, 0.3f},    {9.5, 0.5, 79, 0.26f},
                                       {10, 1, 76, 0.28f}, {11, 1, 72, 0.26f},    {12, 3, 74, 0.3f}};
    const std::vector<Note> phraseB = {
        {0, 1, 79, 0.28f}, {1, 1, 76, 0.26f},  {2, 1, 79, 0.28f}, {3, 1, 81, 0.28f},  {4, 2, 79, 0.3f},
        {6, 2, 76, 0.28f}, {8, 1, 77, 0.28f},  {9, 1, 76, 0.26f}, {10, 1, 74, 0.26f}, {11, 1, 72, 0.26f},
        {12, 2, 74, 0.3f}, {14, 1, 71, 0.26f}, {15, 1, 74, 0.26f}};
    const Instrument flute = Flute(101);
    song.Play(phraseA, flute, 16);
    // The second phrase starts at beat 32 and is 16 beats long, so its last note ends exactly with
    // the loop and its release sounds over the opening bar.
    song.Play(phraseB, flute, 32);
    return song.Finish(0.45f);
}

Buffer RunLoop() {
    constexpr int kBars = 16;
    Song song(120, kBars);
    const std::array<Chord, 4> chords = {{{45, {57, 60, 64, 69}},    // Am
                                          {41, {53, 57, 60, 65}},    // F
                                          {48, {55, 60, 64, 67}},    // C
                                          {43, {55, 59, 62, 67}}}};  // G
    const Buffer kick = Kick();
    // Semitones above the chord's root, one per eighth: the root with octave jumps and a closing
    // fifth. Over A minor that is 45 45 57 45 45 57 45 52.
    static constexpr std::array<int, 8> kBassWalk = {0, 0, 12, 0, 0, 12, 0, 7};
    for (int bar = 0; bar < kBars; ++bar) {
        const Chord& c = chords[static_cast<std::size_t>(bar % 4)];
        const double at = bar * 4.0;
        std::vector<Note> pad;
        for (int tone : c.tones) pad.push_back({at, 4, tone, 0.06f});
        song.Play(pad, Pad);
        std::vector<Note> bass;
        for (std::size_t i = 0; i < kBassWalk.size(); ++i)
            bass.push_back({at + 0.5 * static_cast<double>(i), 0.45, c.root + kBassWalk[i], 0.3f});
        song.Play(bass, Bass);
        song.Play(Arpeggio(c, at, 0.1f, 12), Pluck);
        for (int beat = 0; beat < 4; ++beat) {
            // Numbering the 64 beats gives each snare and hat its own noise seed, so repeated hits
            // are not identical. Snares stay within 500 to 563 and hats within 900 to 963. The
            // kick has no noise and is rendered once.
            const std::uint64_t hit = static_cast<std::uint64_t>(bar * 4 + beat);
            if (beat % 2 == 0) song.Hit(kick, at + beat, 0.5f);
            if (beat % 2 == 1) song.Hit(Snare(500 + hit), at + beat, 0.16f);
            song.Hit(Hat(900 + hit), at + beat + 0.5, 0.12f);
        }
    }
    const std::vector<Note> phraseA = {{0, 1, 76, 0.28f},     {1, 0.5, 81, 0.26f},   {1.5, 0.5, 79, 0.24f},
                                       {2, 1, 76, 0.26f},     {3, 1, 74, 0.24f},     {4, 1.5, 72, 0.28f},
                                       {5.5, 0.5, 74, 0.24f}, {6, 2, 76, 0.28f},     {8, 1, 79, 0.28f},
                                       {9, 0.5, 76, 0.24f},   {9.5, 0.5, 74, 0.24f}, {10, 1, 72, 0.26f},
                                       {11, 1, 74, 0.24f},    {12, 1.5, 74, 0.28f},  {13.5, 0.5, 76, 0.24f},
                                       {14, 1, 74, 0.26f},    {15, 1, 71, 0.24f}};
    const std::vector<Note> phraseB = {
        {0, 1.5, 81, 0.28f}, {1.5, 0.5, 79, 0.24f}, {2, 2, 76, 0.28f}, {4, 1, 77, 0.26f},  {5, 1, 76, 0.24f},
        {6, 2, 72, 0.26f},   {8, 1, 76, 0.26f},     {9, 1, 79, 0.26f}, {10, 2, 84, 0.28f}, {12, 1, 83, 0.26f},
        {13, 1, 81, 0.26f},  {14, 1, 79, 0.26f},    {15, 1, 74, 0.24f}};
    // The groove runs alone for four bars; then the tune, its answer, and the tune again.
    const Instrument lead = Flute(202);
    song.Play(phraseA, lead, 16);
    song.Play(phraseB, lead, 32);
    // This last entry fills beats 48 to 64, the end of the 16 bars; a longer phrase would wrap
    // round onto the solo groove.
    song.Play(phraseA, lead, 48);
    return song.Finish(0.45f);
}

}  // namespace Sfx::Music
