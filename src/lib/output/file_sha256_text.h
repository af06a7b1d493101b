// The SHA-256 of the input file as the outputs print it. An output written while the hash is
// still being taken gets 64 blanks in its place, whose offsets in the output's text are kept,
// so that the digits can be written over them once the hash is done and nothing waits for the
// hash but the last few bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

inline constexpr std::size_t SHA256_TEXT_SIZE = 64;

struct sSha256Text {
  const char* digits = nullptr;     // 64 lower-case hex digits; null while the hash runs
  std::vector<std::size_t> blanks;  // where text holds blanks for them, in the order written
};

// Appends the digits of sha to text, or, while they are not known, 64 blanks whose offset in
// text it adds to sha's blanks.
void WriteFileSha256(std::string& text, sSha256Text& sha);

// Writes digits (64 of them) over each blank that sha keeps in text.
void FillSha256Blanks(std::string& text, const sSha256Text& sha, const char* digits);
