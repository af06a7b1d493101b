// Keeps the manual page's list of messages complete: every message text in the sources, and
// every message that the tool prints about its output files, appears in its DIAGNOSTICS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;

const std::string SOURCE_DIR = std::string(TOLVANE_TEST_DATA) + "/../..";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (std::size_t at = text->find(from); at != std::string::npos;
       at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
  }
}

// The text of the source with its comments blanked out; string and character literals kept.
std::string WithoutComments(const std::string& source) {
  std::string code;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '"' || c == '\'') {
      const std::size_t start = i;
      for (++i; i < source.size() && source[i] != c; ++i) {
        if (source[i] == '\\') ++i;
      }
      code += source.substr(start, i - start + 1);
    } else if (source.compare(i, 2, "//") == 0) {
      while (i < source.size() && source[i] != '\n') ++i;
      code += '\n';
    } else if (source.compare(i, 2, "/*") == 0) {
      i = source.find("*/", i + 2);
      if (i == std::string::npos) break;
      ++i;
      code += ' ';
    } else {
      code += c;
    }
  }
  return code;
}

// The value of the literal that starts at code[*at], escapes undone; *at moves past it.
std::string ReadLiteral(const std::string& code, std::size_t* at) {
  std::string text;
  std::size_t i = *at + 1;
  for (; i < code.size() && code[i] != '"'; ++i) {
    if (code[i] != '\\') {
      text += code[i];
      continue;
    }
    const char e = code[++i];
    text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
  }
  *at = i + 1;
  return text;
}

// The message texts of the sources: within the arguments of every call of a Fail... function,
// printf, snprintf or of HintError and LineError (an error that the command line prints), each run
// of adjacent literals (a format macro such as PRIu64 between them reads as its conversion) whose
// text, past a leading line end, starts with a capital.
std::vector<std::string> MessageTexts(const std::string& source) {
  const std::string code = WithoutComments(source);
  std::vector<std::string> messages;
  const std::regex call(R"(\b(Fail\w*|printf|snprintf|HintError|LineError)\s*\()");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), call); it != std::sregex_iterator();
       ++it) {
    std::size_t i = static_cast<std::size_t>(it->position() + it->length());
    int depth = 1;
    std::string run;
    bool inRun = false;
    const auto endRun = [&] {
      const std::size_t first = run.find_first_not_of('\n');
      if (inRun && first != std::string::npos && run[first] >= 'A' && run[first] <= 'Z' &&
          run.find(' ') != std::string::npos) {
        messages.push_back(run.substr(first));
      }
      run.clear();
      inRun = false;
    };
    while (i < code.size() && depth > 0) {
      const char c = code[i];
      if (c == '"') {
        run += ReadLiteral(code, &i);
        inRun = true;
        continue;
      }
      if (c == '\'') {
        i = code.find('\'', i + (code[i + 1] == '\\' ? 3 : 2)) + 1;
        endRun();
        continue;
      }
      if (inRun && code.compare(i, 3, "PRI") == 0) {
        std::size_t end = i;
        while (end < code.size() && (std::isalnum(static_cast<unsigned char>(code[end])) != 0)) {
          ++end;
        }
        run += code[i + 3];  // PRIu64: u
        i = end;
        continue;
      }
      if (std::isspace(static_cast<unsigned char>(c)) == 0) endRun();
      if (c == '(') ++depth;
      if (c == ')') --depth;
      ++i;
    }
    endRun();
  }
  return messages;
}

// The messages that the sources build as strings before printing them: the value of every
// assignment to a variable named message or format ("*message = ...;", "const std::string
// message = ...;"), its literals joined, each other operand standing for any text ("<x>"),
// each alternative of a ?: a message of its own.
std::vector<std::string> BuiltMessageTexts(const std::string& source) {
  const std::string code = WithoutComments(source);
  std::vector<std::string> messages;
  const std::regex assignment(R"(\b(message|format)\s*=(?!=))");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), assignment);
       it != std::sregex_iterator(); ++it) {
    std::size_t i = static_cast<std::size_t>(it->position() + it->length());
    std::string run;
    const auto endRun = [&] {
      if (!run.empty() && run[0] >= 'A' && run[0] <= 'Z' && run.find(' ') != std::string::npos) {
        messages.push_back(run);
      }
      run.clear();
    };
    int depth = 0;
    while (i < code.size()) {
      const char c = code[i];
      if (c == '"') {
        run += ReadLiteral(code, &i);
        continue;
      }
      if (depth == 0 && (c == ';' || c == ')')) break;
      if (depth == 0 && (c == '?' || c == ':')) {
        endRun();
        ++i;
        continue;
      }
      if (std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_') {
        std::size_t end = i;
        while (end < code.size() && (std::isalnum(static_cast<unsigned char>(code[end])) != 0 ||
                                     code[end] == '_' || code[end] == ':')) {
          ++end;
        }
        if (code.compare(i, end - i, "std::string") == 0) {
          i = end;  // its parentheses only hold the literals
          continue;
        }
        // Any other operand, a call or an element included, up to the next + or the end.
        run += "<x>";
        int inner = 0;
        for (i = end; i < code.size(); ++i) {
          const char d = code[i];
          if (d == '(' || d == '[') ++inner;
          if (d == ')' || d == ']') {
            if (inner == 0) break;
            --inner;
          }
          if (inner == 0 && (d == '+' || d == '?' || d == ':' || d == ';')) break;
        }
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')') --depth;
      ++i;
    }
    endRun();
  }
  return messages;
}

// A line of a message as a pattern: each conversion (%s, %llu, %%s for a path put in later)
// and each <name> that the code fills in stands for any text.
std::regex LinePattern(const std::string& line) {
  std::string pattern;
  for (std::size_t i = 0; i < line.size(); ++i) {
    std::smatch match;
    const std::string rest = line.substr(i);
    if (std::regex_search(rest, match, std::regex(R"(^(%%?[-0-9.]*(ll|l|z)?[sdux]|<[a-z -]+>))"))) {
      pattern += ".+";
      i += static_cast<std::size_t>(match.length()) - 1;
    } else if (std::string("\\^$.|?*+()[]{}").find(line[i]) != std::string::npos) {
      pattern += std::string("\\") + line[i];
    } else {
      pattern += line[i];
    }
  }
  return std::regex(pattern);
}

// The lines of the DIAGNOSTICS section as a reader sees them: fonts, escapes undone.
std::vector<std::string> DiagnosticsLines() {
  std::vector<std::string> lines;
  bool inSection = false;
  for (std::string line : Lines(ReadFile(SOURCE_DIR + "/man/tolvane.1"))) {
    if (line.compare(0, 4, ".SH ") == 0) inSection = line == ".SH DIAGNOSTICS";
    if (!inSection) continue;
    for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"}) ReplaceAll(&line, font, "");
    ReplaceAll(&line, "\\&", "");
    ReplaceAll(&line, "\\-", "-");
    ReplaceAll(&line, "\\e", "\\");
    lines.push_back(line);
  }
  return lines;
}

bool Listed(const std::regex& pattern, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (std::regex_match(line, pattern)) return true;
  }
  return false;
}

TEST(Messages, TheExtractorSeesEveryFormOfMessage) {
  const std::string source =
      "// FailWithHint(\"Commented out, not a message.\");\n"
      "/* printf(\"Nor this one.\"); */\n"
      "FailWithHint(\"Missing thing.\");\n"
      "if (x) FailWithLine(\"Cannot read the file, \"\n    \"at %s.\\n\", Name('(', \")\"));\n"
      "std::snprintf(m, sizeof m, \"Of %\" PRIu64 \" bytes, %\" PRIu32 \" lie here: %%s.\\n\", "
      "a, b);\n"
      "Refused(\"a phrase\"); FailOutput(\"Cannot write <what>: %s.\\n\", w);\n"
      "std::printf(\"\\n%s\\n\", message); std::fprintf(f, \"Not a message of stdout.\");\n"
      "return HintError(\"Invalid thing.\"); return LineError(Formatted(\"Cannot open %s.\\n\", "
      "p));\n";
  const std::vector<std::string> expected = {"Missing thing.",
                                             "Cannot read the file, at %s.\n",
                                             "Of %u bytes, %u lie here: %%s.\n",
                                             "Cannot write <what>: %s.\n",
                                             "Invalid thing.",
                                             "Cannot open %s.\n"};
  EXPECT_EQ(MessageTexts(source), expected);
  const std::string built =
      "*message = std::string(\"Invalid name: \") + name + \".\";\n"
      "// *message = \"Commented out.\";\n"
      "const std::string message = std::string(\n    \"Two \" \"literals for \") + "
      "checks[k].name + \" here.\";\n"
      "*message = Known(option) ? std::string(\"Option \") + option + \" is one.\"\n"
      "                         : std::string(\"Not \") + std::to_string(n) + \" at all.\";\n"
      "std::string message = format; const std::string format = \"Cannot %s.\\n\";\n"
      "if (message == \"Not an assignment.\") {}\n";
  const std::vector<std::string> builtExpected = {
      "Invalid name: <x>.", "Two literals for <x> here.", "Option <x> is one.", "Not <x> at all.",
      "Cannot %s.\n"};
  EXPECT_EQ(BuiltMessageTexts(built), builtExpected);
  EXPECT_TRUE(std::regex_match("Of 12 bytes, 3 lie here: a b.c.",
                               LinePattern("Of %u bytes, %u lie here: %%s.")));
  EXPECT_TRUE(
      std::regex_match("Cannot write C file: c-file.", LinePattern("Cannot write <what>: %s.")));
  EXPECT_FALSE(
      std::regex_match("Cannot write C file; c-file.", LinePattern("Cannot write <what>: %s.")));
  EXPECT_FALSE(std::regex_match("Missing thing", LinePattern("Missing thing.")));
}

// Every line of every message of the sources is one of lines.
void ExpectEveryMessageListed(const std::vector<std::string>& lines, const std::string& where) {
  ASSERT_FALSE(lines.empty());
  int seen = 0;
  for (const auto& entry : fs::recursive_directory_iterator(SOURCE_DIR + "/src")) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".cpp" && extension != ".h") continue;
    std::vector<std::string> messages = MessageTexts(ReadFile(entry.path()));
    for (const std::string& built : BuiltMessageTexts(ReadFile(entry.path()))) {
      messages.push_back(built);
    }
    for (const std::string& message : messages) {
      for (const std::string& line : Lines(message)) {
        if (line.empty()) continue;
        ++seen;
        EXPECT_TRUE(Listed(LinePattern(line), lines))
            << entry.path().filename().string() << ": " << where << " does not list \"" << line
            << "\"";
      }
    }
  }
  EXPECT_TRUE(seen > 0);
}

// The reasons that the readers of Intel HEX and ELF files put into their messages: every
// literal of a Refused(...) call of the ELF reader, and the reason that IhexFaultText returns
// for each fault.
std::vector<std::string> ReasonTexts() {
  std::vector<std::string> reasons;
  const std::string elf = WithoutComments(ReadFile(SOURCE_DIR + "/src/lib/input/elf_reader.cpp"));
  const std::regex call(R"(\bRefused\s*\()");
  for (auto it = std::sregex_iterator(elf.begin(), elf.end(), call); it != std::sregex_iterator();
       ++it) {
    int depth = 1;
    for (std::size_t i = static_cast<std::size_t>(it->position() + it->length());
         i < elf.size() && depth > 0;) {
      if (elf[i] == '"') {
        reasons.push_back(ReadLiteral(elf, &i));
        continue;
      }
      if (elf[i] == '(') ++depth;
      if (elf[i] == ')') --depth;
      ++i;
    }
  }
  const std::string ihex = WithoutComments(ReadFile(SOURCE_DIR + "/src/lib/input/ihex_reader.cpp"));
  const std::regex fault(R"(case IHEX_\w+:\s*return\s*")");
  for (auto it = std::sregex_iterator(ihex.begin(), ihex.end(), fault);
       it != std::sregex_iterator(); ++it) {
    std::size_t i = static_cast<std::size_t>(it->position() + it->length()) - 1;
    reasons.push_back(ReadLiteral(ihex, &i));
  }
  return reasons;
}

// Each reason, its blanks at the ends left out, appears in the lines read as one text.
void ExpectEveryReasonListed(const std::vector<std::string>& lines, const std::string& where) {
  std::string text;
  for (const std::string& line : lines) text += line + " ";
  text = std::regex_replace(text, std::regex("[ \t]+"), " ");
  const std::vector<std::string> reasons = ReasonTexts();
  for (const char* known : {"its checksum is wrong", "the file has no section table"}) {
    EXPECT_NE(std::find(reasons.begin(), reasons.end(), known), reasons.end()) << known;
  }
  for (const std::string& reason : reasons) {
    const std::size_t first = reason.find_first_not_of(' ');
    const std::string trimmed = reason.substr(first, reason.find_last_not_of(' ') + 1 - first);
    EXPECT_NE(text.find(trimmed), std::string::npos)
        << where << " does not list the reason \"" << trimmed << "\"";
  }
}

TEST(Messages, ManPageListsEveryMessageOfTheSources) {
  ExpectEveryMessageListed(DiagnosticsLines(), "the manual page");
  ExpectEveryReasonListed(DiagnosticsLines(), "the manual page");
}

#if defined(TOLVANE_CMAKE_COMMAND)
// The HTML manual of the Windows zip, made as the zip build makes it, as a browser shows its
// lines: tags left out, entities undone.
std::vector<std::string> HtmlManualLines(const TempDir& dir) {
  const std::string command = std::string("'") + TOLVANE_CMAKE_COMMAND +
                              "' -DMODE=man-html -DINPUT='" + SOURCE_DIR +
                              "/man/tolvane.1' -DOUTPUT='" + dir.File("tolvane.html") + "' -P '" +
                              SOURCE_DIR + "/cmake/package_file.cmake'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::string text =
      std::regex_replace(ReadFile(dir.File("tolvane.html")), std::regex("<[^>]*>"), "");
  ReplaceAll(&text, "\r", "");
  for (const auto& entity : {std::make_pair("&lt;", "<"), std::make_pair("&gt;", ">"),
                             std::make_pair("&quot;", "\""), std::make_pair("&nbsp;", " "),
                             std::make_pair("&mdash;", "-"), std::make_pair("&ndash;", "-"),
                             std::make_pair("&bull;", "*"), std::make_pair("&amp;", "&")}) {
    ReplaceAll(&text, entity.first, entity.second);
  }
  return Lines(text);
}

// The HTML manual lists every message as the manual page does, and is written for Windows:
// the passages that differ there are in their Windows form, with no Unix owners or modes, no
// shell prompt and no command continued on the next line.
TEST(Messages, HtmlManualListsEveryMessageAndIsWrittenForWindows) {
  TempDir dir;
  const std::vector<std::string> lines = HtmlManualLines(dir);
  ExpectEveryMessageListed(lines, "the HTML manual");
  ExpectEveryReasonListed(lines, "the HTML manual");
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  for (const char* phrase :
       {"Root may", "owner and group", "its mode", "mode and links", "$ ", " \\\n"}) {
    EXPECT_EQ(text.find(phrase), std::string::npos) << phrase;
  }
  EXPECT_NE(text.find("keeps its attributes"), std::string::npos);
  EXPECT_NE(text.find("echo %ERRORLEVEL%"), std::string::npos);
}
#endif

// The line as the manual page would list it: the path given as any text.
std::regex PrintedPattern(const std::string& line, const std::string& path) {
  std::string text = line;
  ReplaceAll(&text, path + ".", "<path>.");
  return LinePattern(text);
}

// The messages about output files are put together from the names of the outputs; each one
// that a run prints is listed as it reads.
TEST(Messages, ManPageListsEveryMessageAboutTheOutputFiles) {
  const std::vector<std::string> lines = DiagnosticsLines();
  const std::string settings = "-t cf -m 301 -ba 0 -lo 3 -ea hm -as 0 -s Data.sx ";
  const std::vector<std::string> outputs = {"-o", "--json-file", "--map-file", "--c-file",
                                            "--patched-srecord-file"};
  std::vector<std::vector<std::string>> runs;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // The patched file needs an insert address; no block is selected, so any is fine.
    const std::string patched = i + 1 == outputs.size() ? "--insert-address 0 " : "";
    runs.push_back(Split(settings + patched + outputs[i] + " Data.sx"));
    runs.push_back(Split(settings + patched + outputs[i] + " nodir/x"));
    for (std::size_t j = 0; j < i; ++j) {
      runs.push_back(Split(settings + patched + outputs[j] + " x " + outputs[i] + " x"));
    }
  }
  TempDir dir;
  dir.Write("Data.sx", "S00600004844521B\n");
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(testing::PrintToString(args));
    const sProcessResult result = RunTolvane(args, dir.path());
    ASSERT_EQ(result.exitStatus, 1);
    const std::vector<std::string> printed = Lines(LfText(result.out));
    ASSERT_FALSE(printed.empty());
    const std::string& line = printed.back();
    EXPECT_EQ(line.find("Run TOLVANE"), std::string::npos) << "not a file problem";
    const std::string path = args.back();
    EXPECT_TRUE(Listed(PrintedPattern(line, path), lines))
        << "the manual page does not list \"" << line << "\"";
  }
}

}  // namespace
