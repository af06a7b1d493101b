// The Intel HEX reader on random files fed in random pieces: the data it hands over, in order,
// are those of an independent reading of the same lines, and a damaged record is refused at its
// line whatever the pieces.
#include "lib/input/ihex_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/cpu_features.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Writes = std::vector<std::pair<std::uint32_t, std::uint8_t>>;  // address, byte, in order

Writes handed;  // what the reader handed to the sink

void Collect(void*, std::uint32_t address, const std::uint8_t* bytes, std::uint32_t count) {
  for (std::uint32_t k = 0; k < count; ++k) handed.emplace_back(address + k, bytes[k]);
}

std::string Hex(unsigned value, int digits, bool lower) {
  char text[16];
  std::snprintf(text, sizeof text, lower ? "%0*x" : "%0*X", digits, value);
  return text;
}

std::string Record(unsigned type, unsigned offset, const Bytes& data, bool lower) {
  unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
  std::string text = ":" + Hex(static_cast<unsigned>(data.size()), 2, lower) +
                     Hex(offset, 4, lower) + Hex(type, 2, lower);
  for (std::uint8_t byte : data) {
    text += Hex(byte, 2, lower);
    sum += byte;
  }
  return text + Hex((0x100 - (sum & 0xFF)) & 0xFF, 2, lower);
}

struct sFile {
  std::string text;
  Writes writes;  // the data bytes of its records, in order, at their addresses
  std::size_t lines;
};

// Random records of every kind that is read: data of 0 to 40 bytes (mostly 16 and 32), segment
// and linear bases, start records, blank lines; LF or CR LF; either case.
sFile RandomFile(std::mt19937& random) {
  sFile file{"", {}, 0};
  std::uint32_t base = 0;
  bool segmented = false;
  const int records = 1 + static_cast<int>(random() % 300);
  for (int r = 0; r < records; ++r) {
    const bool lower = random() % 4 == 0;
    std::string line;
    const unsigned kind = random() % 20;
    if (kind == 0) {
      const unsigned value = random() % 0x10000;
      line = Record(2, 0, {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)},
                    lower);
      base = value << 4;
      segmented = true;
    } else if (kind == 1) {
      const unsigned value = random() % 0x100;  // below 0x01000000: no record runs past the top
      line = Record(4, 0, {0, static_cast<std::uint8_t>(value)}, lower);
      base = value << 16;
      segmented = false;
    } else if (kind == 2) {
      line = Record(3 + 2 * (random() % 2), 0, {1, 2, 3, 4}, lower);
    } else if (kind == 3) {
      line = random() % 2 == 0 ? "" : " \t";
    } else {
      const unsigned sizes[] = {32, 32, 32, 16, 16, 0, 1, 7, 20, 40};
      const unsigned count = sizes[random() % 10];
      unsigned offset = random() % 0x10000;
      if (random() % 2 == 0) offset &= ~15u;
      if (segmented && offset + count > 0x10000) offset = 0x10000 - count;
      Bytes data(count);
      for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(random());
      line = Record(0, offset, data, lower);
      for (unsigned k = 0; k < count; ++k) file.writes.emplace_back(base + offset + k, data[k]);
    }
    file.text += line + (random() % 3 == 0 ? "\r\n" : "\n");
    ++file.lines;
  }
  if (random() % 2 == 0) file.text += Record(1, 0, {}, false) + "\n:garbage after the end\n";
  return file;
}

// Feeds the text in pieces cut at random places; the outcome of FinishIhexReader.
bool ReadInPieces(sIhexReader* reader, const std::string& text, std::mt19937& random) {
  handed.clear();
  StartIhexReader(reader, Collect, nullptr);
  std::size_t at = 0;
  bool refused = false;  // a piece was refused: every later one is too
  while (at < text.size()) {
    const std::size_t piece = std::min<std::size_t>(text.size() - at, 1 + random() % 200);
    const bool read = ReadIhexChunk(reader, text.data() + at, piece);
    EXPECT_TRUE(read || reader->fault != IHEX_FINE);
    EXPECT_FALSE(refused && read);
    refused |= !read;
    at += piece;
  }
  const bool finished = FinishIhexReader(reader);
  EXPECT_TRUE(!refused || !finished);
  return finished;
}

TEST(IhexReader, RandomFilesInRandomPieces) {
  std::mt19937 random(21);
  static sIhexReader reader;
  for (const bool vector : {true, false}) {
    UseCpuFeatures(vector ? ProcessorCpuFeatures() : sCpuFeatures{});
    for (int round = 0; round < 300; ++round) {
      SCOPED_TRACE(round);
      const sFile file = RandomFile(random);
      ASSERT_TRUE(ReadInPieces(&reader, file.text, random)) << IhexFaultText(reader.fault);
      EXPECT_EQ(handed, file.writes);
    }
  }
  UseCpuFeatures(ProcessorCpuFeatures());
}

TEST(IhexReader, DamageIsRefusedAtItsLine) {
  std::mt19937 random(7);
  static sIhexReader reader;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    sFile file = RandomFile(random);
    // Damage one character of a record line, not after an end record.
    std::vector<std::size_t> starts;  // start of every line
    for (std::size_t i = 0; i < file.text.size(); ++i) {
      if (i == 0 || file.text[i - 1] == '\n') starts.push_back(i);
    }
    const std::size_t line = random() % std::min(starts.size(), file.lines);
    const std::size_t begin = starts[line];
    const std::size_t end = file.text.find_first_of("\r\n", begin);
    if (end - begin < 11) continue;  // a blank line
    const std::size_t at = begin + 1 + random() % (end - begin - 1);
    const char replacement = "0123456789ABCDEFx "[random() % 18];
    if (std::tolower(replacement) == std::tolower(file.text[at])) continue;
    const std::string intact = file.text;
    file.text[at] = replacement;
    EXPECT_FALSE(ReadInPieces(&reader, file.text, random));
    EXPECT_EQ(reader.line, line + 1);
    EXPECT_NE(reader.fault, IHEX_FINE);
    // The same reader, started again, reads the intact file as if it were new.
    EXPECT_TRUE(ReadInPieces(&reader, intact, random));
    EXPECT_EQ(handed, file.writes);
  }
}

}  // namespace
