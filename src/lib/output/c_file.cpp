#include "lib/output/c_file.h"

#include <initializer_list>
#include <vector>

#include "lib/output/append_format.h"
#include "lib/output/c_names.h"
#include "lib/output/file_sha256_text.h"
#include "lib/output/report.h"
#include "lib/settings/enum_texts.h"

namespace {

// Field comments of the two layouts of the record: the check of C Flash and D Flash has five
// MISR registers, that of Optimized D Flash two.
constexpr const char* WIDE_FIELDS[] = {
    "  uint32_t word0; /* data word 0 */\n", "  uint32_t word1; /* data word 1 */\n",
    "  uint32_t word2; /* data word 2 */\n", "  uint32_t word3; /* data word 3 */\n",
    "  uint32_t word4; /* ECC word */\n"};
constexpr const char* NARROW_FIELDS[] = {"  uint32_t word0; /* data word */\n",
                                         "  uint32_t word1; /* ECC word */\n"};

}  // namespace

void WriteCStringLiteral(std::string& out, const char* text) {
  out += '"';
  for (const char* at = text; *at != '\0'; ++at) {
    const auto c = static_cast<unsigned char>(*at);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F || c == '*' || c == '?') {
      AppendFormat(out, "\\%03o", static_cast<unsigned>(c));
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

namespace {

// The settings lines of the comment of a check, each after prefix.
void WriteSettingsComment(std::string& out, const sCheckSettings& s, const char* prefix) {
  AppendFormat(out, "%sFlash type: %s\n", prefix, FlashTypeName(s.flashType));
  AppendFormat(out, "%sMCR value: 0x%x\n", prefix, static_cast<unsigned>(s.mcrValue));
  AppendFormat(out, "%sBase address: 0x%x (array mapped at 0x%x)\n", prefix,
               static_cast<unsigned>(s.baseAddress), static_cast<unsigned>(s.effectiveBase));
  AppendFormat(out, "%sInterleaved: %s\n", prefix,
               EnumTextOf(BOOL_TEXTS, s.interleaved).reportName);
  AppendFormat(out, "%sBank index: %d\n", prefix, static_cast<int>(s.bankIndex));
  AppendFormat(out, "%sECC algorithm: %s\n", prefix, EccName(s.eccAlgorithm));
  AppendFormat(out, "%sAddress sequence: %s\n", prefix,
               EnumTextOf(SEQUENCE_TEXTS, s.addressSequence).reportName);
  AppendFormat(out, "%sBlocks as given: Low - 0x%x, Mid - 0x%x, High - 0x%x\n", prefix,
               static_cast<unsigned>(s.lowSelectGiven), static_cast<unsigned>(s.midSelectGiven),
               static_cast<unsigned>(s.highSelectGiven));
  AppendFormat(out, "%sBlocks selected: Low - 0x%x, Mid - 0x%x, High - 0x%x\n", prefix,
               static_cast<unsigned>(s.lowSelect), static_cast<unsigned>(s.midSelect),
               static_cast<unsigned>(s.highSelect));
}

void WriteSourceComment(std::string& out, const sRunFiles& files, sSha256Text& sha) {
  out += " * S-record file: ";
  WriteCStringLiteral(out, files.sRecordPath);
  out += '\n';
  out += " *   SHA-256: ";
  WriteFileSha256(out, sha);
  out += '\n';
}

// The record type, behind its macro, which it then defines: a firmware with a type of its own
// defines the macro first, and a second C file of the tool in the same source skips it.
void WriteRecordType(std::string& out, const sRecordType& type) {
  AppendFormat(out, "#ifndef %s\n#define %s\ntypedef struct {\n", type.guard, type.guard);
  for (unsigned i = 0; i < type.words; ++i) {
    out += type.words == 2 ? NARROW_FIELDS[i] : WIDE_FIELDS[i];
  }
  AppendFormat(out, "} %s;\n#endif\n", type.name);
}

const sRecordType& RecordTypeOf(std::uint8_t flashType) {
  return ReportedWordCount(flashType) == WIDE_RECORD.words ? WIDE_RECORD : NARROW_RECORD;
}

// TOLVANE_MISR_QUALIFIERS and TOLVANE_MISR_ATTRIBUTES, empty unless the firmware defines them.
constexpr const char PLACEMENT_MACROS[] =
    "#ifndef TOLVANE_MISR_QUALIFIERS\n"
    "#define TOLVANE_MISR_QUALIFIERS\n"
    "#endif\n"
    "#ifndef TOLVANE_MISR_ATTRIBUTES\n"
    "#define TOLVANE_MISR_ATTRIBUTES\n"
    "#endif\n";

// What the comment of a C file and of a header says about the placement macros.
constexpr const char PLACEMENT_COMMENT[] =
    " *\n"
    " * TOLVANE_MISR_QUALIFIERS (before the type) and TOLVANE_MISR_ATTRIBUTES (after the name)\n"
    " * are empty unless defined: -DTOLVANE_MISR_QUALIFIERS=const and a section attribute place\n"
    " * the arrays in flash. Define them alike wherever the C file and its header are compiled.\n";

// The definition of the array: "<type> <symbol>[]" between the placement macros, the words,
// "};".
void WriteArray(std::string& out, const sRecordType& type, const char* symbol, const sMISR& misr) {
  AppendFormat(out, "TOLVANE_MISR_QUALIFIERS %s %s[] TOLVANE_MISR_ATTRIBUTES= {\n", type.name,
               symbol);
  for (unsigned i = 0; i < type.words; ++i) {
    AppendFormat(out, "%s0x%08x", i == 0 ? "{" : ", ", static_cast<unsigned>(misr.word[i]));
  }
  out += "}\n};\n";
}

// Whether the checks use the record of five words and that of two.
void UsedRecordTypes(const sCheck* checks, std::size_t count, bool* wide, bool* narrow) {
  *wide = false;
  *narrow = false;
  for (std::size_t k = 0; k < count; ++k) {
    (&RecordTypeOf(checks[k].settings.flashType) == &WIDE_RECORD ? *wide : *narrow) = true;
  }
}

// Each record type that is used, a blank line before it.
void WriteUsedRecordTypes(std::string& out, bool wide, bool narrow) {
  for (const sRecordType* type : {&WIDE_RECORD, &NARROW_RECORD}) {
    if (type == &WIDE_RECORD ? wide : narrow) {
      out += '\n';
      WriteRecordType(out, *type);
    }
  }
}

// The placement macros and an extern declaration of each array, of C linkage in C++: the
// header's, and the C file's before its definitions, which so have external linkage in C++
// too when the qualifiers make them const.
void WriteDeclarations(std::string& out, const sRecordType* const* types,
                       const char* const* symbols, std::size_t count) {
  AppendFormat(out, "\n%s\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n", PLACEMENT_MACROS);
  for (std::size_t k = 0; k < count; ++k) {
    AppendFormat(out, "extern TOLVANE_MISR_QUALIFIERS %s %s[1] TOLVANE_MISR_ATTRIBUTES;\n",
                 types[k]->name, symbols[k]);
  }
  out += "#ifdef __cplusplus\n}\n#endif\n";
}

// The record types and declarations of the arrays of the checks.
void WriteChecksDeclarations(std::string& out, const sCheck* checks, std::size_t count) {
  bool wide;
  bool narrow;
  UsedRecordTypes(checks, count, &wide, &narrow);
  WriteUsedRecordTypes(out, wide, narrow);
  std::vector<const sRecordType*> types(count);
  std::vector<const char*> symbols(count);
  for (std::size_t k = 0; k < count; ++k) {
    types[k] = &RecordTypeOf(checks[k].settings.flashType);
    symbols[k] = checks[k].name;
  }
  WriteDeclarations(out, types.data(), symbols.data(), count);
}

// The start of a header, behind its own guard, named after its first array.
void WriteHeaderStart(std::string& out, const char* guardName) {
  AppendFormat(out, "\n#ifndef TOLVANE_H_%s\n#define TOLVANE_H_%s\n\n#include <stdint.h>\n",
               guardName, guardName);
}

}  // namespace

void WriteCFile(std::string& out, const sCheckSettings& s, const sRunFiles& files,
                const sMISR& misr, const char* symbol, sSha256Text& sha) {
  AppendFormat(out,
               "/* %s: the signatures that the flash array integrity check gives for this "
               "content.\n"
               " * Generated by tolvane %s; run tolvane again instead of editing this file.\n"
               " *\n"
               " * Settings:\n",
               symbol, TOLVANE_VERSION);
  WriteSettingsComment(out, s, " *   ");
  WriteSourceComment(out, files, sha);
  const sRecordType& type = RecordTypeOf(s.flashType);
  AppendFormat(
      out,
      " *\n"
      " * The record type %s follows unless %s is defined: a firmware\n"
      " * that declares its own %s (%s uint32_t members) defines the macro before it\n"
      " * compiles or includes this file. Where this file declares the type it defines the\n"
      " * macro, so that the C files of several runs can be included in one source.\n"
      "%s"
      " */\n"
      "\n"
      "#include <stdint.h>\n"
      "\n",
      type.name, type.guard, type.name, type.words == 2 ? "two" : "five", PLACEMENT_COMMENT);
  WriteRecordType(out, type);
  const sRecordType* types = &type;
  WriteDeclarations(out, &types, &symbol, 1);
  out += '\n';
  WriteArray(out, type, symbol, misr);
}

void WriteChecksCFile(std::string& out, const sCheck* checks, const sMISR* misrs, std::size_t count,
                      const sRunFiles& files, sSha256Text& sha) {
  AppendFormat(out,
               "/* The signatures that the flash array integrity check gives for this content, "
               "one array\n"
               " * a check. Generated by tolvane %s; run tolvane again instead of editing this "
               "file.\n"
               " *\n",
               TOLVANE_VERSION);
  WriteSourceComment(out, files, sha);
  AppendFormat(
      out,
      " *\n"
      " * Record types: sMISR, five uint32_t members, for the checks of C Flash and D Flash;\n"
      " * sMISR_DFO, two uint32_t members, for those of Optimized D Flash. Each type follows\n"
      " * unless TOLVANE_HAVE_SMISR (for sMISR) or TOLVANE_HAVE_SMISR_DFO (for sMISR_DFO) is\n"
      " * defined: a firmware that declares its own defines the macro before it compiles or\n"
      " * includes this file. Where this file declares a type it defines the macro, so that two\n"
      " * such files can be included in one source.\n"
      "%s"
      " */\n"
      "\n"
      "#include <stdint.h>\n",
      PLACEMENT_COMMENT);
  WriteChecksDeclarations(out, checks, count);
  for (std::size_t k = 0; k < count; ++k) {
    const sCheck& check = checks[k];
    AppendFormat(out, "\n/* %s:\n", check.name);
    WriteSettingsComment(out, check.settings, " *   ");
    out += " */\n";
    WriteArray(out, RecordTypeOf(check.settings.flashType), check.name, misrs[k]);
  }
}

void WriteHFile(std::string& out, std::uint8_t flashType, const char* symbol) {
  AppendFormat(out,
               "/* %s: the declaration of the array that the C file of this run defines.\n"
               " * Generated by tolvane %s; run tolvane again instead of editing this file.\n"
               " *\n"
               " * The record type follows as in the C file, behind the same macro.\n"
               "%s"
               " */\n",
               symbol, TOLVANE_VERSION, PLACEMENT_COMMENT);
  WriteHeaderStart(out, symbol);
  const sRecordType* type = &RecordTypeOf(flashType);
  out += '\n';
  WriteRecordType(out, *type);
  WriteDeclarations(out, &type, &symbol, 1);
  out += "\n#endif\n";
}

void WriteChecksHFile(std::string& out, const sCheck* checks, std::size_t count) {
  AppendFormat(out,
               "/* The declarations of the arrays that the C file of this run defines, one a "
               "check.\n"
               " * Generated by tolvane %s; run tolvane again instead of editing this file.\n"
               " *\n"
               " * The record types follow as in the C file, behind the same macros.\n"
               "%s"
               " */\n",
               TOLVANE_VERSION, PLACEMENT_COMMENT);
  WriteHeaderStart(out, checks[0].name);
  WriteChecksDeclarations(out, checks, count);
  out += "\n#endif\n";
}
