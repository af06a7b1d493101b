/*
 * Builds the JSON text of a run by appending to one string that the caller owns, with no tree of
 * values in between. One entry point writes a record for a single check, the other a record with a
 * list of checks; both gather the block facts first and then share the same helpers for settings,
 * input file, results and verdict. The helpers rely on their order, because each leaves the commas
 * in its own way: the input file object ends with one, settings and results end without, and the
 * verdict keys bring their own in front.
 */
#include "lib/output/json_record.h"

#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/analysis/block_facts.h"
#include "lib/input/input_file.h"
#include "lib/output/append_format.h"
#include "lib/output/file_sha256_text.h"
#include "lib/output/report.h"
#include "lib/output/verdict_record.h"
#include "lib/settings/enum_texts.h"

namespace {

// The length of the well-formed UTF-8 sequence at text, or 0 when none starts there:
// no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t Utf8SequenceLength(const unsigned char* text) {
  const unsigned char lead = text[0];
  std::size_t length;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  // C0 and C1 are left out as lead bytes because they could only spell overlong forms: C1 BF would
  // be U+007F, which fits in one byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 a second byte below A0 would spell a value under U+0800, which two bytes can hold.
    // After ED one above 9F would reach the surrogates: ED A0 80 would be U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // The same narrowing for four bytes: F0 8F BF BF would be U+FFFF, which three bytes hold, and
    // F4 90 80 80 would be U+110000, past the last code point.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The bytes are tested in order, and the terminating zero is outside every range here, so a
  // sequence cut short by the end of the string returns 0 before anything past the terminator is
  // read.
  if (text[1] < low || text[1] > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (text[k] < 0x80 || text[k] > 0xBF) return 0;
  }
  return length;
}

const char* FlashTypeWord(std::uint8_t flashType) {
  return EnumTextOf(FLASH_TYPE_TEXTS, flashType).word;
}

const char* EccWord(std::uint8_t eccAlgorithm) {
  return EnumTextOf(ECC_TEXTS, eccAlgorithm).word;
}

const char* Bool(bool value) {
  return value ? "true" : "false";
}

// Gives the exact bytes of the text, which the string form of a path loses when a byte that is not
// UTF-8 becomes U+FFFD.
void WriteHexBytes(std::string& out, const char* text) {
  out += '"';
  for (const char* c = text; *c != '\0'; ++c) {
    // The step through unsigned char prevents sign extension: where char is signed, the byte E9
    // would otherwise print as ffffffe9 and break the two digits per byte.
    AppendFormat(out, "%02x", static_cast<unsigned>(static_cast<unsigned char>(*c)));
  }
  out += '"';
}

// Both keys end with a comma, so another key must follow in the same object.
void WriteMask(std::string& out, const char* name, std::uint32_t given, std::uint32_t narrowed) {
  AppendFormat(out, "    \"%s_select_given\": %" PRIu32 ",\n", name, given);
  AppendFormat(out, "    \"%s_select\": %" PRIu32 ",\n", name, narrowed);
}

// The code whose check bits the words hold: Optimized D Flash always has the 32+7 code, and
// C Flash and D Flash compute the same Hsiao check bits for hs and for 327.
std::uint8_t EccAlgorithmUsed(std::uint8_t flashType, std::uint8_t eccAlgorithm) {
  // The flash type is tested first, so a given hs or hm has no effect for this type. For the other
  // types a given 327 is reported as hs, and only hm stays as it is.
  if (flashType == FLASH_DFO) return ECC_327;
  return eccAlgorithm == ECC_HM ? ECC_HM : ECC_HS;
}

void WritePathSetting(std::string& out, const char* key, const char* path) {
  AppendFormat(out, "    \"%s\": ", key);
  if (path != nullptr) {
    WriteJsonString(out, path);
  } else {
    out += "null";
  }
  out += ",\n";
}

// The format the input file was read in and, for an ELF file, the sections whose bytes were
// loaded, its machine and its byte order.
void WriteInputKeys(std::string& out, std::uint8_t inputFormat, const sInputFacts& input) {
  AppendFormat(out, "    \"format\": \"%s\",\n    \"sections\": [", InputFormatWord(inputFormat));
  // A null list counts as an empty one, so the key is still written, as [].
  const std::size_t count = input.sections != nullptr ? input.sections->size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const sElfSection& section = (*input.sections)[i];
    out += i == 0 ? "\n      {\"name\": " : ",\n      {\"name\": ";
    WriteJsonString(out, section.name.c_str());
    AppendFormat(
        out, ", \"address\": %" PRIu32 ", \"load_address\": %" PRIu32 ", \"size\": %" PRIu32 "}",
        section.address, section.loadAddress, section.size);
  }
  out += count == 0 ? "]" : "\n    ]";
  const sElfContent* elf = input.elf;
  // For an input that is not ELF these keys are left out, not set to null. That is why each one
  // writes its comma in front of itself and the list above ends without one.
  if (elf != nullptr) {
    AppendFormat(out, ",\n    \"machine\": %u,\n    \"machine_name\": ",
                 static_cast<unsigned>(elf->machine));
    const char* name = ElfMachineName(elf->machine);
    // A machine without a known name still has its number in the record; only the name becomes
    // null.
    if (name != nullptr) {
      WriteJsonString(out, name);
    } else {
      out += "null";
    }
    AppendFormat(out, ",\n    \"byte_order\": \"%s\"", elf->bigEndian ? "big" : "little");
  }
  out += "\n";
}

}  // namespace

// The text must not be null, since its first byte is read at once; callers with an optional text
// write null themselves.
void WriteJsonString(std::string& out, const char* text) {
  out += '"';
  const auto* c = reinterpret_cast<const unsigned char*>(text);
  while (*c != '\0') {
    const std::size_t length = Utf8SequenceLength(c);
    if (length == 0) {
      out += "\\ufffd";
      ++c;
    } else if (*c == '"' || *c == '\\') {
      out += '\\';
      out += static_cast<char>(*c++);
    } else if (*c < 0x20) {
      AppendFormat(out, "\\u%04x", static_cast<unsigned>(*c++));
    } else {
      out.append(reinterpret_cast<const char*>(c), length);
      c += length;
    }
  }
  out += '"';
}

// Ends right after the closing brace, with no comma or line end; the caller adds the separator.
void WriteJsonSettings(std::string& out, const sCheckSettings& check, const sRunFiles& files) {
  AppendFormat(out, "{\n    \"flash_type\": \"%s\",\n", FlashTypeWord(check.flashType));
  AppendFormat(out, "    \"mcr_value\": %u,\n", static_cast<unsigned>(check.mcrValue));
  AppendFormat(out, "    \"base_address\": %" PRIu32 ",\n", check.baseAddress);
  AppendFormat(out, "    \"effective_base\": %" PRIu32 ",\n", check.effectiveBase);
  // The flag is a number, and only 1 is written as true.
  AppendFormat(out, "    \"interleaved\": %s,\n", Bool(check.interleaved == 1));
  AppendFormat(out, "    \"bank_index\": %u,\n", static_cast<unsigned>(check.bankIndex));
  AppendFormat(out, "    \"ecc_algorithm\": \"%s\",\n", EccWord(check.eccAlgorithm));
  AppendFormat(out, "    \"ecc_algorithm_used\": \"%s\",\n",
               EccWord(EccAlgorithmUsed(check.flashType, check.eccAlgorithm)));
  AppendFormat(out, "    \"address_sequence\": \"%s\",\n",
               check.addressSequence == SEQ_PROPRIETARY ? "proprietary" : "sequential");
  WriteMask(out, "low", check.lowSelectGiven, check.lowSelect);
  WriteMask(out, "mid", check.midSelectGiven, check.midSelect);
  WriteMask(out, "high", check.highSelectGiven, check.highSelect);
  out += "    \"insert_address\": ";
  // The flag decides, not the address, because 0 can be a real insert address. ValidateSlotAddress
  // sets both together once the address has passed its tests.
  if (check.hasSlot == 1) {
    AppendFormat(out, "%" PRIu32 ",\n", check.insertAddress);
  } else {
    out += "null,\n";
  }
  out += "    \"insert_symbol\": ";
  if (check.insertSymbol != nullptr) {
    WriteJsonString(out, check.insertSymbol);
  } else {
    out += "null";
  }
  out += ",\n";
  WritePathSetting(out, "out_file", files.outPath);
  WritePathSetting(out, "json_file", files.jsonPath);
  WritePathSetting(out, "map_file", files.mapPath);
  WritePathSetting(out, "c_file", files.cFilePath);
  WritePathSetting(out, "h_file", files.hFilePath);
  WritePathSetting(out, "patched_srecord_file", files.patchedPath);
  AppendFormat(out, "    \"require_data\": %s\n  }", Bool(check.requireData == 1));
}

namespace {

void WriteSourceObject(std::string& out, const sRunFiles& files, const sInputFacts& input,
                       sSha256Text& sha) {
  // The key has this name for every input format, so a reader of the record must look at its
  // format key to know what was read.
  out += "  \"srecord_file\": {\n    \"path\": ";
  WriteJsonString(out, files.sRecordPath);
  out += ",\n    \"path_bytes\": ";
  WriteHexBytes(out, files.sRecordPath);
  AppendFormat(out, ",\n    \"size\": %" PRIu64 ",\n    \"sha256\": \"", input.size);
  // Appends between the quotes that the lines before and after it write, so it must add nothing
  // but the digest text.
  WriteFileSha256(out, sha);
  out += "\",\n";
  WriteInputKeys(out, files.inputFormat, input);
  out += "  },\n";
}

// The blocks of a check's layout. They are listed before the SHA-256 of the file is waited
// for, so that the scan of the image fills the time that the hash may still take.
struct sLayoutFacts {
  // Only the first count entries of facts are read.
  std::uint32_t count;
  sBlockFact facts[MAX_LAYOUT_BLOCKS];
};

// The keys of a check after its settings: array_size, blocks, totals and misr, the last
// without its closing bracket.
void WriteCheckResults(std::string& out, const sCheck& check, const sLayoutFacts& layout,
                       const sMISR& misr) {
  const sCheckSettings& s = check.settings;
  AppendFormat(out, "  \"array_size\": %" PRIu32 ",\n", s.arraySize);

  const sBlockFact* facts = layout.facts;
  const std::uint32_t count = layout.count;
  out += "  \"blocks\": [";
  for (std::uint32_t i = 0; i < count; ++i) {
    const sBlockFact& f = facts[i];
    AppendFormat(out,
                 "%s\n    {\"space\": \"%s\", \"index\": %" PRIu32 ", \"start\": %" PRIu32
                 ", \"end\": %" PRIu32
                 ", \"selected\": %s, \"fed\": %s, "
                 "\"programmed_bytes\": %" PRIu32 ", \"unread_programmed_bytes\": %" PRIu32 "}",
                 i == 0 ? "" : ",", BlockSpaceName(f.space), f.index, f.start, f.end,
                 Bool(f.selected), Bool(f.fed), f.programmedBytes, f.unreadProgrammedBytes);
  }
  out += count == 0 ? "],\n" : "\n  ],\n";

  const sLoadTotals& t = *check.totals;
  AppendFormat(out,
               "  \"totals\": {\"data_records\": %" PRIu64 ", \"data_bytes\": %" PRIu64
               ", \"outside_array\": %" PRIu64 ", \"other_bank\": %" PRIu64 "},\n",
               t.dataRecords, t.dataBytes, t.outsideArray, t.otherBank);

  out += "  \"misr\": [";
  // The flash type decides how many words are written; later entries of misr.word stay out of the
  // record.
  for (unsigned i = 0; i < ReportedWordCount(s.flashType); ++i) {
    AppendFormat(out, "%s%" PRIu32, i == 0 ? "" : ", ", misr.word[i]);
  }
  out += "]";
}

void WriteJsonWords(std::string& out, const std::vector<std::uint32_t>& words) {
  out += '[';
  for (std::size_t i = 0; i < words.size(); ++i) {
    AppendFormat(out, "%s%" PRIu32, i == 0 ? "" : ", ", words[i]);
  }
  out += ']';
}

// The keys of --expect and --explain, after all the others; nothing without the two options.
void WriteVerdictKeys(std::string& out, const sCheck* checks, std::size_t count,
                      const sVerdictRecord& v) {
  const char* result = v.match ? "match" : "differ";
  if (v.expectPath != nullptr) {
    out += ",\n  \"expect\": {\"path\": ";
    WriteJsonString(out, v.expectPath);
    out += ", \"checks\": [";
    // Expected words and checks are paired by position, and the shorter list ends the loop: with
    // three checks and two expected entries, two objects are written.
    for (std::size_t k = 0; k < count && k < v.expected.size(); ++k) {
      out += k == 0 ? "{\"name\": " : ", {\"name\": ";
      // The check of a single run may have no name, and then this fixed one stands in for it.
      WriteJsonString(out, checks[k].name != nullptr ? checks[k].name : "exp_MISR");
      out += ", \"misr\": ";
      WriteJsonWords(out, v.expected[k]);
      out += '}';
    }
    AppendFormat(out, "], \"result\": \"%s\"}", result);
  }
  // Independent of the block above: either option can appear alone, and with both the two objects
  // carry the same result word.
  if (v.explain) {
    out += ",\n  \"explain\": {\"observed\": ";
    WriteJsonWords(out, v.observed);
    AppendFormat(out, ", \"result\": \"%s\", \"explanations\": [", result);
    for (std::size_t i = 0; i < v.explanations.size(); ++i) {
      if (i != 0) out += ", ";
      WriteJsonString(out, v.explanations[i].c_str());
    }
    out += "]}";
  }
}

}  // namespace

void WriteJsonRecord(std::string& out, const sCheck& check, const sRunFiles& files,
                     const sInputFacts& input, const sMISR& misr, sSha256Text& sha,
                     const sVerdictRecord& verdict) {
  sLayoutFacts layout;
  layout.count = ListBlockFacts(check, layout.facts);
  AppendFormat(out, "{\n  \"tool\": \"tolvane\",\n  \"version\": \"%s\",\n  \"settings\": ",
               TOLVANE_VERSION);
  WriteJsonSettings(out, check.settings, files);
  out += ",\n";
  WriteSourceObject(out, files, input, sha);
  WriteCheckResults(out, check, layout, misr);
  // The single check is passed as a list of one, so that both kinds of record share this code.
  WriteVerdictKeys(out, &check, 1, verdict);
  out += "\n}\n";
}

// checks and misrs run in parallel, with count entries each. Unlike in a single run, every check
// needs a name here, because it is written without a test for null.
void WriteJsonChecksRecord(std::string& out, const sCheck* checks, const sMISR* misrs,
                           std::size_t count, const sRunFiles& files, const sInputFacts& input,
                           sSha256Text& sha, const sVerdictRecord& verdict) {
  // Every check's blocks are listed in a loop of their own, before the input file object asks for
  // the hash; listing them in the writing loop below would come after that wait.
  std::vector<sLayoutFacts> layouts(count);
  for (std::size_t k = 0; k < count; ++k) {
    layouts[k].count = ListBlockFacts(checks[k], layouts[k].facts);
  }
  AppendFormat(out, "{\n  \"tool\": \"tolvane\",\n  \"version\": \"%s\",\n", TOLVANE_VERSION);
  WriteSourceObject(out, files, input, sha);
  out += "  \"checks\": [";
  for (std::size_t k = 0; k < count; ++k) {
    // Each check's keys at the depth of a single run's record, so that they read alike.
    out += k == 0 ? "{\n  \"name\": " : ", {\n  \"name\": ";
    WriteJsonString(out, checks[k].name);
    out += ",\n  \"settings\": ";
    WriteJsonSettings(out, checks[k].settings, files);
    out += ",\n";
    WriteCheckResults(out, checks[k], layouts[k], misrs[k]);
    // The results stop after the misr list, so the check's object is closed here.
    out += "\n  }";
  }
  out += ']';
  WriteVerdictKeys(out, checks, count, verdict);
  out += "\n}\n";
}
