/*
 * Puts the hash of the input into an output's text, either at once or as blanks overwritten later
 * in place, which keeps the other offsets valid.
 */
#include "lib/output/file_sha256_text.h"

#include <algorithm>
#include <cstring>

void WriteFileSha256(std::string& text, sSha256Text& sha) {
  if (sha.digits != nullptr) {
    text += sha.digits;
    return;
  }
  sha.blanks.push_back(text.size());
  text.append(SHA256_TEXT_SIZE, ' ');
}

void FillSha256Blanks(std::string& text, const sSha256Text& sha, const char* digits) {
  const std::size_t size = std::min(std::strlen(digits), SHA256_TEXT_SIZE);
  for (const std::size_t blank : sha.blanks) text.replace(blank, size, digits, size);
}
