// The Intel HEX reader over any byte stream, fed in input-chosen pieces, on the vector and on
// the portable paths. What it hands over, and where and why it refuses a line, are compared with
// an independent reading of the record rules, line by line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "lib/input/ihex_reader.h"
#include "platform/cpu_features.h"

namespace {

using Writes = std::vector<std::pair<std::uint32_t, std::uint8_t>>;

Writes handed;

void Collect(void*, std::uint32_t address, const std::uint8_t* bytes, std::uint32_t count) {
  if (std::uint64_t{address} + count > 0x100000000u) {
    std::fprintf(stderr, "data handed over past 0xFFFFFFFF\n");
    std::abort();
  }
  for (std::uint32_t k = 0; k < count; ++k) handed.emplace_back(address + k, bytes[k]);
}

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct sOutcome {
  IhexFault fault = IHEX_FINE;
  std::uint64_t line = 0;  // of the refusal
  Writes writes;
};

// The rules, one line at a time.
sOutcome Reference(const std::string& text) {
  sOutcome outcome;
  std::uint64_t base = 0;
  bool segmented = false;
  std::uint64_t number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    ++number;
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto refuse = [&](IhexFault fault) {
      outcome.fault = fault;
      outcome.line = number;
      return outcome;
    };
    if (line.empty() || line[0] != ':') {
      if (line.find_first_not_of(" \t\r\v\f") != std::string::npos) return refuse(IHEX_NO_COLON);
      continue;
    }
    const std::string hex = line.substr(1);
    for (char c : hex) {
      if (Digit(c) < 0) return refuse(IHEX_NOT_HEX);
    }
    if (hex.size() % 2 != 0 || hex.size() < 10) return refuse(IHEX_LENGTH);
    std::vector<unsigned> bytes;
    for (std::size_t k = 0; k < hex.size(); k += 2) {
      bytes.push_back(static_cast<unsigned>(Digit(hex[k]) * 16 + Digit(hex[k + 1])));
    }
    if (bytes.size() != 5 + bytes[0]) return refuse(IHEX_LENGTH);
    unsigned sum = 0;
    for (unsigned byte : bytes) sum += byte;
    if (sum % 256 != 0) return refuse(IHEX_CHECKSUM);
    const unsigned count = bytes[0];
    const unsigned offset = bytes[1] * 256 + bytes[2];
    switch (bytes[3]) {
      case 0:
        if (segmented && offset + count > 0x10000) return refuse(IHEX_SEGMENT_END);
        if (!segmented && base + offset + count > 0x100000000u) return refuse(IHEX_PAST_TOP);
        for (unsigned k = 0; k < count; ++k) {
          outcome.writes.emplace_back(static_cast<std::uint32_t>(base + offset + k),
                                      static_cast<std::uint8_t>(bytes[4 + k]));
        }
        break;
      case 1:
        if (count != 0) return refuse(IHEX_TYPE_LENGTH);
        return outcome;
      case 2:
      case 4:
        if (count != 2) return refuse(IHEX_TYPE_LENGTH);
        segmented = bytes[3] == 2;
        base = std::uint64_t{bytes[4] * 256 + bytes[5]} << (segmented ? 4 : 16);
        break;
      case 3:
      case 5:
        if (count != 4) return refuse(IHEX_TYPE_LENGTH);
        break;
      default:
        return refuse(IHEX_UNKNOWN_TYPE);
    }
  }
  return outcome;
}

sIhexReader reader;

}  // namespace

// Input: byte 0 the size of the pieces (0: two pieces, split at byte 1 / 256 of the text), byte 1
// the split point, byte 2 bit 0 the portable path; then the file text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  UseCpuFeatures((data[2] & 1) != 0 ? sCpuFeatures{} : ProcessorCpuFeatures());
  handed.clear();
  StartIhexReader(&reader, Collect, nullptr);
  if (data[0] == 0) {
    const std::size_t split = text.size() * data[1] / 256;
    ReadIhexChunk(&reader, text.data(), split);
    ReadIhexChunk(&reader, text.data() + split, text.size() - split);
  } else {
    for (std::size_t at = 0; at < text.size(); at += data[0]) {
      const std::size_t left = text.size() - at;
      ReadIhexChunk(&reader, text.data() + at, left < data[0] ? left : data[0]);
    }
  }
  const bool read = FinishIhexReader(&reader);
  const sOutcome expected = Reference(text);
  if (read != (expected.fault == IHEX_FINE) || reader.fault != expected.fault ||
      (!read && reader.line != expected.line)) {
    std::fprintf(stderr, "refusal %d at line %llu, expected %d at line %llu\n",
                 static_cast<int>(reader.fault), static_cast<unsigned long long>(reader.line),
                 static_cast<int>(expected.fault), static_cast<unsigned long long>(expected.line));
    std::abort();
  }
  // A refused file is never used, so only an accepted one must hand over exactly its data.
  if (read && handed != expected.writes) {
    std::fprintf(stderr, "handed %zu bytes, expected %zu\n", handed.size(), expected.writes.size());
    std::abort();
  }
  return 0;
}
