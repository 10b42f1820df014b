#include "core/bgr_packing.h"

#include <bit>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <tmmintrin.h>
#define KWP_BGR_SHUFFLE 1
#endif

namespace kwp::core {
namespace {

// Four pixels in three words at a time on a little-endian machine, then one
// byte at a time.
void PackBgrWords(const uint32_t* pixels, int count, uint8_t* out) {
    int x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 4 <= count; x += 4, out += 12) {
            const uint32_t a = pixels[x], b = pixels[x + 1], c = pixels[x + 2], d = pixels[x + 3];
            // The shifts drop each top byte: word 0 is a's three bytes plus b's blue, word 1 is
            // b's green and red plus c's blue and green, and word 2 is c's red plus d's three
            // bytes.
            const uint32_t words[3] = {(a & 0xFFFFFFu) | b << 24, ((b >> 8) & 0xFFFFu) | c << 16,
                                       ((c >> 16) & 0xFFu) | d << 8};
            std::memcpy(out, words, 12);
        }
    }
    for (; x < count; ++x) {
        const uint32_t bgr = pixels[x];
        *out++ = static_cast<uint8_t>(bgr);
        *out++ = static_cast<uint8_t>(bgr >> 8);
        *out++ = static_cast<uint8_t>(bgr >> 16);
    }
}

#ifdef KWP_BGR_SHUFFLE
// Sixteen pixels into 48 bytes: each group of four shuffled down to twelve
// bytes, the groups then laid end to end across three 16-byte stores.
__attribute__((target("ssse3"))) void PackBgrShuffled(const uint32_t* pixels, int count, uint8_t* out) {
    // Keeps bytes 0 to 2 of each 32-bit lane into bytes 0 to 11; the -1 entries zero the last four
    // bytes so the ORs below stay clean.
    const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 16 <= count; x += 16, out += 48) {
        const auto* in = reinterpret_cast<const __m128i*>(pixels + x);
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(in), drop);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), drop);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), drop);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), drop);
        auto* o = reinterpret_cast<__m128i*>(out);
        // Bytes 0 to 11 come from a and bytes 12 to 15 are b's first four, so the later stores
        // continue from b's byte 4 and c's byte 8.
        _mm_storeu_si128(o, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(o + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(o + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    PackBgrWords(pixels + x, count - x, out);
}

bool HasShuffle() {
    // The processor check runs once, on the first call.
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

}  // namespace

void PackBgr(const uint32_t* pixels, int count, uint8_t* out) {
#ifdef KWP_BGR_SHUFFLE
    if (HasShuffle()) return PackBgrShuffled(pixels, count, out);
#endif
    PackBgrWords(pixels, count, out);
}

}  // namespace kwp::core
