// What --expect and --explain found, for the JSON record of the run: filled by the verdict
// after the report, before the new outputs are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sVerdictRecord {
  const char* expectPath;                            // null without --expect
  std::vector<std::vector<std::uint32_t>> expected;  // the expect file's words, by check
  bool explain;                                      // --explain was given
  std::vector<std::uint32_t> observed;               // the device's words
  bool match;                                        // every word equal
  std::vector<std::string> explanations;             // the changes that give the observed words
};
