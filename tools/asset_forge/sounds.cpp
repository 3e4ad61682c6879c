/*
 * Builds short named sound effects and one looping background from formulas, and writes samples as
 * 16-bit mono WAV. A recipe fills a float buffer, sample by sample or by mixing in notes with
 * add_note(), then filters it in place and scales it to a chosen peak. Scaling has to come last
 * because filtering and clipping change the level. Recipes share no state: those that use noise
 * seed a generator of their own, so adding or reordering sounds leaves the others unchanged.
 */
#include "sounds.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace forge {
namespace {

constexpr double PI = 3.14159265358979323846;
// Being a double, it makes i / SR a floating-point division even for an integer i.
constexpr double SR = SAMPLE_RATE;

// A fixed generator so the noise in every sound is the same on every build.
struct Lcg {
    uint32_t s;
    explicit Lcg(uint32_t seed) : s(seed) {}
    double next() {
        s = s * 1664525u + 1013904223u;
        // Drops the low 8 bits, which repeat quickly in this type of generator, and maps the rest
        // to -1 up to but not including 1.
        return ((s >> 8) / double(1 << 24)) * 2.0 - 1.0;
    }
};

using Buf = std::vector<float>;
Buf silence(double seconds) { return Buf(size_t(seconds * SR), 0.0f); }

// Rises in a straight line to 1, then falls exponentially. decay is a time constant: after that
// many seconds the level is about 0.37. It never quite reaches zero, so a buffer's end still needs
// the fade in finish().
double env_ad(double t, double attack, double decay) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

// Band-limited-ish oscillators: a few harmonics are plenty for short effects.
double osc_square(double phase, int harmonics = 7) {
    double v = 0;
    // Only odd harmonics are summed; 7 of them means k = 1, 3 and so on up to 13.
    for (int k = 1; k <= harmonics * 2; k += 2) v += std::sin(phase * k) / k;
    return v * 4 / PI * 0.8;
}
double osc_saw(double phase, int harmonics = 8) {
    double v = 0;
    // The alternating signs put the steep jump of the saw half a cycle in, not at phase 0 where a
    // note starts.
    for (int k = 1; k <= harmonics; ++k) v += std::sin(phase * k) / k * (k % 2 ? 1 : -1);
    return v * 0.6;
}
double osc_tri(double phase) {
    double v = 0;
    // The sign flips at every second odd harmonic: plus for 1, 5 and 9, minus for 3 and 7.
    // Dividing by k squared gives the soft triangle tone.
    for (int k = 1; k <= 9; k += 2) v += std::sin(phase * k) / (k * k) * ((k / 2) % 2 ? -1 : 1);
    return v * 8 / (PI * PI);
}

// Mixes one note into the buffer, so notes may overlap and come in any order. Wave 0 is a sine, 1
// a square, 2 a saw and any other value a triangle. dur includes the attack, while release is
// added after it.
void add_note(Buf& b, double start, double dur, double freq, double amp, int wave, double attack = 0.005,
              double release = 0.08, double vibrato = 0.0) {
    size_t s0 = size_t(start * SR), n = size_t((dur + release) * SR);
    // Grows the buffer to the note's end and never shortens it, so a recipe can start from an
    // empty one.
    if (b.size() < s0 + n) b.resize(s0 + n, 0.0f);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = i / SR;
        // A 5.5 Hz wobble that eases in over 0.15 s. vibrato is a fraction of the pitch: 0.006 at
        // 1046.5 Hz swings by about 6 Hz.
        double f = freq * (1.0 + vibrato * std::sin(2 * PI * 5.5 * t) * std::min(1.0, t / 0.15));
        // The phase is summed step by step because the frequency changes; computing it from t
        // alone would distort the pitch.
        phase += 2 * PI * f / SR;
        // After the attack the level sags from 1 to roughly 0.75 at dur, where the release takes
        // over and runs down to 0.
        double e = t < attack ? t / attack
                              : (t < dur ? 1.0 - 0.25 * (t - attack) / std::max(dur, 1e-3)
                                         : 0.75 * std::max(0.0, 1 - (t - dur) / release));
        double v = wave == 0   ? std::sin(phase)
                   : wave == 1 ? osc_square(phase)
                   : wave == 2 ? osc_saw(phase)
                               : osc_tri(phase);
        b[s0 + i] += float(v * e * amp);
    }
}

void lowpass(Buf& b, double cutoff) {
    // The factor lies between 0 and 1 for any positive cutoff, so the one-pole filter cannot run
    // away.
    double a = 1 - std::exp(-2 * PI * cutoff / SR), y = 0;
    for (float& x : b) y += a * (x - y), x = float(y);
}
void highpass(Buf& b, double cutoff) {
    double a = 1 - std::exp(-2 * PI * cutoff / SR), y = 0;
    for (float& x : b) {
        // Tracks the low part of the signal; subtracting it from the sample leaves the highs.
        y += a * (x - y);
        x = float(x - y);
    }
}

void finish(Buf& b, double peak = 0.89) {
    // Soft clip, short fades at both ends (no clicks), then peak-normalise.
    for (float& x : b) x = float(std::tanh(x * 1.1));
    // The limit of a quarter of the buffer keeps the two fades from overlapping in very short
    // sounds, and gives 0 for an empty one.
    size_t fade = std::min(b.size() / 4, size_t(0.004 * SR));
    for (size_t i = 0; i < fade; ++i) {
        b[i] *= float(i / double(fade));
        b[b.size() - 1 - i] *= float(i / double(fade));
    }
    float m = 0;
    for (float x : b) m = std::max(m, std::fabs(x));
    // A silent buffer stays silent; without the test it would be divided by zero.
    if (m > 0)
        for (float& x : b) x = x / m * float(peak);
}

Buf click() {
    Buf b = silence(0.06);
    Lcg r(11);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = i / SR;
        // Two decaying tones give the body and a noise tick of about 2 ms gives the attack.
        b[i] = float(std::sin(2 * PI * 1850 * t) * env_ad(t, 0.0008, 0.012) * 0.8 +
                     r.next() * env_ad(t, 0.0002, 0.002) * 0.5 +
                     std::sin(2 * PI * 920 * t) * env_ad(t, 0.001, 0.02) * 0.35);
    }
    finish(b, 0.8);
    return b;
}

Buf hit() {
    Buf b = silence(0.24);
    Lcg r(23);
    double phase = 0, noise = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = i / SR;
        // The pitch drops from 225 Hz toward 55 Hz and is near 118 Hz after 35 ms, which makes the
        // thump.
        double f = 55 + 170 * std::exp(-t / 0.035);
        phase += 2 * PI * f / SR;
        noise += 0.35 * (r.next() - noise);
        b[i] = float(std::sin(phase) * env_ad(t, 0.002, 0.07) * 1.0 + noise * env_ad(t, 0.001, 0.03) * 1.4);
    }
    lowpass(b, 3200);
    finish(b);
    return b;
}

// A swung blow: a short rising swish of filtered noise, then a dull body thud.
Buf melee() {
    Buf b = silence(0.26);
    Lcg r(41);
    double noise = 0, phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = i / SR;
        // The smoothing factor grows from 0.12 to 0.62 over 70 ms and lets more treble through, so
        // the swish seems to rise.
        noise += (0.12 + 0.5 * std::min(1.0, t / 0.07)) * (r.next() - noise);
        double swish = noise * (t < 0.08 ? std::sin(PI * t / 0.08) : 0.0) * 0.9;
        // The thud begins at 75 ms, 5 ms before the swish has died away. Its phase advances only
        // from there, so the sine starts at zero.
        double tt = t - 0.075;
        double thud = 0;
        if (tt >= 0) {
            phase += 2 * PI * (70 + 120 * std::exp(-tt / 0.025)) / SR;
            thud = std::sin(phase) * env_ad(tt, 0.002, 0.05);
        }
        b[i] = float(swish + thud);
    }
    highpass(b, 60);
    lowpass(b, 4200);
    finish(b, 0.85);
    return b;
}

Buf pickup() {
    Buf b;
    add_note(b, 0.0, 0.055, 1318.5, 0.5, 1, 0.002, 0.03);
    add_note(b, 0.06, 0.11, 1975.5, 0.5, 1, 0.002, 0.09);
    add_note(b, 0.06, 0.11, 3951.0, 0.08, 0, 0.002, 0.09);
    lowpass(b, 6500);
    finish(b, 0.8);
    return b;
}

Buf levelup() {
    Buf b;
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    for (int i = 0; i < 4; ++i) {
        double st = i * 0.085, dur = i == 3 ? 0.42 : 0.08;
        add_note(b, st, dur, notes[i], 0.45, 3, 0.004, i == 3 ? 0.3 : 0.06, i == 3 ? 0.006 : 0.0);
        // An octave up and slightly sharp, mixed in quietly for brightness.
        add_note(b, st, dur, notes[i] * 2.003, 0.12, 1, 0.004, i == 3 ? 0.25 : 0.05);
    }
    // 0.255 s is 3 * 0.085, the start of the last note, so this G sounds together with the held C.
    add_note(b, 0.255, 0.42, 783.99, 0.25, 3, 0.01, 0.3, 0.006);
    lowpass(b, 7000);
    finish(b);
    return b;
}

Buf radio() {
    Buf b = silence(0.42);
    Lcg r(37);
    // squelch burst, a short voice-band crackle, then the two-tone roger beep
    Buf n = silence(0.42);
    for (size_t i = 0; i < n.size(); ++i) {
        double t = i / SR;
        // A burst up to 70 ms, then crackle that flutters 31 times a second between 0 and 0.22,
        // and nothing from 200 ms on.
        double e = t < 0.07 ? env_ad(t, 0.003, 0.05) : (t < 0.2 ? 0.22 * (1 + std::sin(2 * PI * 31 * t)) * 0.5 : 0.0);
        n[i] = float(r.next() * e);
    }
    // The noise is band-limited on its own before the beeps are mixed in; the later pair of
    // filters then narrows the whole mix.
    highpass(n, 500);
    lowpass(n, 3000);
    for (size_t i = 0; i < b.size(); ++i) b[i] += n[i];
    add_note(b, 0.21, 0.07, 1400, 0.35, 1, 0.002, 0.01);
    add_note(b, 0.285, 0.08, 1050, 0.35, 1, 0.002, 0.03);
    lowpass(b, 3400);
    highpass(b, 300);
    finish(b, 0.85);
    return b;
}

Buf victory() {
    Buf b;
    // brass-like fanfare: G4 C5 E5 .. G5 held over a C major chord
    struct N {
        double st, dur, f;
    } ns[] = {{0.0, 0.12, 392.0}, {0.14, 0.12, 523.25}, {0.28, 0.12, 659.25}, {0.42, 0.75, 783.99}};
    for (auto& n : ns) {
        add_note(b, n.st, n.dur, n.f, 0.4, 2, 0.015, 0.18, n.dur > 0.5 ? 0.005 : 0.0);
        // A second voice 0.4 percent sharp beats against the first, about 3 times a second on the
        // held G, and thickens the tone.
        add_note(b, n.st, n.dur, n.f * 1.004, 0.2, 2, 0.015, 0.18);
    }
    add_note(b, 0.42, 0.75, 523.25, 0.22, 2, 0.03, 0.3);
    add_note(b, 0.42, 0.75, 659.25, 0.2, 2, 0.03, 0.3);
    add_note(b, 0.42, 0.75, 261.63, 0.3, 3, 0.02, 0.35);
    lowpass(b, 3800);
    finish(b);
    return b;
}

Buf defeat() {
    Buf b;
    // the falling "wah wah wah waaah" of a muted horn
    double fs[] = {392.0, 369.99, 349.23, 329.63};
    for (int i = 0; i < 4; ++i) {
        // Notes start every 0.36 s but last 0.3 + 0.12 s, so each release overlaps the next note
        // by 60 ms.
        double st = i * 0.36, dur = i == 3 ? 0.8 : 0.3;
        add_note(b, st, dur, fs[i], 0.5, 2, 0.04, 0.12, i == 3 ? 0.018 : 0.004);
        add_note(b, st, dur, fs[i] / 2, 0.25, 3, 0.04, 0.12);
    }
    lowpass(b, 1500);
    finish(b);
    return b;
}

Buf cart() {
    Buf b = silence(0.85);
    Lcg r(53);
    double ph = 0, ph2 = 0, noise = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = i / SR;
        double f = 180 + 420 * std::min(1.0, t / 0.55);  // electric motor spinning up
        ph += 2 * PI * f / SR;
        ph2 += 2 * PI * f * 2.5 / SR;
        // Such heavy smoothing leaves only a weak rumble, which is why it is mixed in at 2.5
        // below.
        noise += 0.08 * (r.next() - noise);
        // Fades in over 50 ms, holds, then falls to zero between 0.6 and 0.85 s. That end is the
        // buffer's length, so the two must change together.
        double e = std::min(1.0, t / 0.05) * (t > 0.6 ? std::max(0.0, 1 - (t - 0.6) / 0.25) : 1.0);
        b[i] = float((osc_square(ph, 3) * 0.25 + std::sin(ph2) * 0.15 + noise * 2.5) * e);
    }
    lowpass(b, 2600);
    finish(b, 0.8);
    return b;
}

Buf story_intro_riff() {
    Buf b;
    // a moody minor-pentatonic bass riff with a lead answer and a kick on each beat
    double beat = 0.3;
    double bass[] = {110.0, 110.0, 130.81, 146.83, 110.0, 98.0, 110.0, 164.81};
    for (int i = 0; i < 8; ++i) add_note(b, i * beat, beat * 0.8, bass[i], 0.45, 2, 0.005, 0.06);
    double lead[] = {440.0, 523.25, 587.33, 659.25, 587.33, 523.25};
    double lt[] = {1.2, 1.35, 1.5, 1.8, 1.95, 2.1};
    for (int i = 0; i < 6; ++i)
        add_note(b, lt[i], i == 5 ? 0.5 : 0.13, lead[i], 0.25, 1, 0.004, i == 5 ? 0.4 : 0.05, i == 5 ? 0.01 : 0.0);
    // The last lead note ends at 2.1 + 0.5 + 0.4 = 3.0 s; padding fixes that as the minimum length
    // and never cuts a longer tail.
    b.resize(std::max(b.size(), size_t(3.0 * SR)), 0.0f);
    for (int i = 0; i < 8; ++i) {
        size_t s0 = size_t(i * beat * SR);
        // Restarting the phase makes all eight kicks identical.
        double ph = 0;
        for (size_t k = 0; k < size_t(0.18 * SR) && s0 + k < b.size(); ++k) {
            double t = k / SR;
            ph += 2 * PI * (45 + 110 * std::exp(-t / 0.02)) / SR;
            b[s0 + k] += float(std::sin(ph) * env_ad(t, 0.001, 0.06) * 0.7);
        }
    }
    lowpass(b, 4500);
    finish(b);
    return b;
}

// Twelve seconds that wrap seamlessly: every tone completes whole cycles over the loop, and the
// noise beds are filtered around the ring so the last sample runs straight into the first.
Buf ambient() {
    const double L = 12.0;
    const size_t N = size_t(L * SR);
    Buf b(N, 0.0f);
    // Moves a frequency to the nearest multiple of 1/12 Hz so that it fits the loop: 277.18
    // becomes 3326 / 12, about 277.167.
    auto cyc = [&](double f) { return std::round(f * L) / L; };
    Lcg r(71);
    Buf traffic(N), hiss(N);
    for (size_t i = 0; i < N; ++i) traffic[i] = float(r.next()), hiss[i] = float(r.next());
    auto ring_lowpass = [&](Buf& x, double cutoff) {
        double a = 1 - std::exp(-2 * PI * cutoff / SR), y = 0;
        // The first pass only brings y to the state it has at the end of the loop, and the second
        // writes the output. With a single pass the start would be filtered from silence and would
        // not join the end.
        for (int pass = 0; pass < 2; ++pass)
            for (size_t i = 0; i < N; ++i) {
                y += a * (x[i] - y);
                if (pass == 1) x[i] = float(y);
            }
    };
    ring_lowpass(traffic, 180);
    // A second filter on the same bed makes the cut steeper.
    ring_lowpass(traffic, 240);
    ring_lowpass(hiss, 2500);
    // The swells run 2 and 3 whole cycles per loop, so the volume changes join up at the seam too.
    double hum = cyc(60), f2 = cyc(120), f3 = cyc(180), swell = 1.0 / L * 2, swell2 = 1.0 / L * 3;
    double tone_a = cyc(220), tone_b = cyc(277.18), tone_c = cyc(329.63);
    for (size_t i = 0; i < N; ++i) {
        double t = i / SR;
        double s = 0;
        s += 0.10 * std::sin(2 * PI * hum * t) + 0.05 * std::sin(2 * PI * f2 * t) +
             0.025 * std::sin(2 * PI * f3 * t);                              // lights
        s += traffic[i] * 9.0 * (0.6 + 0.4 * std::sin(2 * PI * swell * t));  // distant road
        s += hiss[i] * 0.02;
        // Moves between 0 and 1; the offset of -1.2 shifts the start but not the cycle length, so
        // the loop still closes.
        double pad = 0.5 + 0.5 * std::sin(2 * PI * swell2 * t - 1.2);
        s +=
            0.035 * pad *
            (std::sin(2 * PI * tone_a * t) + 0.7 * std::sin(2 * PI * tone_b * t) + 0.5 * std::sin(2 * PI * tone_c * t));
        b[i] = float(s);
    }
    float m = 0;
    for (float x : b) m = std::max(m, std::fabs(x));
    if (m > 0)
        for (float& x : b) x = x / m * 0.6f;  // no fades: the loop point must stay continuous
    return b;
}

}  // namespace

// Renders all the sounds anew on each call and pairs each with its name.
std::vector<Sound> synthesise_sounds() {
    return {{"click", click()},    {"hit", hit()},
            {"pickup", pickup()},  {"levelup", levelup()},
            {"radio", radio()},    {"victory", victory()},
            {"defeat", defeat()},  {"cart", cart()},
            {"melee", melee()},    {"story_intro_riff", story_intro_riff()},
            {"ambient", ambient()}};
}

bool write_wav(const std::string& path, const std::vector<float>& samples) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Writing byte by byte gives the little-endian order WAV needs on any host.
    auto u32 = [&](uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [&](uint16_t v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    uint32_t data = uint32_t(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // Counts all bytes after this field: 36 of remaining header plus the samples. For 100 samples
    // data is 200, this field 236 and the file 244 bytes.
    u32(36 + data);
    std::fwrite("WAVEfmt ", 1, 8, f);
    // A 16-byte format block: PCM, one channel, the sample rate, bytes per second, 2 bytes per
    // frame and 16 bits per sample.
    u32(16), u16(1), u16(1), u32(SAMPLE_RATE), u32(SAMPLE_RATE * 2), u16(2), u16(16);
    std::fwrite("data", 1, 4, f);
    u32(data);
    std::vector<int16_t> pcm(samples.size());
    // Clamping comes before scaling, so a sample beyond full scale flattens at 32767 or -32767 and
    // does not overflow the 16-bit cast.
    for (size_t i = 0; i < samples.size(); ++i)
        pcm[i] = int16_t(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    for (int16_t s : pcm) u16(uint16_t(s));
    // The error flag stays set after any failed write, so one check covers them all. fclose then
    // runs whatever the flag says.
    bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

}  // namespace forge
