// SHA-256 of a byte stream, for the record of which S-record file produced the signatures.
#pragma once

#include <cstddef>
#include <cstdint>

struct sSha256 {
  std::uint32_t state[8];
  std::uint64_t length;  // bytes added so far
  std::uint8_t block[64];
  std::size_t fill;  // bytes of block waiting for the rest of their 64
};

void Sha256Start(sSha256* hash);
void Sha256Add(sSha256* hash, const void* data, std::size_t size);
void Sha256Finish(sSha256* hash, char hex[65]);  // lower-case hex digits, NUL-terminated

// The two ways of folding whole 64-byte blocks into a state, which Sha256Add chooses between:
// plain C++, and the processor's SHA instructions where it has them (x86-64). Without them
// the accelerated one changes nothing.
bool Sha256HasAcceleration();
void Sha256CompressPlain(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count);
void Sha256CompressAccelerated(std::uint32_t state[8], const std::uint8_t* blocks,
                               std::size_t count);
