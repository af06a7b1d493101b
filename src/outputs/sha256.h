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
