// The C file of --c-file as a firmware build meets it: compiled by the host's C and C++
// compilers into a program that prints its words, which must be the words of the report.
#include "lib/output/c_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lib/output/c_names.h"
#include "support/process.h"

namespace {

std::string CStringLiteral(const std::string& text) {
  std::string literal;
  WriteCStringLiteral(literal, text.c_str());
  return literal;
}

// The file name's escapes, at the edges of printable ASCII and for each byte they name.
TEST(CFile, FileNameLiteralEscapes) {
  const struct {
    std::string text;
    std::string literal;
  } rows[] = {
      {"", "\"\""},
      {" !az{|}~", "\" !az{|}~\""},
      {"C:\\fw\\\"app\".s19", "\"C:\\\\fw\\\\\\\"app\\\".s19\""},
      {"a*/b?", "\"a\\052/b\\077\""},
      {"\x01\x1f\n\t\x7f", "\"\\001\\037\\012\\011\\177\""},
      {"\x80\xc3\xa9\xff", "\"\\200\\303\\251\\377\""},
  };
  for (const auto& row : rows) EXPECT_EQ(CStringLiteral(row.text), row.literal) << row.text;
}

// Undoes the literal's escapes (\\, \" and three octal digits) between its quotes.
std::string ReadBack(const std::string& literal) {
  std::string text;
  for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
    if (literal[i] == '"') return "<a quote that ends the literal early>";
    if (literal[i] != '\\') {
      text += literal[i];
    } else if (literal[i + 1] == '\\' || literal[i + 1] == '"') {
      text += literal[++i];
    } else {
      text += static_cast<char>(std::stoi(literal.substr(i + 1, 3), nullptr, 8));
      i += 3;
    }
  }
  return text;
}

// Over random names: the literal is printable ASCII in quotes, holds neither '*' nor '?' (no
// comment can end or begin, no trigraph can form), and reads back as the name.
TEST(CFile, FileNameLiteralsOfRandomNames) {
  std::mt19937 random(12);
  for (int n = 0; n < 2000; ++n) {
    std::string name(random() % 24, ' ');
    for (char& c : name) c = static_cast<char>(1 + random() % 255);
    SCOPED_TRACE(testing::PrintToString(name));
    const std::string literal = CStringLiteral(name);
    ASSERT_GE(literal.size(), 2u);
    EXPECT_EQ(literal.front(), '"');
    EXPECT_EQ(literal.back(), '"');
    for (const char c : literal) {
      EXPECT_TRUE(c >= 0x20 && c < 0x7F && c != '*' && c != '?') << static_cast<int>(c);
    }
    EXPECT_EQ(ReadBack(literal), name);
  }
}

}  // namespace

#if !defined(_WIN32)  // runs gcc, clang, g++, clang++ and sha256sum of the host

namespace {

namespace fs = std::filesystem;

const std::string EXAMPLES = std::string(TOLVANE_TEST_DATA) + "/../../examples/";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

// Runs a shell command with its output in log; its exit status.
int RunShell(const std::string& command, const std::string& log) {
  const int status = std::system((command + " >" + Quoted(log) + " 2>&1").c_str());
  return status == -1 || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
}

// The line after "exp_MISR[]= {" of a report, or after "exp_MISR[] TOLVANE_MISR_ATTRIBUTES= {"
// of a C file.
std::string InitializerLine(const std::string& text) {
  const std::string head = "= {\n";
  const auto at = text.find(head);
  if (at == std::string::npos) return "";
  const auto start = at + head.size();
  return text.substr(start, text.find('\n', start) - start + 1);
}

// The C string literal that the comment gives as the S-record file name: the rest of the line
// " * S-record file: ...".
std::string NameLiteral(const std::string& cFile) {
  const std::string head = " * S-record file: ";
  const auto at = cFile.find(head);
  if (at == std::string::npos) return "<no file name line>";
  const auto start = at + head.size();
  return cFile.substr(start, cFile.find('\n', start) - start);
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  for (const char c : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    hex += pair;
  }
  return hex + "\n";
}

struct sCompiler {
  const char* command;  // with the language and standard
};

const sCompiler COMPILERS[] = {
    {"gcc -std=c99 -x c"},
    {"clang -std=c99 -x c"},
    {"g++ -std=c++17 -x c++"},
    {"clang++ -std=c++17 -x c++"},
};

// A firmware's own record, with other member names than the generated one.
const char* const OWN_WIDE_TYPE =
    "typedef struct { uint32_t d0, d1, d2, d3; uint32_t ecc; } sMISR;\n"
    "#define WORD(i) ((i) == 0 ? exp_MISR[0].d0 : (i) == 1 ? exp_MISR[0].d1 : (i) == 2 ? "
    "exp_MISR[0].d2 : (i) == 3 ? exp_MISR[0].d3 : exp_MISR[0].ecc)\n";
const char* const OWN_NARROW_TYPE =
    "typedef struct { uint32_t misrData; uint32_t misrEcc; } sMISR_DFO;\n"
    "#define WORD(i) ((i) == 0 ? exp_MISR[0].misrData : exp_MISR[0].misrEcc)\n";

// A program that includes the C file and prints the count of elements and the size of the
// record, the words in the report's form and, in hex, the bytes of the name literal.
std::string Program(unsigned wordCount, bool ownType, const std::string& nameLiteral) {
  std::string source = "#include <stdint.h>\n#include <stdio.h>\n";
  const std::string type = wordCount == 5 ? "sMISR" : "sMISR_DFO";
  if (ownType) {
    source += "#define TOLVANE_HAVE_" + std::string(wordCount == 5 ? "SMISR" : "SMISR_DFO") + "\n";
    source += wordCount == 5 ? OWN_WIDE_TYPE : OWN_NARROW_TYPE;
  } else {
    source += wordCount == 5
                  ? "#define WORD(i) ((i) == 0 ? exp_MISR[0].word0 : (i) == 1 ? "
                    "exp_MISR[0].word1 : (i) == 2 ? exp_MISR[0].word2 : (i) == 3 ? "
                    "exp_MISR[0].word3 : exp_MISR[0].word4)\n"
                  : "#define WORD(i) ((i) == 0 ? exp_MISR[0].word0 : exp_MISR[0].word1)\n";
  }
  source += "#include \"signatures.c\"\n";
  source += "static const char NAME[] = " + nameLiteral + ";\n";
  source +=
      "int main(void) {\n"
      "  unsigned i;\n"
      "  printf(\"%u %u\\n\", (unsigned)(sizeof exp_MISR / sizeof exp_MISR[0]),"
      " (unsigned)sizeof(" +
      type +
      "));\n"
      "  for (i = 0; i < " +
      std::to_string(wordCount) +
      "; ++i) printf(\"%s0x%08lx\", i == 0 ? \"{\" : \", \", (unsigned long)WORD(i));\n"
      "  printf(\"}\\n\");\n"
      "  for (i = 0; i + 1 < sizeof NAME; ++i) printf(\"%02x\", (unsigned)(unsigned "
      "char)NAME[i]);\n"
      "  printf(\"\\n\");\n"
      "  return 0;\n"
      "}\n";
  return source;
}

struct sCase {
  std::string name;
  std::string settings;
  std::string example;      // the S-record file's content comes from this example
  std::string srecordName;  // and is written under this name
  unsigned wordCount;
  bool ownType;
};

const std::string FIRMWARE = "-t cf -m 0x260 -ba 0x40000 -lo 0x1 -ea hs -as 1";
const std::string DFLASH = "-t dfo -m 0x660 -ba 0x800000 -lo 0xf -ea 327 -as 1";

TEST(CFile, CompilesAndHoldsTheWordsOfTheReport) {
  const std::vector<sCase> cases = {
      {"C Flash", FIRMWARE, "firmware.s19", "firmware.s19", 5, false},
      {"D Flash", "-t df -m 0x220 -ba 0x40000 -lo 0x3 -ea hm -as 0", "firmware.s19", "flash.s19", 5,
       false},
      {"Optimized D Flash", DFLASH, "dflash.s19", "dflash.s19", 2, false},
      {"C Flash, the firmware's own sMISR", FIRMWARE, "firmware.s19", "firmware.s19", 5, true},
      {"Optimized D Flash, the firmware's own sMISR", DFLASH, "dflash.s19", "dflash.s19", 2, true},
      {"a file name that would end the comment", FIRMWARE, "firmware.s19", "a*/b", 5, false},
      {"a file name with a line end, a trigraph, quotes, a backslash and UTF-8", FIRMWARE,
       "firmware.s19", "x\n?\?/ /* \"q\" \\ \xc3\xa9\t.s19", 5, false},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string content = ReadFile(EXAMPLES + c.example);
    ASSERT_FALSE(content.empty());
    fs::create_directories(fs::path(dir.File(c.srecordName)).parent_path());
    WriteFile(dir.File(c.srecordName), content);

    std::vector<std::string> args = Split(c.settings);
    for (const char* word : {"-s", c.srecordName.c_str(), "--c-file", "signatures.c"}) {
      args.push_back(word);
    }
    const sProcessResult run = RunTolvane(args, dir.path());
    ASSERT_EQ(run.exitStatus, 0) << run.out;
    const std::string cFile = dir.Read("signatures.c");
    const std::string words = InitializerLine(run.out);
    ASSERT_EQ(std::count(words.begin(), words.end(), ','), c.wordCount - 1) << words;
    EXPECT_EQ(InitializerLine(cFile), words);

    const std::string shaLog = dir.File("sha.log");
    ASSERT_EQ(RunShell("sha256sum <" + Quoted(dir.File(c.srecordName)), shaLog), 0);
    EXPECT_NE(cFile.find(" *   SHA-256: " + ReadFile(shaLog).substr(0, 64) + "\n"),
              std::string::npos);

    WriteFile(dir.File("main.c"), Program(c.wordCount, c.ownType, NameLiteral(cFile)));
    for (const sCompiler& compiler : COMPILERS) {
      SCOPED_TRACE(compiler.command);
      const std::string log = dir.File("compile.log");
      const int status =
          RunShell(std::string(compiler.command) + " -Wall -Wextra -Wpedantic -Werror -o " +
                       Quoted(dir.File("print")) + " " + Quoted(dir.File("main.c")),
                   log);
      ASSERT_EQ(status, 0) << ReadFile(log);
      EXPECT_EQ(ReadFile(log), "");
      ASSERT_EQ(RunShell(Quoted(dir.File("print")), log), 0);
      EXPECT_EQ(ReadFile(log),
                "1 " + std::to_string(4 * c.wordCount) + "\n" + words + Hex(c.srecordName));
    }
  }
}

// The initializer lines ("{0x..., ...}\n") of a report or a C file, in order.
std::vector<std::string> InitializerLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = text.find("= {\n"); at != std::string::npos;
       at = text.find("= {\n", at + 1)) {
    const std::size_t start = at + 4;
    lines.push_back(text.substr(start, text.find('\n', start) - start + 1));
  }
  return lines;
}

// The identifiers of C source text outside its comments, string literals, #include lines and
// the names of its directives.
std::vector<std::string> Identifiers(const std::string& text) {
  std::vector<std::string> names;
  bool directive = false;  // the next identifier names a directive
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i + 2) + 2;
    } else if (c == '"') {
      i = text.find('"', i + 1) + 1;
    } else if (text.compare(i, 8, "#include") == 0) {
      i = text.find('\n', i);
    } else if (c == '#') {
      directive = true;
      ++i;
    } else if (std::isalpha(c) || c == '_') {
      std::size_t end = i;
      while (end < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
        ++end;
      }
      if (!directive) names.push_back(text.substr(i, end - i));
      directive = false;
      i = end;
    } else if (std::isdigit(c)) {
      while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
    } else {
      ++i;
    }
  }
  return names;
}

// The C files of two single runs (a C Flash and an Optimized D Flash one, each array named by
// --c-symbol) and that of a checks file with both kinds of check, included in one source:
// the guards let each record type be declared once, and the program prints the words of the
// three reports. Every other name that the files declare is one that no array may have.
TEST(CFile, TwoSingleRunsAndAChecksFileInOneSource) {
  TempDir dir;
  WriteFile(dir.File("firmware.s19"), ReadFile(EXAMPLES + "firmware.s19"));
  WriteFile(dir.File("dflash.s19"), ReadFile(EXAMPLES + "dflash.s19"));
  WriteFile(dir.File("checks.txt"),
            "cflash " + FIRMWARE + "\ndflash -t dfo -m 0x660 -ba 0x800000 -lo 0x3 -ea 327 -as 1\n");
  std::string expected;
  const struct {
    std::string args;
    std::string cFile;
    std::vector<std::string> symbols;
  } runs[] = {
      {DFLASH + " -s dflash.s19 --c-symbol d_MISR --c-file d.c", "d.c", {"d_MISR"}},
      {FIRMWARE + " -s firmware.s19 --c-symbol c_MISR --c-file c.c", "c.c", {"c_MISR"}},
      {"--checks-file checks.txt -s firmware.s19 --c-file checks.c",
       "checks.c",
       {"cflash", "dflash"}},
  };
  for (const auto& run : runs) {
    const sProcessResult result = RunTolvane(Split(run.args), dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.out;
    for (const std::string& line : InitializerLines(result.out)) expected += line;
    const std::string cFile = dir.Read(run.cFile);
    EXPECT_EQ(InitializerLines(cFile), InitializerLines(result.out));
    const std::string source = run.cFile == "d.c" ? "dflash.s19" : "firmware.s19";
    EXPECT_NE(cFile.find(" * S-record file: \"" + source + "\"\n *   SHA-256: "), std::string::npos)
        << run.cFile;
    for (const std::string& name : Identifiers(cFile)) {
      const bool member = name.size() == 5 && name.compare(0, 4, "word") == 0;
      if (member || std::count(run.symbols.begin(), run.symbols.end(), name) != 0) continue;
      EXPECT_NE(ClassifyArrayName(name.c_str()), ARRAY_NAME_OK) << name << " in " << run.cFile;
    }
  }
  expected += "20 8\n";
  WriteFile(dir.File("main.c"),
            "#include <stdint.h>\n#include <stdio.h>\n"
            "#include \"d.c\"\n#include \"c.c\"\n#include \"checks.c\"\n"
            "static void Print(const uint32_t* w, unsigned n) {\n"
            "  unsigned i;\n"
            "  for (i = 0; i < n; ++i) printf(\"%s0x%08lx\", i == 0 ? \"{\" : \", \", "
            "(unsigned long)w[i]);\n"
            "  printf(\"}\\n\");\n"
            "}\n"
            "#define WIDE(a) { uint32_t w[5]; w[0] = a[0].word0; w[1] = a[0].word1; "
            "w[2] = a[0].word2; w[3] = a[0].word3; w[4] = a[0].word4; Print(w, 5); }\n"
            "#define NARROW(a) { uint32_t w[2]; w[0] = a[0].word0; w[1] = a[0].word1; "
            "Print(w, 2); }\n"
            "int main(void) {\n"
            "  NARROW(d_MISR) WIDE(c_MISR) WIDE(cflash) NARROW(dflash)\n"
            "  printf(\"%u %u\\n\", (unsigned)sizeof(sMISR), (unsigned)sizeof(sMISR_DFO));\n"
            "  return 0;\n"
            "}\n");
  for (const char* compiler :
       {"gcc -std=c99 -x c", "gcc -std=c11 -x c", "clang -std=c99 -x c", "clang -std=c11 -x c",
        "g++ -std=c++17 -x c++", "clang++ -std=c++17 -x c++"}) {
    SCOPED_TRACE(compiler);
    const std::string log = dir.File("compile.log");
    ASSERT_EQ(RunShell(std::string(compiler) + " -Wall -Wextra -Wpedantic -Werror -o " +
                           Quoted(dir.File("print")) + " " + Quoted(dir.File("main.c")),
                       log),
              0)
        << ReadFile(log);
    EXPECT_EQ(ReadFile(log), "");
    ASSERT_EQ(RunShell(Quoted(dir.File("print")), log), 0);
    EXPECT_EQ(ReadFile(log), expected);
  }
}

// The section of the symbol in an object file and whether that section is read-only, as
// objdump tells them; empty when objdump does not list the symbol.
std::pair<std::string, bool> SectionOf(const std::string& object, const std::string& symbol,
                                       const std::string& log) {
  if (RunShell("objdump -t " + Quoted(object), log) != 0) return {"", false};
  std::istringstream symbols(ReadFile(log));
  std::string section;
  for (std::string line; std::getline(symbols, line);) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    if (words.size() >= 4 && words.back() == symbol) section = words[words.size() - 3];
  }
  if (section.empty() || RunShell("objdump -h " + Quoted(object), log) != 0) return {"", false};
  // "  N <name> <size> ..." and, on the next line, the flags.
  const std::string headers = ReadFile(log);
  const std::size_t at = headers.find(" " + section + " ");
  if (at == std::string::npos) return {section, false};
  const std::size_t flags = headers.find('\n', at) + 1;
  const std::string flagLine = headers.substr(flags, headers.find('\n', flags) - flags);
  return {section, flagLine.find("READONLY") != std::string::npos};
}

// The headers of the C files of a C Flash run, an Optimized D Flash run and a checks file
// with both kinds of check, included together (one twice) in a program linked with the three
// C files, each compiled by itself: as C and C++, with the placement macros empty, with
// const, with a section attribute and with both. The program prints the words of the
// reports; each array lies in the section that the macros name, read-only where const; and
// a source that includes each header before its C file compiles, so the two agree.
TEST(CFile, HeadersDeclareTheArraysWhereverThePlacementMacrosPutThem) {
  TempDir dir;
  WriteFile(dir.File("firmware.s19"), ReadFile(EXAMPLES + "firmware.s19"));
  WriteFile(dir.File("dflash.s19"), ReadFile(EXAMPLES + "dflash.s19"));
  WriteFile(dir.File("checks.txt"),
            "cflash " + FIRMWARE + "\ndflash -t dfo -m 0x660 -ba 0x800000 -lo 0x3 -ea 327 -as 1\n");
  std::string expected;
  for (const std::string& args :
       {FIRMWARE + " -s firmware.s19 --c-symbol c_MISR --c-file c.c --h-file c.h",
        DFLASH + " -s dflash.s19 --c-symbol d_MISR --c-file d.c --h-file d.h",
        std::string("--checks-file checks.txt -s firmware.s19 --c-file checks.c --h-file "
                    "checks.h")}) {
    const sProcessResult result = RunTolvane(Split(args), dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.out;
    for (const std::string& line : InitializerLines(result.out)) expected += line;
  }
  expected += "1 1 1 1\n";
  WriteFile(dir.File("main.c"),
            "#include <stdio.h>\n"
            "#include \"c.h\"\n#include \"checks.h\"\n#include \"d.h\"\n#include \"c.h\"\n"
            "static void Print(const uint32_t* w, unsigned n) {\n"
            "  unsigned i;\n"
            "  for (i = 0; i < n; ++i) printf(\"%s0x%08lx\", i == 0 ? \"{\" : \", \", "
            "(unsigned long)w[i]);\n"
            "  printf(\"}\\n\");\n"
            "}\n"
            "#define WIDE(a) { uint32_t w[5]; w[0] = a[0].word0; w[1] = a[0].word1; "
            "w[2] = a[0].word2; w[3] = a[0].word3; w[4] = a[0].word4; Print(w, 5); }\n"
            "#define NARROW(a) { uint32_t w[2]; w[0] = a[0].word0; w[1] = a[0].word1; "
            "Print(w, 2); }\n"
            "#define COUNT(a) (unsigned)(sizeof a / sizeof a[0])\n"
            "int main(void) {\n"
            "  WIDE(c_MISR) NARROW(d_MISR) WIDE(cflash) NARROW(dflash)\n"
            "  printf(\"%u %u %u %u\\n\", COUNT(c_MISR), COUNT(d_MISR), COUNT(cflash), "
            "COUNT(dflash));\n"
            "  return 0;\n"
            "}\n");
  WriteFile(dir.File("agree.c"),
            "#include \"c.h\"\n#include \"c.c\"\n#include \"d.h\"\n#include \"d.c\"\n"
            "#include \"checks.h\"\n#include \"checks.c\"\n");
  const struct {
    const char* defines;
    bool readOnly;
    const char* section;  // of the arrays; null: the compiler's own choice
  } placements[] = {
      {"", false, nullptr},
      {"-DTOLVANE_MISR_QUALIFIERS=const", true, nullptr},
      {"'-DTOLVANE_MISR_ATTRIBUTES=__attribute__((section(\".misr\")))'", false, ".misr"},
      {"-DTOLVANE_MISR_QUALIFIERS=const "
       "'-DTOLVANE_MISR_ATTRIBUTES=__attribute__((section(\".rodata.misr\")))'",
       true, ".rodata.misr"},
  };
  const std::pair<const char*, const char*> objects[] = {
      {"c", "c_MISR"}, {"d", "d_MISR"}, {"checks", "cflash"}, {"checks", "dflash"}};
  for (const char* compiler : {"gcc -std=c99 -x c", "clang -std=c11 -x c", "g++ -std=c++17 -x c++",
                               "clang++ -std=c++17 -x c++"}) {
    for (const auto& placement : placements) {
      SCOPED_TRACE(std::string(compiler) + " " + placement.defines);
      const std::string log = dir.File("compile.log");
      const std::string compile = std::string(compiler) + " -Wall -Wextra -Wpedantic -Werror " +
                                  placement.defines + " -c -o ";
      for (const char* unit : {"c", "d", "checks", "main", "agree"}) {
        ASSERT_EQ(RunShell(compile + Quoted(dir.File(std::string(unit) + ".o")) + " " +
                               Quoted(dir.File(std::string(unit) + ".c")),
                           log),
                  0)
            << unit << ": " << ReadFile(log);
        EXPECT_EQ(ReadFile(log), "") << unit;
      }
      const std::string driver(compiler, std::string(compiler).find(' '));
      ASSERT_EQ(RunShell(driver + " -o " + Quoted(dir.File("print")) + " " +
                             Quoted(dir.File("main.o")) + " " + Quoted(dir.File("c.o")) + " " +
                             Quoted(dir.File("d.o")) + " " + Quoted(dir.File("checks.o")),
                         log),
                0)
          << ReadFile(log);
      ASSERT_EQ(RunShell(Quoted(dir.File("print")), log), 0);
      EXPECT_EQ(ReadFile(log), expected);
      for (const auto& [object, symbol] : objects) {
        const auto [section, readOnly] =
            SectionOf(dir.File(std::string(object) + ".o"), symbol, log);
        if (placement.section != nullptr) {
          EXPECT_EQ(section, placement.section) << symbol;
        } else {
          EXPECT_EQ(section, placement.readOnly ? ".rodata" : ".data") << symbol;
        }
        EXPECT_EQ(readOnly, placement.readOnly) << symbol << " in " << section;
      }
    }
  }
}

}  // namespace

#endif  // !defined(_WIN32)
