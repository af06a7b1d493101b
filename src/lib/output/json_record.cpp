#include "lib/output/json_record.h"

#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/analysis/block_facts.h"
#include "lib/input/input_file.h"
#include "lib/input/source_facts.h"
#include "lib/output/file_sha256_text.h"
#include "lib/output/report.h"
#include "lib/output/verdict_record.h"

namespace {

// The length of the well-formed UTF-8 sequence at text, or 0 when none starts there:
// no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t Utf8SequenceLength(const unsigned char* text) {
  const unsigned char lead = text[0];
  std::size_t length;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text[1] < low || text[1] > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (text[k] < 0x80 || text[k] > 0xBF) return 0;
  }
  return length;
}

const char* FlashTypeWord(std::uint8_t flashType) {
  if (flashType == FLASH_CF) return "cf";
  if (flashType == FLASH_DF) return "df";
  return "dfo";
}

const char* EccWord(std::uint8_t eccAlgorithm) {
  if (eccAlgorithm == ECC_HM) return "hm";
  if (eccAlgorithm == ECC_HS) return "hs";
  return "327";
}

const char* Bool(bool value) {
  return value ? "true" : "false";
}

void WriteHexBytes(std::FILE* stream, const char* text) {
  std::fputc('"', stream);
  for (const char* c = text; *c != '\0'; ++c) {
    std::fprintf(stream, "%02x", static_cast<unsigned>(static_cast<unsigned char>(*c)));
  }
  std::fputc('"', stream);
}

void WriteMask(std::FILE* stream, const char* name, std::uint32_t given, std::uint32_t narrowed) {
  std::fprintf(stream, "    \"%s_select_given\": %" PRIu32 ",\n", name, given);
  std::fprintf(stream, "    \"%s_select\": %" PRIu32 ",\n", name, narrowed);
}

// The code whose check bits the words hold: Optimized D Flash always has the 32+7 code, and
// C Flash and D Flash compute the same Hsiao check bits for hs and for 327.
std::uint8_t EccAlgorithmUsed(std::uint8_t flashType, std::uint8_t eccAlgorithm) {
  if (flashType == FLASH_DFO) return ECC_327;
  return eccAlgorithm == ECC_HM ? ECC_HM : ECC_HS;
}

void WritePathSetting(std::FILE* stream, const char* key, const char* path) {
  std::fprintf(stream, "    \"%s\": ", key);
  if (path != nullptr) {
    WriteJsonString(stream, path);
  } else {
    std::fputs("null", stream);
  }
  std::fputs(",\n", stream);
}

// The format the input file was read in and, for an ELF file, the sections whose bytes were
// loaded, its machine and its byte order.
void WriteInputKeys(std::FILE* stream, std::uint8_t inputFormat) {
  std::fprintf(stream, "    \"format\": \"%s\",\n    \"sections\": [",
               InputFormatWord(inputFormat));
  const std::vector<sElfSection>& sections = LoadedElfSections();
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const sElfSection& section = sections[i];
    std::fputs(i == 0 ? "\n      {\"name\": " : ",\n      {\"name\": ", stream);
    WriteJsonString(stream, section.name.c_str());
    std::fprintf(
        stream, ", \"address\": %" PRIu32 ", \"load_address\": %" PRIu32 ", \"size\": %" PRIu32 "}",
        section.address, section.loadAddress, section.size);
  }
  std::fputs(sections.empty() ? "]" : "\n    ]", stream);
  const sElfContent* elf = LoadedElfFile();
  if (elf != nullptr) {
    std::fprintf(stream, ",\n    \"machine\": %u,\n    \"machine_name\": ",
                 static_cast<unsigned>(elf->machine));
    const char* name = ElfMachineName(elf->machine);
    if (name != nullptr) {
      WriteJsonString(stream, name);
    } else {
      std::fputs("null", stream);
    }
    std::fprintf(stream, ",\n    \"byte_order\": \"%s\"", elf->bigEndian ? "big" : "little");
  }
  std::fputs("\n", stream);
}

}  // namespace

void WriteJsonString(std::FILE* stream, const char* text) {
  std::fputc('"', stream);
  const auto* c = reinterpret_cast<const unsigned char*>(text);
  while (*c != '\0') {
    const std::size_t length = Utf8SequenceLength(c);
    if (length == 0) {
      std::fputs("\\ufffd", stream);
      ++c;
    } else if (*c == '"' || *c == '\\') {
      std::fputc('\\', stream);
      std::fputc(*c++, stream);
    } else if (*c < 0x20) {
      std::fprintf(stream, "\\u%04x", static_cast<unsigned>(*c++));
    } else {
      std::fwrite(c, 1, length, stream);
      c += length;
    }
  }
  std::fputc('"', stream);
}

void WriteJsonSettings(std::FILE* stream, const sCheckSettings& check, const sRunFiles& files) {
  std::fprintf(stream, "{\n    \"flash_type\": \"%s\",\n", FlashTypeWord(check.flashType));
  std::fprintf(stream, "    \"mcr_value\": %u,\n", static_cast<unsigned>(check.mcrValue));
  std::fprintf(stream, "    \"base_address\": %" PRIu32 ",\n", check.baseAddress);
  std::fprintf(stream, "    \"effective_base\": %" PRIu32 ",\n", check.effectiveBase);
  std::fprintf(stream, "    \"interleaved\": %s,\n", Bool(check.interleaved == 1));
  std::fprintf(stream, "    \"bank_index\": %u,\n", static_cast<unsigned>(check.bankIndex));
  std::fprintf(stream, "    \"ecc_algorithm\": \"%s\",\n", EccWord(check.eccAlgorithm));
  std::fprintf(stream, "    \"ecc_algorithm_used\": \"%s\",\n",
               EccWord(EccAlgorithmUsed(check.flashType, check.eccAlgorithm)));
  std::fprintf(stream, "    \"address_sequence\": \"%s\",\n",
               check.addressSequence == SEQ_PROPRIETARY ? "proprietary" : "sequential");
  WriteMask(stream, "low", check.lowSelectGiven, check.lowSelect);
  WriteMask(stream, "mid", check.midSelectGiven, check.midSelect);
  WriteMask(stream, "high", check.highSelectGiven, check.highSelect);
  std::fputs("    \"insert_address\": ", stream);
  if (check.hasSlot == 1) {
    std::fprintf(stream, "%" PRIu32 ",\n", check.insertAddress);
  } else {
    std::fputs("null,\n", stream);
  }
  std::fputs("    \"insert_symbol\": ", stream);
  if (check.insertSymbol != nullptr) {
    WriteJsonString(stream, check.insertSymbol);
  } else {
    std::fputs("null", stream);
  }
  std::fputs(",\n", stream);
  WritePathSetting(stream, "out_file", files.outPath);
  WritePathSetting(stream, "json_file", files.jsonPath);
  WritePathSetting(stream, "map_file", files.mapPath);
  WritePathSetting(stream, "c_file", files.cFilePath);
  WritePathSetting(stream, "h_file", files.hFilePath);
  WritePathSetting(stream, "patched_srecord_file", files.patchedPath);
  std::fprintf(stream, "    \"require_data\": %s\n  }", Bool(check.requireData == 1));
}

namespace {

void WriteSourceObject(std::FILE* stream, const sRunFiles& files) {
  std::fputs("  \"srecord_file\": {\n    \"path\": ", stream);
  WriteJsonString(stream, files.sRecordPath);
  std::fputs(",\n    \"path_bytes\": ", stream);
  WriteHexBytes(stream, files.sRecordPath);
  // The size is counted as the file is read; only the hash may still be running.
  std::fprintf(stream, ",\n    \"size\": %" PRIu64 ",\n    \"sha256\": \"", sourceFacts.size);
  WriteFileSha256(stream);
  std::fputs("\",\n", stream);
  WriteInputKeys(stream, files.inputFormat);
  std::fputs("  },\n", stream);
}

// The blocks of a check's layout. They are listed before the SHA-256 of the file is waited
// for, so that the scan of the image fills the time that the hash may still take.
struct sLayoutFacts {
  std::uint32_t count;
  sBlockFact facts[MAX_LAYOUT_BLOCKS];
};

// The keys of a check after its settings: array_size, blocks, totals and misr, the last
// without its closing bracket.
void WriteCheckResults(std::FILE* stream, const sCheck& check, const sLayoutFacts& layout,
                       const sMISR& misr) {
  const sCheckSettings& s = check.settings;
  std::fprintf(stream, "  \"array_size\": %" PRIu32 ",\n", s.arraySize);

  const sBlockFact* facts = layout.facts;
  const std::uint32_t count = layout.count;
  std::fputs("  \"blocks\": [", stream);
  for (std::uint32_t i = 0; i < count; ++i) {
    const sBlockFact& f = facts[i];
    std::fprintf(stream,
                 "%s\n    {\"space\": \"%s\", \"index\": %" PRIu32 ", \"start\": %" PRIu32
                 ", \"end\": %" PRIu32
                 ", \"selected\": %s, \"fed\": %s, "
                 "\"programmed_bytes\": %" PRIu32 ", \"unread_programmed_bytes\": %" PRIu32 "}",
                 i == 0 ? "" : ",", BlockSpaceName(f.space), f.index, f.start, f.end,
                 Bool(f.selected), Bool(f.fed), f.programmedBytes, f.unreadProgrammedBytes);
  }
  std::fputs(count == 0 ? "],\n" : "\n  ],\n", stream);

  const sLoadTotals& t = *check.totals;
  std::fprintf(stream,
               "  \"totals\": {\"data_records\": %" PRIu64 ", \"data_bytes\": %" PRIu64
               ", \"outside_array\": %" PRIu64 ", \"other_bank\": %" PRIu64 "},\n",
               t.dataRecords, t.dataBytes, t.outsideArray, t.otherBank);

  std::fputs("  \"misr\": [", stream);
  for (unsigned i = 0; i < ReportedWordCount(s.flashType); ++i) {
    std::fprintf(stream, "%s%" PRIu32, i == 0 ? "" : ", ", misr.word[i]);
  }
  std::fputs("]", stream);
}

void WriteJsonWords(std::FILE* stream, const std::vector<std::uint32_t>& words) {
  std::fputc('[', stream);
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::fprintf(stream, "%s%" PRIu32, i == 0 ? "" : ", ", words[i]);
  }
  std::fputc(']', stream);
}

// The keys of --expect and --explain, after all the others; nothing without the two options.
void WriteVerdictKeys(std::FILE* stream, const sCheck* checks, std::size_t count) {
  const sVerdictRecord& v = verdictRecord;
  const char* result = v.match ? "match" : "differ";
  if (v.expectPath != nullptr) {
    std::fputs(",\n  \"expect\": {\"path\": ", stream);
    WriteJsonString(stream, v.expectPath);
    std::fputs(", \"checks\": [", stream);
    for (std::size_t k = 0; k < count && k < v.expected.size(); ++k) {
      std::fputs(k == 0 ? "{\"name\": " : ", {\"name\": ", stream);
      WriteJsonString(stream, checks[k].name != nullptr ? checks[k].name : "exp_MISR");
      std::fputs(", \"misr\": ", stream);
      WriteJsonWords(stream, v.expected[k]);
      std::fputc('}', stream);
    }
    std::fprintf(stream, "], \"result\": \"%s\"}", result);
  }
  if (v.explain) {
    std::fputs(",\n  \"explain\": {\"observed\": ", stream);
    WriteJsonWords(stream, v.observed);
    std::fprintf(stream, ", \"result\": \"%s\", \"explanations\": [", result);
    for (std::size_t i = 0; i < v.explanations.size(); ++i) {
      if (i != 0) std::fputs(", ", stream);
      WriteJsonString(stream, v.explanations[i].c_str());
    }
    std::fputs("]}", stream);
  }
}

}  // namespace

sVerdictRecord verdictRecord;

void WriteJsonRecord(std::FILE* stream, const sCheck& check, const sRunFiles& files,
                     const sMISR& misr) {
  sLayoutFacts layout;
  layout.count = ListBlockFacts(check, layout.facts);
  std::fprintf(stream, "{\n  \"tool\": \"tolvane\",\n  \"version\": \"%s\",\n  \"settings\": ",
               TOLVANE_VERSION);
  WriteJsonSettings(stream, check.settings, files);
  std::fputs(",\n", stream);
  WriteSourceObject(stream, files);
  WriteCheckResults(stream, check, layout, misr);
  WriteVerdictKeys(stream, &check, 1);
  std::fputs("\n}\n", stream);
}

void WriteJsonChecksRecord(std::FILE* stream, const sCheck* checks, const sMISR* misrs,
                           std::size_t count, const sRunFiles& files) {
  std::vector<sLayoutFacts> layouts(count);
  for (std::size_t k = 0; k < count; ++k) {
    layouts[k].count = ListBlockFacts(checks[k], layouts[k].facts);
  }
  std::fprintf(stream, "{\n  \"tool\": \"tolvane\",\n  \"version\": \"%s\",\n", TOLVANE_VERSION);
  WriteSourceObject(stream, files);
  std::fputs("  \"checks\": [", stream);
  for (std::size_t k = 0; k < count; ++k) {
    // Each check's keys at the depth of a single run's record, so that they read alike.
    std::fputs(k == 0 ? "{\n  \"name\": " : ", {\n  \"name\": ", stream);
    WriteJsonString(stream, checks[k].name);
    std::fputs(",\n  \"settings\": ", stream);
    WriteJsonSettings(stream, checks[k].settings, files);
    std::fputs(",\n", stream);
    WriteCheckResults(stream, checks[k], layouts[k], misrs[k]);
    std::fputs("\n  }", stream);
  }
  std::fputc(']', stream);
  WriteVerdictKeys(stream, checks, count);
  std::fputs("\n}\n", stream);
}
