/*
 * Computes SHA-256 over a message given in pieces of varying size. Whole 64-byte blocks are folded
 * into the state straight from the caller's data, and a shorter remainder waits in the hash's own
 * block, so fill stays below 64 between calls. Finishing sends the padding through the same path
 * and then prints the state as hex. The plain and the SHA-instruction routes read and leave the
 * state in the same order, so either can continue the other's work. Finishing alters the state, so
 * another message needs a new start.
 */
#include "lib/hash/sha256.h"

#include <cstring>

#include "platform/cpu_features.h"

namespace {

constexpr std::uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t INITIAL_STATE[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The count must be 1 to 31, since 0 would shift left by 32, which is undefined.
std::uint32_t RotateRight(std::uint32_t value, unsigned count) {
  return (value >> count) | (value << (32 - count));
}

// Folds one 64-byte block into the state.
void CompressBlock(std::uint32_t state[8], const std::uint8_t* block) {
  std::uint32_t w[64];
  // Bytes are read most significant first, whatever the host's byte order: 61 62 63 80 becomes
  // 0x61626380.
  for (unsigned i = 0; i < 16; ++i) {
    w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 |
           static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
           static_cast<std::uint32_t>(block[4 * i + 2]) << 8 | block[4 * i + 3];
  }
  // Each new word needs those 2, 7, 15 and 16 places back, so the schedule is filled in ascending
  // order.
  for (unsigned i = 16; i < 64; ++i) {
    const std::uint32_t s0 =
        RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 =
        RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (unsigned i = 0; i < 64; ++i) {
    const std::uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
    const std::uint32_t choice = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + s1 + choice + ROUND_CONSTANTS[i] + w[i];
    const std::uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = s0 + majority;
    // The variables move down from the last to the first, so that each old value is read before it
    // is overwritten; e must take d + t1 before d becomes c.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

}  // namespace

#if TOLVANE_X86_VECTOR
#include <immintrin.h>

namespace {

// The x86 SHA extensions do four rounds in two instructions. The state lives in two registers
// as ABEF and CDGH; the message words are loaded big-endian.
__attribute__((target("sha,sse4.1"))) void CompressWithShaExtensions(std::uint32_t state[8],
                                                                     const std::uint8_t* blocks,
                                                                     std::size_t count) {
  // Reverses the bytes within each 32-bit lane, as the message words are big-endian.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // The register names list the lanes from highest to lowest. These four steps regroup the state
  // from its array order into the pairs that the round instruction expects.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, blocks += 64) {
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    __m128i message[4];
    for (unsigned i = 0; i < 4; ++i) {
      message[i] = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteSwap);
    }
    // Four rounds per pass. message is a ring of four registers, and message[i % 4] holds words 4i
    // to 4i + 3 when the pass begins.
    for (unsigned i = 0; i < 16; ++i) {
      __m128i words =
          _mm_add_epi32(message[i % 4],
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(&ROUND_CONSTANTS[4 * i])));
      // Two rounds turn the old ABEF into the new CDGH, so only the new ABEF is computed, into the
      // register that held CDGH. The second call swaps the roles back, and the names are right
      // again after each pass.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
      // The instruction reads its two round words from the low half, so the upper two are moved
      // down.
      words = _mm_shuffle_epi32(words, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, words);
      // Pass 11 produces words 60 to 63, so the last four passes need no further schedule.
      if (i < 12) {
        // Words 16 + 4i on: w[t-16] + s0(w[t-15]) + w[t-7], then s1(w[t-2]).
        __m128i next = _mm_sha256msg1_epu32(message[i % 4], message[(i + 1) % 4]);
        next = _mm_add_epi32(next, _mm_alignr_epi8(message[(i + 3) % 4], message[(i + 2) % 4], 4));
        // Overwrites the four oldest words, which this pass has already used and no later word
        // needs.
        message[i % 4] = _mm_sha256msg2_epu32(next, message[(i + 3) % 4]);
      }
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  // Undoes the regrouping, so that the state goes back to memory in the order a to h.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

}  // namespace
#else
namespace {

// Lets the callers build where the vector code is compiled out; the state is left as it was.
void CompressWithShaExtensions(std::uint32_t*, const std::uint8_t*, std::size_t) {}

}  // namespace
#endif

namespace {

// A count of 0 is allowed and changes nothing on either route, which Sha256Add relies on for short
// input.
void CompressBlocks(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count) {
  if (CpuFormOf(CPU_PATH_SHA256) == CPU_FORM_SHA) {
    CompressWithShaExtensions(state, blocks, count);
  } else {
    Sha256CompressPlain(state, blocks, count);
  }
}

}  // namespace

bool Sha256HasAcceleration() {
  return CpuFormOf(CPU_PATH_SHA256) == CPU_FORM_SHA;
}

void Sha256CompressAccelerated(std::uint32_t state[8], const std::uint8_t* blocks,
                               std::size_t count) {
  // There is no fallback to plain code here, so a caller must ask Sha256HasAcceleration first or
  // may get its state back unchanged.
  if (CpuFormOf(CPU_PATH_SHA256) == CPU_FORM_SHA) CompressWithShaExtensions(state, blocks, count);
}

void Sha256CompressPlain(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count) {
  for (; count > 0; --count, blocks += 64) CompressBlock(state, blocks);
}

void Sha256Start(sSha256* hash) {
  std::memcpy(hash->state, INITIAL_STATE, sizeof hash->state);
  hash->length = 0;
  hash->fill = 0;
}

void Sha256Add(sSha256* hash, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  hash->length += size;
  // Completes a waiting block first, to keep the bytes in order. With fill 60 and 100 new bytes, 4
  // complete the block, 64 are folded directly and 32 are kept.
  if (hash->fill > 0) {
    const std::size_t room = 64 - hash->fill;
    const std::size_t take = size < room ? size : room;
    std::memcpy(hash->block + hash->fill, bytes, take);
    hash->fill += take;
    bytes += take;
    size -= take;
    // The input is used up here. Going on would reset fill to 0 below and lose the waiting bytes.
    if (hash->fill < 64) return;
    CompressBlocks(hash->state, hash->block, 1);
    hash->fill = 0;
  }
  CompressBlocks(hash->state, bytes, size / 64);
  bytes += size / 64 * 64;
  size %= 64;
  std::memcpy(hash->block, bytes, size);
  hash->fill = size;
}

void Sha256Finish(sSha256* hash, char hex[65]) {
  // Taken before the padding is added, because Sha256Add counts those bytes in length too.
  const std::uint64_t bits = hash->length * 8;
  // The message is followed by one 1 bit, zeros up to 8 bytes short of a block end, and its
  // length in bits, most significant byte first.
  std::uint8_t tail[72] = {0x80};
  // Counts the 0x80 byte and the zeros. A fill of 3 gives 53, ending at 64 with the length; a fill
  // of 60 leaves no room for the length, so 60 bytes run on to 128. The largest case, fill 56,
  // needs 64 + 8 bytes, exactly the size of tail.
  const std::size_t padding = (hash->fill < 56 ? 56 : 120) - hash->fill;
  for (unsigned i = 0; i < 8; ++i) {
    tail[padding + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  }
  // Ends exactly on a block boundary, so the last block is folded and state holds the digest.
  Sha256Add(hash, tail, padding + 8);
  static const char DIGITS[] = "0123456789abcdef";
  for (unsigned i = 0; i < 32; ++i) {
    // Takes the digest bytes from the top of each word down: byte 5 is state[1] shifted right by
    // 16.
    const std::uint32_t byte = hash->state[i / 4] >> (24 - 8 * (i % 4)) & 0xFF;
    hex[2 * i] = DIGITS[byte >> 4];
    hex[2 * i + 1] = DIGITS[byte & 15];
  }
  hex[64] = '\0';
}
