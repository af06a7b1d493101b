// Keeps README.md and man/tolvane.1 in step with each other and with the tool: the tables that
// both show must be equal, the manual page's block layouts must be those that the tool lays
// out, every option name of the usage text must appear in both, every documented option name
// must be accepted, every example command and file shown must be what the tool prints, and
// the README's architecture must be the tree of sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/settings/option_table.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

using Table = std::vector<std::vector<std::string>>;

struct sExample {
  std::vector<std::string> args;
  std::string output;
  int status = 0;  // shown by a line "$ echo $?" and the status after the output
};

const std::string SOURCE_DIR = std::string(TOLVANE_TEST_DATA) + "/../..";

// A file that cannot be opened is a non-fatal failure: the test goes on with an empty string.
// Binary mode keeps the line ends as they are stored.
std::string ReadSourceFile(const std::string& name) {
  std::ifstream in(SOURCE_DIR + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A final "\n" adds no empty line, while an empty line in the middle is kept: "a\n\nb\n" gives
// "a", "" and "b". Only "\n" splits, so a "\r" would stay in the line and break exact comparisons
// such as the one with ".TS".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Only spaces are removed. Tabs stay, and a text of spaces alone becomes empty.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  // compare() cuts the range to the length of the text, so a text shorter than the prefix simply
  // compares as unequal.
  return text.compare(0, prefix.size(), prefix) == 0;
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched
  // string is not replaced again. The searched string must not be empty, since it would be found
  // at every position and the loop would not end.
  for (std::size_t at = text->find(from); at != std::string::npos;
       at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
  }
}

// The text that a roff line shows: escapes for minus, backslash, zero width and fonts undone.
std::string RoffText(std::string line) {
  // The backslash escape has to come last. In "\e-" an earlier step would leave "\-", which the
  // minus step would then turn into "-", although the page shows a backslash and a minus.
  for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"}) ReplaceAll(&line, font, "");
  ReplaceAll(&line, "\\&", "");
  ReplaceAll(&line, "\\-", "-");
  ReplaceAll(&line, "\\e", "\\");
  return line;
}

std::vector<std::string> SplitCells(const std::string& row, char separator) {
  std::vector<std::string> cells;
  std::string cell;
  // An empty cell in the middle is kept, but getline yields nothing after a final separator:
  // "a||b" gives three cells, "a|" only one. An empty row gives no cells.
  std::istringstream in(row);
  while (std::getline(in, cell, separator)) cells.push_back(Trim(cell));
  return cells;
}

// Markdown tables that follow a line "<!-- table: NAME -->"; backticks are dropped.
std::map<std::string, Table> MarkdownTables(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  std::map<std::string, Table> tables;
  const std::regex marker(R"(^<!-- table: ([a-z-]+) -->$)");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    if (!std::regex_match(lines[i], match, marker)) continue;
    // The entry is created even if no row follows, so a marker without a table shows up as an
    // empty table. A name used twice collects the rows of both tables.
    Table& table = tables[match[1]];
    for (std::size_t k = i + 1; k < lines.size() && StartsWith(lines[k], "|"); ++k) {
      // Only a delimiter row without a space or colon before the dashes is recognised; in another
      // style it would count as a data row.
      if (StartsWith(lines[k], "|---")) continue;
      // Drops the first and the last character, so a row must end in its closing "|" without
      // trailing spaces. "| `-x` | one, two |" becomes the cells "-x" and "one, two".
      std::string row = lines[k].substr(1, lines[k].size() - 2);
      ReplaceAll(&row, "`", "");
      table.push_back(SplitCells(row, '|'));
    }
  }
  return tables;
}

// tbl tables (.TS to .TE) that follow a line `.\" table: NAME`; text blocks T{ ... T} are
// joined into one cell, rules ("_") are skipped.
std::map<std::string, Table> RoffTables(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  std::map<std::string, Table> tables;
  const std::regex marker(R"(^\.\\" table: ([a-z-]+)$)");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    if (!std::regex_match(lines[i], match, marker)) continue;
    Table& table = tables[match[1]];
    std::size_t k = i + 1;
    // The ".TS" line must follow the marker directly. If the marker is the last line, at() throws
    // and the test fails.
    EXPECT_EQ(lines.at(k), ".TS") << match[1];
    ++k;
    // The separator is a tab unless the options line names another: in "tab(@);" the text "tab("
    // is found at 0 and the character at 4 is "@".
    char separator = '\t';
    const auto tab = lines.at(k).find("tab(");
    if (tab != std::string::npos) separator = lines[k].at(tab + 4);
    // An options line ends in ";" and is optional. The format lines after it run up to the first
    // line that ends in ".", and the data loop begins by stepping over that line.
    if (!lines[k].empty() && lines[k].back() == ';') ++k;
    while (k < lines.size() && (lines[k].empty() || lines[k].back() != '.')) ++k;
    for (++k; k < lines.size() && lines[k] != ".TE"; ++k) {
      if (lines[k] == "_") continue;
      std::string row = lines[k];
      // The line that closes a block may open the next one, hence a loop and not a single test.
      // For "\-x@T{", "one,", "two", "T}" the row is first cut to "\-x@" and then grows to
      // "\-x@one, two".
      while (row.size() >= 2 && row.compare(row.size() - 2, 2, "T{") == 0) {
        row.erase(row.size() - 2);
        std::string block;
        for (++k; k < lines.size() && !StartsWith(lines[k], "T}"); ++k) {
          block += (block.empty() ? "" : " ") + lines[k];
        }
        // Whatever follows "T}" belongs to the row, including a separator and another "T{". at()
        // throws if the block is never closed.
        row += block + lines.at(k).substr(2);
      }
      table.push_back(SplitCells(RoffText(row), separator));
    }
  }
  return tables;
}

// Splits at white space only and knows no quoting, so an argument that contains a space cannot be
// written in an example.
std::vector<std::string> Words(const std::string& command) {
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Example commands "$ PROGRAM ARGS" inside the blocks that open with a line equal to begin
// and close with a line equal to end, each with the lines that follow it as its output. A
// command line ending in a backslash continues on the next line.
std::vector<sExample> Examples(const std::vector<std::string>& lines, const std::string& begin,
                               const std::string& end, const std::string& program) {
  std::vector<sExample> examples;
  bool inBlock = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!inBlock) {
      inBlock = lines[i] == begin;
      continue;
    }
    if (lines[i] == end) {
      inBlock = false;
    } else if (lines[i] == "$ echo $?" && !examples.empty() && i + 1 < lines.size()) {
      examples.back().status = std::stoi(lines[++i]);
    } else if (StartsWith(lines[i], "$ ")) {
      std::string command = lines[i].substr(2);
      while (!command.empty() && command.back() == '\\' && i + 1 < lines.size()) {
        command.pop_back();
        command += " " + lines[++i];
      }
      std::vector<std::string> words = Words(command);
      EXPECT_FALSE(words.empty());
      EXPECT_EQ(words.front(), program) << command;
      words.erase(words.begin());
      examples.push_back({words, ""});
    } else if (!examples.empty()) {
      examples.back().output += lines[i] + "\n";
    }
  }
  return examples;
}

std::vector<sExample> ReadmeExamples() {
  return Examples(Lines(ReadSourceFile("README.md")), "```console", "```",
                  "./build/release/tolvane");
}

std::vector<sExample> ManPageExamples() {
  std::vector<std::string> lines;
  bool inExamples = false;
  for (const std::string& line : Lines(ReadSourceFile("man/tolvane.1"))) {
    // The heading is compared in its raw form, and each ".SH" line sets the flag anew, so the
    // section ends at the next heading and ".EX" blocks of other sections are left out.
    if (StartsWith(line, ".SH ")) inExamples = line == ".SH EXAMPLES";
    if (inExamples) lines.push_back(RoffText(line));
  }
  return Examples(lines, ".EX", ".EE", "tolvane");
}

std::string UsageText() {
  TempDir dir;
  const sProcessResult result = RunTolvane({"-h"}, dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  // Converting the output with LfText and back with PlatformText must reproduce it exactly.
  // Callers get the LfText form, which Lines can split and string searches with "\n" can match.
  EXPECT_EQ(PlatformText(LfText(result.out)), result.out);
  return LfText(result.out);
}

// The examples folder copied into dir, so that example commands may write files.
void CopyExamples(const TempDir& dir) {
  // Without the recursive option, subfolders would not be copied. A failed copy throws and so
  // fails the calling test.
  fs::copy(PathFromText(SOURCE_DIR + "/examples"), PathFromText(dir.File("examples")),
           fs::copy_options::recursive);
}

// Takes a complete path and, unlike ReadSourceFile, reports no failure: a missing file reads as
// empty text, on which the JSON parser then throws.
std::string ReadFileIn(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ContainsName(const std::string& text, const std::string& name) {
  // The characters on both sides must not be letters, digits or hyphens, so "-s" is not found
  // inside "-as" or "--s19". Line breaks, backticks and commas all count as borders.
  const std::regex word("(^|[^-A-Za-z0-9])" + std::regex_replace(name, std::regex("-"), "\\-") +
                        "([^-A-Za-z0-9]|$)");
  return std::regex_search(text, word);
}

// The tables of both documents, and those of the manual page alone.
const char* const SHARED_TABLES[] = {"options", "extension-options"};
const char* const MAN_PAGE_TABLES[] = {"low-space", "blocks-with-mid", "blocks-without-mid"};

TEST(Docs, ReadmeAndManPageHaveTheSameTables) {
  const std::map<std::string, Table> readme = MarkdownTables(ReadSourceFile("README.md"));
  const std::map<std::string, Table> manPage = RoffTables(ReadSourceFile("man/tolvane.1"));
  for (const char* name : SHARED_TABLES) {
    ASSERT_EQ(readme.count(name), 1u) << "README.md lacks the table " << name;
  }
  for (const char* name : MAN_PAGE_TABLES) {
    EXPECT_EQ(readme.count(name), 0u) << "README.md shows the table " << name;
    ASSERT_EQ(manPage.count(name), 1u) << "man/tolvane.1 lacks the table " << name;
  }
  for (const auto& [name, table] : readme) {
    ASSERT_EQ(manPage.count(name), 1u) << "man/tolvane.1 lacks the table " << name;
    EXPECT_GE(table.size(), 2u) << name;
    EXPECT_EQ(table, manPage.at(name)) << "table " << name << " differs";
  }
  EXPECT_EQ(readme.size() + std::size(MAN_PAGE_TABLES), manPage.size());
}

struct sLayout {
  int status = 0;
  std::uint64_t arraySize = 0;
  std::vector<nlohmann::json> low, mid, high;  // the blocks of each space, in address order
};

// The blocks that the tool lays out for a C Flash of the MCR value at the base address, as the
// JSON record gives them; status 1 when the layout is refused.
sLayout LayoutOf(unsigned mcr, const char* base) {
  TempDir dir;
  dir.Write("empty.s19", "S00600004844521B\n");
  char mcrText[16];
  std::snprintf(mcrText, sizeof mcrText, "0x%x", mcr);
  const sProcessResult result =
      RunTolvane({"-t", "cf", "-m", mcrText, "-ba", base, "-lo", "0", "-ea", "hs", "-as", "1", "-s",
                  "empty.s19", "--json-file", "r.json"},
                 dir.path());
  sLayout layout;
  layout.status = result.exitStatus;
  if (result.exitStatus != 0) {
    EXPECT_NE(result.out.find("Invalid input of MCR value: the block layout does not fit the "
                              "array size."),
              std::string::npos)
        << mcrText << " at " << base << ": " << result.out;
    return layout;
  }
  const nlohmann::json record = nlohmann::json::parse(ReadFileIn(dir.File("r.json")));
  layout.arraySize = record.at("array_size").get<std::uint64_t>();
  for (const nlohmann::json& block : record.at("blocks")) {
    const std::string space = block.at("space").get<std::string>();
    (space == "low" ? layout.low : space == "mid" ? layout.mid : layout.high).push_back(block);
  }
  return layout;
}

// "1, 2, 7" or "Fields 0, 3, 4, 5" as the numbers it names.
std::vector<unsigned> NumbersIn(const std::string& text) {
  std::vector<unsigned> numbers;
  const std::regex number("[0-9]+");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
       it != std::sregex_iterator(); ++it) {
    numbers.push_back(static_cast<unsigned>(std::stoul(it->str())));
  }
  return numbers;
}

std::string HexText(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string ArraySizeText(std::uint64_t bytes) {
  if (bytes < 1024 * 1024) return std::to_string(bytes / 1024) + " KB";
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MB";
  return std::to_string(bytes / (1024 * 1024)) + "." +
         std::to_string(bytes % (1024 * 1024) * 10 / (1024 * 1024)) + " MB";
}

// The low blocks of every low-space field, and where the mid space starts, in a 2 MB array.
TEST(Docs, ManPageLowSpaceTableIsWhatTheToolLaysOut) {
  const Table table = RoffTables(ReadSourceFile("man/tolvane.1")).at("low-space");
  ASSERT_EQ(table.size(), 6u);
  for (std::size_t row = 1; row < table.size(); ++row) {
    for (unsigned field : NumbersIn(table[row].at(0))) {
      SCOPED_TRACE("field " + std::to_string(field));
      const sLayout layout = LayoutOf(0x500 | field << 4, "0");
      ASSERT_EQ(layout.status, 0);
      EXPECT_EQ(std::to_string(layout.low.size()), table[row].at(1));
      std::string blocks;
      for (const nlohmann::json& block : layout.low) {
        const std::uint64_t start = block.at("start").get<std::uint64_t>();
        const std::uint64_t end = block.at("end").get<std::uint64_t>();
        blocks += (blocks.empty() ? "" : ", ") + HexText(start) + " (" +
                  std::to_string((end - start) / 1024) + ")";
      }
      EXPECT_EQ(blocks.empty() ? "none" : blocks, table[row].at(2));
      ASSERT_FALSE(layout.mid.empty());
      EXPECT_EQ(HexText(layout.mid.front().at("start").get<std::uint64_t>()), table[row].at(3));
    }
  }
}

// Every cell of the tables of mid and high blocks, for every field that its column names:
// with a mid space at base 0, and without one both by the mid bit and by the base 0x80000.
TEST(Docs, ManPageBlockCountTablesAreWhatTheToolLaysOut) {
  const std::map<std::string, Table> tables = RoffTables(ReadSourceFile("man/tolvane.1"));
  struct sCase {
    const char* table;
    unsigned midBit;
    const char* base;
  };
  const sCase cases[] = {{"blocks-with-mid", 0, "0"},
                         {"blocks-without-mid", 1, "0"},
                         {"blocks-without-mid", 0, "80000"}};
  for (const sCase& c : cases) {
    const Table& table = tables.at(c.table);
    ASSERT_EQ(table.size(), 8u) << c.table;
    for (std::size_t row = 1; row < table.size(); ++row) {
      const unsigned size = NumbersIn(table[row].at(0)).at(0);
      for (std::size_t column = 2; column < table[row].size(); ++column) {
        for (unsigned field : NumbersIn(table[0].at(column))) {
          const unsigned mcr = size << 8 | field << 4 | c.midBit;
          SCOPED_TRACE(std::string(c.table) + ": MCR " + HexText(mcr) + " at " + c.base);
          const sLayout layout = LayoutOf(mcr, c.base);
          const std::string& cell = table[row].at(column);
          if (cell == "refused") {
            EXPECT_EQ(layout.status, 1);
            continue;
          }
          ASSERT_EQ(layout.status, 0);
          EXPECT_EQ(ArraySizeText(layout.arraySize), table[row].at(1));
          const std::string counts =
              c.midBit == 0 && std::string(c.base) == "0"
                  ? std::to_string(layout.mid.size()) + " + " + std::to_string(layout.high.size())
                  : std::to_string(layout.high.size());
          EXPECT_EQ(counts, cell);
          if (std::string(c.table) == "blocks-without-mid") {
            EXPECT_TRUE(layout.mid.empty());
          }
        }
      }
    }
  }
}

// Both inputs describe the same table, one with backticks, a delimiter row and a line after the
// table, the other with an options line, two format lines, a rule, an escaped minus and a text
// block.
TEST(Docs, TableParsersSeeCellsRowsAndTextBlocks) {
  const std::string markdown =
      "<!-- table: t -->\n| A | B |\n|---|---|\n| `-x` | one, two |\n| y | z |\nafter\n";
  const std::string roff =
      ".\\\" table: t\n.TS\ntab(@);\nlB lB\nl lx.\nA@B\n_\n\\-x@T{\none,\ntwo\nT}\ny@z\n.TE\n";
  const Table expected = {{"A", "B"}, {"-x", "one, two"}, {"y", "z"}};
  EXPECT_EQ(MarkdownTables(markdown).at("t"), expected);
  EXPECT_EQ(RoffTables(roff).at("t"), expected);
}

TEST(Docs, EveryOptionOfTheUsageTextAppearsInBoth) {
  const std::string readme = ReadSourceFile("README.md");
  const std::string manPage = RoffText(ReadSourceFile("man/tolvane.1"));
  // Matches lines such as "  -h, --help ": two spaces, the short name, a comma, the long name and
  // a space. The pairs go into names in turn, short names at even and long names at odd positions.
  const std::regex optionLine(R"(^  (-[a-z]+), +(--[a-z-]+) )");
  std::vector<std::string> names;
  for (const std::string& line : Lines(UsageText())) {
    std::smatch match;
    if (std::regex_search(line, match, optionLine)) {
      names.push_back(match[1]);
      names.push_back(match[2]);
    }
  }
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    EXPECT_TRUE(ContainsName(readme, name)) << "README.md does not name " << name;
    EXPECT_TRUE(ContainsName(manPage, name)) << "man/tolvane.1 does not name " << name;
  }
  // The option table has one row for every option of the usage text, under its short name.
  const Table table = MarkdownTables(readme).at("options");
  // One row for the header and one for each pair: six names need four rows. Below, the short name
  // at index 4 is therefore expected in row 3.
  ASSERT_EQ(table.size(), 1 + names.size() / 2);
  for (std::size_t i = 0; i < names.size(); i += 2) {
    EXPECT_EQ(table[1 + i / 2].at(0), names[i]);
  }
}

// The layers that tests/layers_test.cpp holds the sources to, lowest first.
std::vector<std::string> EnforcedLayers() {
  const std::string source = ReadSourceFile("tests/layers_test.cpp");
  const std::size_t begin = source.find("LAYERS = {");
  EXPECT_NE(begin, std::string::npos);
  const std::string list = source.substr(begin, source.find("};", begin) - begin);
  std::vector<std::string> layers;
  const std::regex name(R"re("([a-z/]+)")re");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), name); it != std::sregex_iterator();
       ++it) {
    layers.push_back("src/" + (*it)[1].str());
  }
  return layers;
}

// The architecture section of README.md names the layers in the order that the layer test
// enforces, and every module or header it names in a layer's row is a file of that folder.
TEST(Docs, ReadmeArchitectureIsTheTreeOfSources) {
  const std::vector<std::string> lines = Lines(ReadSourceFile("README.md"));
  const auto section = std::find(lines.begin(), lines.end(), "## Architecture");
  ASSERT_NE(section, lines.end());
  const std::regex row(R"(^\| `(src/[a-z/]+)` \| (.*) \|$)");
  const std::regex name("`([a-z_]+(\\.h)?)`");
  std::vector<std::string> layers;
  for (auto line = section + 1; line != lines.end() && !StartsWith(*line, "## "); ++line) {
    std::smatch match;
    if (!std::regex_match(*line, match, row)) continue;
    const std::string folder = match[1];
    layers.push_back(folder);
    const std::string cell = match[2];
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), name);
         it != std::sregex_iterator(); ++it) {
      const std::string file = SOURCE_DIR + "/" + folder + "/" + (*it)[1].str();
      EXPECT_TRUE(fs::exists(PathFromText(file)) || fs::exists(PathFromText(file + ".cpp")) ||
                  fs::exists(PathFromText(file + ".h")))
          << folder << " holds no " << (*it)[1];
    }
  }
  EXPECT_EQ(layers, EnforcedLayers());
}

TEST(Docs, EveryDocumentedOptionNameIsAccepted) {
  const Table table = MarkdownTables(ReadSourceFile("README.md")).at("options");
  TempDir dir;
  for (std::size_t row = 1; row < table.size(); ++row) {
    for (std::size_t column = 0; column < 2; ++column) {
      const std::string& name = table[row].at(column);
      if (name == "-h" || name == "--help") continue;
      // The "x" merely stands where a value may be expected. The run may fail for other reasons,
      // so the exit status is not checked, only that the name itself is not rejected.
      const sProcessResult result = RunTolvane({name, "x"}, dir.path());
      EXPECT_EQ(result.out.find("Unexpected argument"), std::string::npos) << name;
    }
  }
}

// The long names of the options that the usage text leaves out, from the option table.
std::set<std::string> ExtensionNamesOfTheParser() {
  std::set<std::string> names;
  for (std::size_t k = 0; k < OPTION_COUNT; ++k) {
    if (OPTIONS[k].usage == nullptr) names.insert(OPTIONS[k].longName);
  }
  return names;
}

// The extensions are documented in a table of their own, a row for each name the parser
// knows; each is accepted, and the usage text names none of them.
TEST(Docs, ExtensionOptionsAreDocumentedAcceptedAndOutOfTheUsageText) {
  const std::set<std::string> names = ExtensionNamesOfTheParser();
  ASSERT_FALSE(names.empty());
  const Table table = MarkdownTables(ReadSourceFile("README.md")).at("extension-options");
  std::set<std::string> documented;
  for (std::size_t row = 1; row < table.size(); ++row) documented.insert(table[row].at(0));
  EXPECT_EQ(documented, names);
  EXPECT_EQ(table.size(), 1 + names.size());  // no name twice
  const std::string usage = UsageText();
  const std::string manPage = RoffText(ReadSourceFile("man/tolvane.1"));
  TempDir dir;
  for (const std::string& name : names) {
    EXPECT_TRUE(ContainsName(manPage, name)) << "man/tolvane.1 does not name " << name;
    EXPECT_FALSE(ContainsName(usage, name)) << "the usage text names " << name;
    const sProcessResult result = RunTolvane({name, "x"}, dir.path());
    EXPECT_EQ(result.out.find("Unexpected argument"), std::string::npos) << name;
  }
}

// The keys that the manual page describes: the ".TP" items of its BUILD INTEGRATION section.
std::set<std::string> ManPageJsonKeys() {
  std::set<std::string> keys;
  bool inSection = false;
  const std::vector<std::string> lines = Lines(ReadSourceFile("man/tolvane.1"));
  // The loop stops one line early because each step looks at the following line too.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (StartsWith(lines[i], ".SH ")) inSection = lines[i] == ".SH BUILD INTEGRATION";
    if (inSection && lines[i] == ".TP" && StartsWith(lines[i + 1], ".B ")) {
      // Cuts off ".B " and undoes the escapes, so the key can be compared with the names built by
      // CollectKeys.
      keys.insert(RoffText(lines[i + 1].substr(3)));
    }
  }
  return keys;
}

// Every key of a record, as "parent.key", array elements as "parent[]".
void CollectKeys(const nlohmann::json& value, const std::string& prefix,
                 std::set<std::string>* keys) {
  // For {"a": [{"b": 1}, {"b": 2}]} the set receives "a" and, once, "a[].b". Plain values end the
  // recursion, so an array of numbers adds nothing beyond its own key.
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      const std::string name = prefix.empty() ? key : prefix + "." + key;
      keys->insert(name);
      CollectKeys(member, name, keys);
    }
  } else if (value.is_array()) {
    for (const nlohmann::json& element : value) CollectKeys(element, prefix + "[]", keys);
  }
}

// The keys of the records of an S-record file and of an ELF file, which has a few more.
TEST(Docs, ManPageDescribesEveryKeyOfTheJsonRecord) {
  TempDir dir;
  CopyExamples(dir);
  fs::copy_file(PathFromText(SOURCE_DIR + "/tests/data/elf/ppc_vle.elf"),
                PathFromText(dir.File("examples/firmware.elf")));
  std::set<std::string> keys;
  for (const char* input : {"firmware.s19", "firmware.elf"}) {
    SCOPED_TRACE(input);
    const sProcessResult result =
        RunTolvane({"-t", "cf", "-m", "0x260", "-ba", "0x40000", "-lo", "0x1", "-ea", "hs", "-as",
                    "1", "-s", input, "--json-file", "r.json"},
                   dir.File("examples"));
    ASSERT_EQ(result.exitStatus, 0);
    CollectKeys(nlohmann::json::parse(ReadFileIn(dir.File("examples/r.json"))), "", &keys);
  }
  EXPECT_EQ(ManPageJsonKeys(), keys);
}

// A C file or header shown in the manual page is what --c-file or --h-file writes for the
// arguments of the line `.\" c-file of: ARGS` or `.\" h-file of: ARGS` before it.
TEST(Docs, ManPageCFileAndHeaderAreWhatTheToolWrites) {
  const std::vector<std::string> lines = Lines(ReadSourceFile("man/tolvane.1"));
  const std::regex marker(R"(^\.\\" ([ch])-file of: (.*)$)");
  std::set<std::string> shown;
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    std::smatch match;
    if (!std::regex_match(lines[i], match, marker)) continue;
    shown.insert(match[1]);
    std::size_t k = i + 1;
    if (StartsWith(lines[k], ".in ")) ++k;
    ASSERT_EQ(lines[k], ".EX");
    std::string text;
    for (++k; k < lines.size() && lines[k] != ".EE"; ++k) text += RoffText(lines[k]) + "\n";
    TempDir dir;
    CopyExamples(dir);
    std::vector<std::string> args = Words(match[2]);
    args.push_back("--" + match[1].str() + "-file");
    args.push_back("shown.c");
    const sProcessResult result = RunTolvane(args, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_EQ(dir.Read("shown.c"), PlatformText(text));
  }
  EXPECT_EQ(shown, (std::set<std::string>{"c", "h"}));
}

TEST(Docs, ReadmeExamplesPrintWhatTheyShow) {
  const std::vector<sExample> examples = ReadmeExamples();
  ASSERT_FALSE(examples.empty());
  for (const sExample& example : examples) {
    TempDir dir;
    CopyExamples(dir);
    const sProcessResult result = RunTolvane(example.args, dir.path());
    EXPECT_EQ(result.exitStatus, example.status);
    EXPECT_EQ(result.out, PlatformText(example.output));
    EXPECT_EQ(result.err, "");
  }
}

TEST(Docs, ManPageExamplesAreTheUsageExamplesAndPrintWhatTheyShow) {
  const std::vector<sExample> examples = ManPageExamples();
  // The usage text's own examples must be among them, with TOLVANE as the program name.
  const std::string usage = UsageText();
  const std::string heading = "Correct examples:\n";
  ASSERT_NE(usage.find(heading), std::string::npos);
  std::vector<std::vector<std::string>> usageExamples;
  for (const std::string& line : Lines(usage.substr(usage.find(heading) + heading.size()))) {
    std::vector<std::string> words = Words(line);
    ASSERT_EQ(words.at(0), "TOLVANE");
    words.erase(words.begin());
    usageExamples.push_back(words);
  }
  ASSERT_EQ(usageExamples.size(), 2u);
  for (const std::vector<std::string>& args : usageExamples) {
    bool shown = false;
    for (const sExample& example : examples) shown = shown || example.args == args;
    EXPECT_TRUE(shown) << "the man page does not show a usage example";
  }
  for (const sExample& example : examples) {
    TempDir dir;
    CopyExamples(dir);
    const sProcessResult result = RunTolvane(example.args, dir.File("examples"));
    EXPECT_EQ(result.exitStatus, example.status);
    EXPECT_EQ(result.out, PlatformText(example.output));
    EXPECT_EQ(result.err, "");
  }
}

TEST(Docs, ShippedExpectedReportsMatchTheTool) {
  struct sCase {
    std::vector<std::string> args;
    const char* expected;
  };
  const sCase cases[] = {
      {{"-t", "cf", "-m", "0x260", "-ba", "0x40000", "-lo", "0x1", "-ea", "hs", "-as", "1", "-s",
        "firmware.s19"},
       "firmware.expected"},
      {{"-t", "dfo", "-m", "0x660", "-ba", "0x800000", "-lo", "0xf", "-ea", "327", "-as", "1", "-s",
        "dflash.s19"},
       "dflash.expected"},
  };
  for (const sCase& c : cases) {
    // Runs in the source tree's own folder, not in a copy, so a case added here must not write
    // files.
    const sProcessResult result = RunTolvane(c.args, SOURCE_DIR + "/examples");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, PlatformText(ReadSourceFile(std::string("examples/") + c.expected)))
        << c.expected;
  }
}

// The committed C file that the examples check a build against with --expect.
TEST(Docs, ShippedCFileIsWhatTheToolWrites) {
  TempDir dir;
  CopyExamples(dir);
  const sProcessResult result =
      RunTolvane({"-t", "cf", "-m", "0x260", "-ba", "0x40000", "-lo", "0x1", "-ea", "hs", "-as",
                  "1", "-s", "firmware.s19", "--c-file", "written.c"},
                 dir.File("examples"));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(ReadFileIn(dir.File("examples/written.c")),
            PlatformText(ReadSourceFile("examples/firmware_misr.c")));
}

}  // namespace
