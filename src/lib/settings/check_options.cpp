#include "lib/settings/check_options.h"

#include <cstring>

#include "lib/input/formatted.h"
#include "lib/settings/check_settings.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

Status ReadCheckWords(const std::vector<const char*>& words, OptionTexts* texts) {
  for (std::size_t w = 0; w < words.size(); w += 2) {
    const char* name = words[w];
    const OptionSpec* option = FindOption(name);
    if (option == nullptr || option->scope == OptionScope::VERIFY) {
      return HintError(Formatted("Unexpected argument: %s.", name));
    }
    if (option->scope != OptionScope::CHECK) {
      return HintError(
          Formatted("Option %s is for the whole run, on the command line, not for a check.", name));
    }
    if (w + 1 == words.size()) {
      return HintError(Formatted("Missing value of option %s.", name));
    }
    // On a line of its own a second value is a typo, not a later wish.
    for (std::size_t earlier = 0; earlier < w; earlier += 2) {
      if (FindOption(words[earlier]) == option) {
        return HintError(
            Formatted("Duplicate option: %s, given before as %s.", name, words[earlier]));
      }
    }
    texts->*(option->text) = words[w + 1];
  }
  return {};
}

Result<CheckOptions> ParseCheckOptions(const char* text) {
  if (text == nullptr) text = "";
  std::vector<std::string> words;
  for (const char* c = text; *c != '\0';) {
    if (IsBlank(*c)) {
      ++c;
      continue;
    }
    const char* start = c;
    while (*c != '\0' && !IsBlank(*c)) ++c;
    words.emplace_back(start, c);
  }
  std::vector<const char*> pointers;
  pointers.reserve(words.size());
  for (const std::string& word : words) pointers.push_back(word.c_str());
  OptionTexts texts{};
  TOLVANE_TRY(ReadCheckWords(pointers, &texts));
  CheckOptions options{};
  TOLVANE_TRY(ValidateCheckTexts(texts, STRICT_HEX, &options.settings));
  if (texts.insertAddressText != nullptr) options.insertAddress = texts.insertAddressText;
  if (texts.insertSymbolText != nullptr) options.insertSymbol = texts.insertSymbolText;
  return options;
}
