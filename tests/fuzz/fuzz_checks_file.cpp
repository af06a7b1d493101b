// ParseChecksText over any text, checked against a plain reading of the rules of a checks file:
// lines split at line feeds (a carriage return before one dropped), blank lines and those whose
// first other character is # skipped, words split at blanks and tabs, a name then pairs of an
// option of a check and its value, each option at most once on a line in either spelling; a
// byte-order mark at the start skipped (UTF-8) or refused (UTF-16, UTF-32). A
// text is refused exactly when one of its lines breaks a rule, at the first such line; an
// accepted text gives every check with the value of each option.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/checks_file.h"

namespace {

const char* const CHECK_OPTIONS[][2] = {
    {"-t", "--flash-type"},
    {"-m", "--mcr-value"},
    {"-as", "--address-sequence"},
    {"-ea", "--ecc-algorithm"},
    {"-i", "--interleaved"},
    {"-bi", "--bank-index"},
    {"-hi", "--high-block-select"},
    {"-mi", "--mid-block-select"},
    {"-lo", "--low-block-select"},
    {"-ba", "--base-address"},
    {"--insert-address", "--insert-address"},
    {"--insert-symbol", "--insert-symbol"},
};

constexpr int CHECK_OPTION_COUNT = sizeof CHECK_OPTIONS / sizeof CHECK_OPTIONS[0];

// The option's index in CHECK_OPTIONS, or -1.
int OptionIndex(const std::string& word) {
  for (int k = 0; k < CHECK_OPTION_COUNT; ++k) {
    if (word == CHECK_OPTIONS[k][0] || word == CHECK_OPTIONS[k][1]) return k;
  }
  return -1;
}

struct sReference {
  bool accepted;
  std::size_t line;  // of the fault, 0 for the file
  std::vector<std::string> names;
  std::vector<std::map<int, std::string>> values;
};

sReference Read(const std::string& file) {
  // A UTF-8 byte-order mark at the start is no part of the first line; a UTF-16 or UTF-32 one
  // refuses the file at its first line.
  const bool utf8 = file.compare(0, 3, "\xEF\xBB\xBF") == 0;
  if (file.compare(0, 2, "\xFF\xFE") == 0 || file.compare(0, 2, "\xFE\xFF") == 0 ||
      file.compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0) {
    return sReference{false, 1, {}, {}};
  }
  const std::string text = utf8 ? file.substr(3) : file;
  sReference ref{true, 0, {}, {}};
  std::set<std::string> seen;
  std::size_t number = 0;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    begin = next;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<std::string> words;
    for (std::size_t i = first; i < line.size();) {
      const std::size_t stop = line.find_first_of(" \t", i);
      const std::size_t wordEnd = stop == std::string::npos ? line.size() : stop;
      words.push_back(line.substr(i, wordEnd - i));
      i = line.find_first_not_of(" \t", wordEnd);
      if (i == std::string::npos) break;
    }
    bool bad = line.find('\0') != std::string::npos || !IsArrayName(words[0].c_str()) ||
               seen.count(words[0]) != 0 || words.size() == 1;
    std::map<int, std::string> values;
    for (std::size_t w = 1; !bad && w < words.size(); w += 2) {
      const int option = OptionIndex(words[w]);
      if (option < 0 || w + 1 == words.size() || values.count(option) != 0) {
        bad = true;
      } else {
        values[option] = words[w + 1];
      }
    }
    if (bad) return sReference{false, number, {}, {}};
    seen.insert(words[0]);
    ref.names.push_back(words[0]);
    ref.values.push_back(values);
  }
  if (ref.names.empty()) return sReference{false, 0, {}, {}};
  return ref;
}

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s for a text of %zu bytes\n", what, text.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  sChecksFile file;
  std::size_t line = 12345;
  std::string message;
  const bool accepted = ParseChecksText(text, &file, &line, &message);
  const sReference ref = Read(text);
  if (accepted != ref.accepted) Fail("accepted differs", text);
  if (!accepted) {
    if (line != ref.line) Fail("the line of the fault differs", text);
    if (message.empty()) Fail("a refusal without a message", text);
    return 0;
  }
  if (file.checks.size() != ref.names.size()) Fail("the count of checks differs", text);
  for (std::size_t k = 0; k < ref.names.size(); ++k) {
    const sCheckLine& check = file.checks[k];
    if (ref.names[k] != check.name) Fail("a name differs", text);
    const char* const OptionTexts::*fields[] = {
        &OptionTexts::flashTypeText,     &OptionTexts::mcrText,
        &OptionTexts::sequenceText,      &OptionTexts::eccText,
        &OptionTexts::interleavedText,   &OptionTexts::bankIndexText,
        &OptionTexts::highSelectText,    &OptionTexts::midSelectText,
        &OptionTexts::lowSelectText,     &OptionTexts::baseAddressText,
        &OptionTexts::insertAddressText, &OptionTexts::insertSymbolText};
    static_assert(sizeof fields / sizeof fields[0] == CHECK_OPTION_COUNT, "one field an option");
    for (int option = 0; option < CHECK_OPTION_COUNT; ++option) {
      const char* got = check.texts.*fields[option];
      const auto want = ref.values[k].find(option);
      if ((got == nullptr) != (want == ref.values[k].end())) Fail("an option differs", text);
      if (got != nullptr && want->second != got) Fail("a value differs", text);
    }
  }
  return 0;
}
