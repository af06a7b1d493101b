// The JSON record of a run, for build scripts and audits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/base/check.h"
#include "lib/input/elf_reader.h"
#include "lib/misr/misr.h"
#include "lib/output/file_sha256_text.h"
#include "lib/output/verdict_record.h"

// What the record says of the input file beside its path and format.
struct sInputFacts {
  std::uint64_t size = 0;                              // bytes of the file
  const std::vector<sElfSection>* sections = nullptr;  // the sections loaded from an ELF file
  const sElfContent* elf = nullptr;                    // an ELF file; null for another format
};

// Appends text as a JSON string, quotes included. Well-formed UTF-8 is kept; quotes,
// backslashes and control characters are escaped; each byte that is not part of a
// well-formed UTF-8 sequence becomes U+FFFD.
void WriteJsonString(std::string& out, const char* text);

// Appends the settings object of one check, from its "{" to its "}": every validated setting,
// the ECC code that the words hold beside the one given, the insert address and the path of
// every output, null where absent.
void WriteJsonSettings(std::string& out, const sCheckSettings& check, const sRunFiles& files);

// Appends the record of a finished run of one check: settings, S-record file, every block of the
// layout, the load totals and the words of the report. Needs the check's block map and its
// loaded image; the input file as input tells of it, its SHA-256 as sha gives it, and the keys
// of --expect and --explain from verdict.
void WriteJsonRecord(std::string& out, const sCheck& check, const sRunFiles& files,
                     const sInputFacts& input, const sMISR& misr, sSha256Text& sha,
                     const sVerdictRecord& verdict);

// Appends the record of a run of a checks file: tool, version and srecord_file as a single run
// writes them, then checks, a list in file order of objects with name, settings, array_size,
// blocks, totals and misr, each as a single run of that check writes them.
void WriteJsonChecksRecord(std::string& out, const sCheck* checks, const sMISR* misrs,
                           std::size_t count, const sRunFiles& files, const sInputFacts& input,
                           sSha256Text& sha, const sVerdictRecord& verdict);
