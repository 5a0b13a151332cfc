/*
 * Works on whole buffers in place, for mixing, level, edge fades and offset removal, and leaves an
 * empty buffer as it is.
 */
#include "tools/sfxgen/Synth.h"

#include <algorithm>

namespace Sfx {

void MixInto(Buffer& dst, const Buffer& src, std::size_t offset, float gain, bool wrap) {
    if (dst.empty()) return;
    for (std::size_t i = 0; i < src.size(); ++i) {
        std::size_t at = offset + i;
        if (at >= dst.size()) {
            if (!wrap) break;
            // With 10 samples in dst, offset 8 and i = 3, position 11 becomes 1; the modulo also
            // covers a src that laps dst several times.
            at %= dst.size();
        }
        dst[at] += src[i] * gain;
    }
}

void Normalize(Buffer& b, float peak) {
    float loudest = 0;
    for (float s : b) loudest = std::max(loudest, std::abs(s));
    if (loudest <= 0) return;
    const float scale = peak / loudest;
    for (float& s : b) s *= scale;
}

void FadeEdges(Buffer& b, double fadeInSeconds, double fadeOutSeconds) {
    const std::size_t in = std::min(b.size(), Samples(fadeInSeconds));
    const std::size_t out = std::min(b.size(), Samples(fadeOutSeconds));
    // With in = 4 the factors are 0, 0.25, 0.5 and 0.75; a zero-length fade skips the loop and its
    // division.
    for (std::size_t i = 0; i < in; ++i) b[i] *= static_cast<float>(i) / static_cast<float>(in);
    for (std::size_t i = 0; i < out; ++i)
        b[b.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
}

void RemoveDc(Buffer& b) {
    if (b.empty()) return;
    double sum = 0;
    for (float s : b) sum += s;
    const float mean = static_cast<float>(sum / static_cast<double>(b.size()));
    for (float& s : b) s -= mean;
}

}  // namespace Sfx
