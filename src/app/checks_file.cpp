/*
 * Turns the text of a checks file into a list of named checks, one for each line that is neither
 * blank nor a # comment. ReadChecksFile loads the bytes up to a size limit and passes them to
 * ParseChecksText, which splits each line into words; ParseCheckLine takes the first as the name
 * and gives the rest to ReadCheckWords. Names point into file->words, so those words must live as
 * long as the checks. Parsing stops at the first bad line.
 */
#include "app/checks_file.h"

#include <cstdio>
#include <cstring>

#include "lib/input/formatted.h"
#include "lib/input/text_mark.h"
#include "lib/settings/check_options.h"
#include "platform/paths.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The words of one line, each kept in file->words; their pointers in order.
std::vector<const char*> SplitWords(const std::string& text, std::size_t begin, std::size_t end,
                                    sChecksFile* file) {
  std::vector<const char*> words;
  std::size_t i = begin;
  while (i < end) {
    while (i < end && IsBlank(text[i])) ++i;
    // Blanks at the end of a line bring i to end here; without the break an empty word would be
    // added.
    if (i == end) break;
    const std::size_t start = i;
    while (i < end && !IsBlank(text[i])) ++i;
    // A std::string would not do here: short text can sit inside the string object and move with
    // it, leaving the returned pointers dangling.
    std::vector<char> word(text.begin() + static_cast<std::ptrdiff_t>(start),
                           text.begin() + static_cast<std::ptrdiff_t>(i));
    word.push_back('\0');
    file->words.push_back(std::move(word));
    words.push_back(file->words.back().data());
  }
  return words;
}

// Reads one check from the words of its line; false with *message when the line is not well
// formed.
bool ParseCheckLine(const std::vector<const char*>& words, const sChecksFile& file,
                    sCheckLine* check, std::string* message) {
  // There is a first word because the caller passes only lines with a non-blank character.
  const char* name = words[0];
  if (!IsArrayName(name)) {
    *message = std::string("Invalid check name: ") + name + ".";
    return false;
  }
  for (const sCheckLine& earlier : file.checks) {
    if (std::strcmp(earlier.name, name) == 0) {
      *message = std::string("Duplicate check name: ") + name + ".";
      return false;
    }
  }
  check->name = name;
  check->texts = OptionTexts{};
  if (words.size() == 1) {
    *message = std::string("Missing options of check ") + name + ".";
    return false;
  }
  const Status read =
      ReadCheckWords(std::vector<const char*>(words.begin() + 1, words.end()), &check->texts);
  if (!read.ok()) {
    *message = read.error().text;
    return false;
  }
  return true;
}

}  // namespace

// On failure *line is the 1-based line, or 0 when the message concerns the whole text, and
// file->checks keeps the checks read before it.
bool ParseChecksText(const std::string& text, sChecksFile* file, std::size_t* line,
                     std::string* message) {
  file->words.clear();
  file->checks.clear();
  // Each word is kept in a vector of its own, whose characters stay where they are as words
  // are added.
  std::size_t number = 0;
  // A UTF-8 byte-order mark at the start is skipped; a file in UTF-16 or UTF-32 is refused
  // rather than read as words broken up by zero bytes.
  const TextMark mark = TextMarkAt(text.data(), text.size());
  if (const char* encoding = RefusedEncoding(mark)) {
    *line = 1;
    *message =
        std::string("The checks file is ") + encoding + " encoded; save it as UTF-8 or ASCII.";
    return false;
  }
  for (std::size_t begin = mark == MARK_UTF8 ? UTF8_MARK_SIZE : 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    // Taken before the CR is trimmed. For "ab\ncd", end is 2 and next 3, then both are 5 and the
    // loop ends.
    const std::size_t next = end < text.size() ? end + 1 : end;
    ++number;
    if (end > begin && text[end - 1] == '\r') --end;  // CR LF line ends
    std::size_t first = begin;
    while (first < end && IsBlank(text[first])) ++first;
    if (first < end && text[first] != '#') {
      // Words are handled as C strings, so a zero byte would silently cut one short.
      if (std::memchr(text.data() + first, '\0', end - first) != nullptr) {
        *line = number;
        *message = "A checks file is text: this line holds a zero byte.";
        return false;
      }
      const std::vector<const char*> words = SplitWords(text, first, end, file);
      sCheckLine check{};
      check.line = number;
      if (!ParseCheckLine(words, *file, &check, message)) {
        *line = number;
        return false;
      }
      // Added only after parsing, so the duplicate search never meets the check itself.
      file->checks.push_back(check);
    }
    begin = next;
  }
  if (file->checks.empty()) {
    *line = 0;
    *message = "No check in the checks file.";
    return false;
  }
  return true;
}

Status ReadChecksFile(const char* path, sChecksFile* file) {
  file->path = path;
  std::FILE* stream = OpenPathFile(path, "rb");
  if (stream == nullptr) {
    return LineError(Formatted("Cannot open the checks file for reading: %s.\n", path));
  }
  std::string text;
  char buffer[1 << 14];
  std::size_t got;
  bool tooLarge = false;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
    text.append(buffer, got);
    // Tested after each chunk, so an oversized file is not read to its end.
    if (text.size() > MAX_CHECKS_FILE_SIZE) {
      tooLarge = true;
      break;
    }
  }
  // The error flag must be read before fclose, which ends the stream's life.
  const bool failed = std::ferror(stream) != 0;
  std::fclose(stream);
  if (failed) return LineError(Formatted("Cannot read the checks file: %s.\n", path));
  if (tooLarge) {
    return LineError(Formatted("The checks file is larger than 1 MB: %s.\n", path));
  }
  std::size_t line = 0;
  std::string message;
  if (!ParseChecksText(text, file, &line, &message)) {
    const std::string prefix =
        std::string(path) + (line != 0 ? ":" + std::to_string(line) : std::string()) + ": ";
    return HintError(prefix + message);
  }
  return {};
}
