#include "lib/output/c_file.h"

#include <initializer_list>
#include <vector>

#include "lib/output/c_names.h"
#include "lib/output/file_sha256_text.h"
#include "lib/output/report.h"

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

void WriteCStringLiteral(std::FILE* stream, const char* text) {
  std::fputc('"', stream);
  for (const char* at = text; *at != '\0'; ++at) {
    const auto c = static_cast<unsigned char>(*at);
    if (c == '\\' || c == '"') {
      std::fputc('\\', stream);
      std::fputc(c, stream);
    } else if (c < 0x20 || c >= 0x7F || c == '*' || c == '?') {
      std::fprintf(stream, "\\%03o", static_cast<unsigned>(c));
    } else {
      std::fputc(c, stream);
    }
  }
  std::fputc('"', stream);
}

namespace {

// The settings lines of the comment of a check, each after prefix.
void WriteSettingsComment(std::FILE* stream, const sCheckSettings& s, const char* prefix) {
  std::fprintf(stream, "%sFlash type: %s\n", prefix, FlashTypeName(s.flashType));
  std::fprintf(stream, "%sMCR value: 0x%x\n", prefix, static_cast<unsigned>(s.mcrValue));
  std::fprintf(stream, "%sBase address: 0x%x (array mapped at 0x%x)\n", prefix,
               static_cast<unsigned>(s.baseAddress), static_cast<unsigned>(s.effectiveBase));
  std::fprintf(stream, "%sInterleaved: %s\n", prefix, s.interleaved == 1 ? "True" : "False");
  std::fprintf(stream, "%sBank index: %d\n", prefix, static_cast<int>(s.bankIndex));
  std::fprintf(stream, "%sECC algorithm: %s\n", prefix, EccName(s.eccAlgorithm));
  std::fprintf(stream, "%sAddress sequence: %s\n", prefix,
               s.addressSequence == SEQ_PROPRIETARY ? "Proprietary sequence" : "Sequential");
  std::fprintf(stream, "%sBlocks as given: Low - 0x%x, Mid - 0x%x, High - 0x%x\n", prefix,
               static_cast<unsigned>(s.lowSelectGiven), static_cast<unsigned>(s.midSelectGiven),
               static_cast<unsigned>(s.highSelectGiven));
  std::fprintf(stream, "%sBlocks selected: Low - 0x%x, Mid - 0x%x, High - 0x%x\n", prefix,
               static_cast<unsigned>(s.lowSelect), static_cast<unsigned>(s.midSelect),
               static_cast<unsigned>(s.highSelect));
}

void WriteSourceComment(std::FILE* stream, const sRunFiles& files) {
  std::fputs(" * S-record file: ", stream);
  WriteCStringLiteral(stream, files.sRecordPath);
  std::fputc('\n', stream);
  std::fputs(" *   SHA-256: ", stream);
  WriteFileSha256(stream);
  std::fputc('\n', stream);
}

// The record type, behind its macro, which it then defines: a firmware with a type of its own
// defines the macro first, and a second C file of the tool in the same source skips it.
void WriteRecordType(std::FILE* stream, const sRecordType& type) {
  std::fprintf(stream, "#ifndef %s\n#define %s\ntypedef struct {\n", type.guard, type.guard);
  for (unsigned i = 0; i < type.words; ++i) {
    std::fputs(type.words == 2 ? NARROW_FIELDS[i] : WIDE_FIELDS[i], stream);
  }
  std::fprintf(stream, "} %s;\n#endif\n", type.name);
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
void WriteArray(std::FILE* stream, const sRecordType& type, const char* symbol, const sMISR& misr) {
  std::fprintf(stream, "TOLVANE_MISR_QUALIFIERS %s %s[] TOLVANE_MISR_ATTRIBUTES= {\n", type.name,
               symbol);
  for (unsigned i = 0; i < type.words; ++i) {
    std::fprintf(stream, "%s0x%08x", i == 0 ? "{" : ", ", static_cast<unsigned>(misr.word[i]));
  }
  std::fputs("}\n};\n", stream);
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
void WriteUsedRecordTypes(std::FILE* stream, bool wide, bool narrow) {
  for (const sRecordType* type : {&WIDE_RECORD, &NARROW_RECORD}) {
    if (type == &WIDE_RECORD ? wide : narrow) {
      std::fputc('\n', stream);
      WriteRecordType(stream, *type);
    }
  }
}

// The placement macros and an extern declaration of each array, of C linkage in C++: the
// header's, and the C file's before its definitions, which so have external linkage in C++
// too when the qualifiers make them const.
void WriteDeclarations(std::FILE* stream, const sRecordType* const* types,
                       const char* const* symbols, std::size_t count) {
  std::fprintf(stream, "\n%s\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n", PLACEMENT_MACROS);
  for (std::size_t k = 0; k < count; ++k) {
    std::fprintf(stream, "extern TOLVANE_MISR_QUALIFIERS %s %s[1] TOLVANE_MISR_ATTRIBUTES;\n",
                 types[k]->name, symbols[k]);
  }
  std::fputs("#ifdef __cplusplus\n}\n#endif\n", stream);
}

// The record types and declarations of the arrays of the checks.
void WriteChecksDeclarations(std::FILE* stream, const sCheck* checks, std::size_t count) {
  bool wide;
  bool narrow;
  UsedRecordTypes(checks, count, &wide, &narrow);
  WriteUsedRecordTypes(stream, wide, narrow);
  std::vector<const sRecordType*> types(count);
  std::vector<const char*> symbols(count);
  for (std::size_t k = 0; k < count; ++k) {
    types[k] = &RecordTypeOf(checks[k].settings.flashType);
    symbols[k] = checks[k].name;
  }
  WriteDeclarations(stream, types.data(), symbols.data(), count);
}

// The start of a header, behind its own guard, named after its first array.
void WriteHeaderStart(std::FILE* stream, const char* guardName) {
  std::fprintf(stream, "\n#ifndef TOLVANE_H_%s\n#define TOLVANE_H_%s\n\n#include <stdint.h>\n",
               guardName, guardName);
}

}  // namespace

void WriteCFile(std::FILE* stream, const sCheckSettings& s, const sRunFiles& files,
                const sMISR& misr, const char* symbol) {
  std::fprintf(stream,
               "/* %s: the signatures that the flash array integrity check gives for this "
               "content.\n"
               " * Generated by tolvane %s; run tolvane again instead of editing this file.\n"
               " *\n"
               " * Settings:\n",
               symbol, TOLVANE_VERSION);
  WriteSettingsComment(stream, s, " *   ");
  WriteSourceComment(stream, files);
  const sRecordType& type = RecordTypeOf(s.flashType);
  std::fprintf(
      stream,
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
  WriteRecordType(stream, type);
  const sRecordType* types = &type;
  WriteDeclarations(stream, &types, &symbol, 1);
  std::fputc('\n', stream);
  WriteArray(stream, type, symbol, misr);
}

void WriteChecksCFile(std::FILE* stream, const sCheck* checks, const sMISR* misrs,
                      std::size_t count, const sRunFiles& files) {
  std::fprintf(stream,
               "/* The signatures that the flash array integrity check gives for this content, "
               "one array\n"
               " * a check. Generated by tolvane %s; run tolvane again instead of editing this "
               "file.\n"
               " *\n",
               TOLVANE_VERSION);
  WriteSourceComment(stream, files);
  std::fprintf(
      stream,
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
  WriteChecksDeclarations(stream, checks, count);
  for (std::size_t k = 0; k < count; ++k) {
    const sCheck& check = checks[k];
    std::fprintf(stream, "\n/* %s:\n", check.name);
    WriteSettingsComment(stream, check.settings, " *   ");
    std::fputs(" */\n", stream);
    WriteArray(stream, RecordTypeOf(check.settings.flashType), check.name, misrs[k]);
  }
}

void WriteHFile(std::FILE* stream, std::uint8_t flashType, const char* symbol) {
  std::fprintf(stream,
               "/* %s: the declaration of the array that the C file of this run defines.\n"
               " * Generated by tolvane %s; run tolvane again instead of editing this file.\n"
               " *\n"
               " * The record type follows as in the C file, behind the same macro.\n"
               "%s"
               " */\n",
               symbol, TOLVANE_VERSION, PLACEMENT_COMMENT);
  WriteHeaderStart(stream, symbol);
  const sRecordType* type = &RecordTypeOf(flashType);
  std::fputc('\n', stream);
  WriteRecordType(stream, *type);
  WriteDeclarations(stream, &type, &symbol, 1);
  std::fputs("\n#endif\n", stream);
}

void WriteChecksHFile(std::FILE* stream, const sCheck* checks, std::size_t count) {
  std::fprintf(stream,
               "/* The declarations of the arrays that the C file of this run defines, one a "
               "check.\n"
               " * Generated by tolvane %s; run tolvane again instead of editing this file.\n"
               " *\n"
               " * The record types follow as in the C file, behind the same macros.\n"
               "%s"
               " */\n",
               TOLVANE_VERSION, PLACEMENT_COMMENT);
  WriteHeaderStart(stream, checks[0].name);
  WriteChecksDeclarations(stream, checks, count);
  std::fputs("\n#endif\n", stream);
}
