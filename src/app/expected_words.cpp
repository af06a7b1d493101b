/*
 * Turns the text of expected signature words into lists of 32-bit words, with a name where the
 * format gives one. Four formats are read: a comma-separated list, lines of hexadecimal words, a
 * JSON record and a C file with array definitions. KindOfWordsFile tells the last three apart by a
 * few characters only, and the parser of the format still has to accept the text. The JSON
 * functions pass one cursor down a recursive descent, while the C parser first splits the text
 * into tokens and then matches fixed patterns around each bracket. A false result ends the whole
 * parse, so the helpers do not restore their cursor or depth.
 */
#include "app/expected_words.h"

#include <cstring>

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Needs a character that IsHexDigit accepts. The digits sort before the letters in ASCII, and
// setting bit 0x20 folds upper case to lower: 'F' is 0x46, becomes 0x66 and gives 15.
unsigned HexValue(char c) {
  if (c <= '9') return static_cast<unsigned>(c - '0');
  return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

// A line feed is missing because ParseWordsText cuts the text at it first; the carriage return is
// here so that CR LF lines leave nothing behind on their last word.
bool IsWordSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == ',';
}

// --- JSON: a reader of the whole grammar that keeps only the words and the names.

// Nesting deeper than any record of the tool is refused before it can exhaust the stack.
constexpr int MAX_JSON_DEPTH = 32;

// The cursor of one parse: at moves forward to end, which is one past the last byte, so at must be
// compared with end before it is read. The depth counts the open containers on the way down.
struct sJsonText {
  const char* at;
  const char* end;
  int depth;
};

void SkipJsonBlanks(sJsonText* json) {
  while (json->at < json->end &&
         (*json->at == ' ' || *json->at == '\t' || *json->at == '\n' || *json->at == '\r')) {
    ++json->at;
  }
}

// On a mismatch only blanks have been passed, so the caller can try another character at the same
// place; the optional commas and the empty containers depend on this.
bool TakeJsonChar(sJsonText* json, char c) {
  SkipJsonBlanks(json);
  if (json->at == json->end || *json->at != c) return false;
  ++json->at;
  return true;
}

// Takes codes up to 0xFFFF, the most that four hexadecimal digits give, so three bytes are enough.
// For example 0xE9 gives 0xC3 (0xC0 with the upper bits, 3) and then 0xA9 (0x80 with the lower
// six, 0x29).
void AppendUtf8(std::string* out, unsigned code) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | code >> 6));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | code >> 12));
    out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// A string, its escapes undone into out (each \u code unit on its own: the names compared
// here are C identifiers).
bool ReadJsonString(sJsonText* json, std::string* out) {
  if (!TakeJsonChar(json, '"')) return false;
  out->clear();
  while (json->at < json->end) {
    const char c = *json->at++;
    if (c == '"') return true;
    // JSON wants control characters escaped. Without the cast, bytes from 0x80 up would be
    // negative where char is signed, and UTF-8 text would be refused here.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (json->at == json->end) return false;
    const char escape = *json->at++;
    const char* simple = std::strchr("\"\\/bfnrt", escape);
    // strchr also finds the terminator of its string, so a NUL byte after the backslash has to be
    // ruled out; it then ends in the refusal below.
    if (escape != '\0' && simple != nullptr) {
      static const char VALUES[] = "\"\\/\b\f\n\r\t";
      out->push_back(VALUES[simple - "\"\\/bfnrt"]);
    } else if (escape == 'u') {
      // All four digits must lie before the end, since the loop indexes them without a check of
      // its own.
      if (json->end - json->at < 4) return false;
      unsigned code = 0;
      for (int k = 0; k < 4; ++k) {
        if (!IsHexDigit(json->at[k])) return false;
        code = code << 4 | HexValue(json->at[k]);
      }
      json->at += 4;
      AppendUtf8(out, code);
    } else {
      return false;
    }
  }
  return false;
}

// A number; *word its value when it is an integer from 0 to 0xFFFFFFFF, else *isWord false.
bool ReadJsonNumber(sJsonText* json, bool* isWord, std::uint32_t* word) {
  SkipJsonBlanks(json);
  const char* p = json->at;
  const char* end = json->end;
  bool integer = true;
  // A negative number is valid JSON but no word, and that includes -0.
  if (p < end && *p == '-') {
    integer = false;
    ++p;
  }
  if (p == end || *p < '0' || *p > '9') return false;
  std::uint64_t value = 0;
  // A leading zero stands alone. In 012 the number ends after the 0, and the caller then refuses
  // the 1, where it expects a comma or a closing bracket.
  if (*p == '0') {
    ++p;
  } else {
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
      value = value * 10 + static_cast<unsigned>(*p - '0');
      // The value is put back to 0x100000000 after each further digit, so the 64-bit product
      // cannot overflow. 4294967295 is still a word, 4294967296 is not.
      if (value > 0xFFFFFFFFu) {
        integer = false;
        value = 0x100000000u;  // stays above every word however many digits follow
      }
    }
  }
  if (p < end && *p == '.') {
    integer = false;
    ++p;
    if (p == end || *p < '0' || *p > '9') return false;
    while (p < end && *p >= '0' && *p <= '9') ++p;
  }
  // A fraction or an exponent rules out a word even when the value is whole: 1.0 and 1e2 are read
  // to their end but are not words.
  if (p < end && (*p == 'e' || *p == 'E')) {
    integer = false;
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p == end || *p < '0' || *p > '9') return false;
    while (p < end && *p >= '0' && *p <= '9') ++p;
  }
  json->at = p;
  *isWord = integer;
  *word = static_cast<std::uint32_t>(value);
  return true;
}

// Declared ahead because values and containers call each other; MAX_JSON_DEPTH bounds that
// recursion.
bool SkipJsonValue(sJsonText* json);

// The members of an object or the elements of an array after its opening bracket, each
// skipped; keys are read as strings.
bool SkipJsonContainer(sJsonText* json, char close, bool object) {
  if (++json->depth > MAX_JSON_DEPTH) return false;
  if (TakeJsonChar(json, close)) {
    --json->depth;
    return true;
  }
  // A comma commits the loop to one more member, so a trailing comma is refused: the closing
  // bracket is not a value.
  do {
    std::string key;
    if (object && (!ReadJsonString(json, &key) || !TakeJsonChar(json, ':'))) return false;
    if (!SkipJsonValue(json)) return false;
  } while (TakeJsonChar(json, ','));
  --json->depth;
  return TakeJsonChar(json, close);
}

bool SkipJsonValue(sJsonText* json) {
  SkipJsonBlanks(json);
  if (json->at == json->end) return false;
  const char c = *json->at;
  if (c == '{' || c == '[') {
    ++json->at;
    return SkipJsonContainer(json, c == '{' ? '}' : ']', c == '{');
  }
  if (c == '"') {
    std::string text;
    return ReadJsonString(json, &text);
  }
  for (const char* literal : {"true", "false", "null"}) {
    const std::size_t length = std::strlen(literal);
    // The text need not reach as far as the literal, so its length is compared before the bytes.
    if (static_cast<std::size_t>(json->end - json->at) >= length &&
        std::memcmp(json->at, literal, length) == 0) {
      json->at += length;
      return true;
    }
  }
  bool isWord;
  std::uint32_t word;
  return ReadJsonNumber(json, &isWord, &word);
}

// An array of words: integers from 0 to 0xFFFFFFFF.
bool ReadJsonWords(sJsonText* json, std::vector<std::uint32_t>* words) {
  if (!TakeJsonChar(json, '[')) return false;
  words->clear();
  if (TakeJsonChar(json, ']')) return true;
  do {
    bool isWord;
    std::uint32_t word;
    if (!ReadJsonNumber(json, &isWord, &word) || !isWord) return false;
    words->push_back(word);
  } while (TakeJsonChar(json, ','));
  return TakeJsonChar(json, ']');
}

// The keys of an object that the record's words are read from; every other key is skipped.
struct sJsonCheck {
  bool hasName = false;
  std::string name;
  bool hasMisr = false;
  std::vector<std::uint32_t> misr;
  bool hasTool = false;
  std::string tool;
  bool hasChecks = false;
  std::vector<sNamedWords> checks;
};

bool ReadJsonObject(sJsonText* json, sJsonCheck* object, bool top);

// Appends to the list, which the caller has emptied. An entry needs both a name and words, though
// the words may be an empty array; repeated names are kept as they come.
bool ReadJsonChecks(sJsonText* json, std::vector<sNamedWords>* checks) {
  if (!TakeJsonChar(json, '[')) return false;
  if (TakeJsonChar(json, ']')) return true;
  do {
    sJsonCheck check;
    if (!ReadJsonObject(json, &check, false) || !check.hasName || !check.hasMisr) return false;
    checks->push_back(sNamedWords{check.name, check.misr});
  } while (TakeJsonChar(json, ','));
  return TakeJsonChar(json, ']');
}

// With top set, the keys tool and checks count and name is skipped; in an entry it is the other
// way round. An entry's own checks key is therefore only skipped, and the objects kept are at most
// two levels deep. When a key is repeated, its last value stands.
bool ReadJsonObject(sJsonText* json, sJsonCheck* object, bool top) {
  if (!TakeJsonChar(json, '{')) return false;
  // The same counter as in SkipJsonContainer, so kept and skipped containers share one limit: a
  // depth of 32 passes and 33 is refused. The arrays of words and of checks are not counted.
  if (++json->depth > MAX_JSON_DEPTH) return false;
  if (TakeJsonChar(json, '}')) {
    --json->depth;
    return true;
  }
  do {
    std::string key;
    if (!ReadJsonString(json, &key) || !TakeJsonChar(json, ':')) return false;
    bool read;
    if (key == "misr") {
      object->hasMisr = true;
      read = ReadJsonWords(json, &object->misr);
    } else if (key == "name" && !top) {
      object->hasName = true;
      read = ReadJsonString(json, &object->name);
    } else if (key == "tool" && top) {
      object->hasTool = true;
      read = ReadJsonString(json, &object->tool);
    } else if (key == "checks" && top) {
      object->hasChecks = true;
      object->checks.clear();
      read = ReadJsonChecks(json, &object->checks);
    } else {
      read = SkipJsonValue(json);
    }
    if (!read) return false;
  } while (TakeJsonChar(json, ','));
  --json->depth;
  return TakeJsonChar(json, '}');
}

// --- C: tokens outside comments, strings and preprocessor lines.

enum CTokenKind : std::uint8_t { C_NAME, C_NUMBER, C_PUNCT };

// Number tokens keep their whole spelling, prefix and suffix included, for ParseCFileWords to
// judge.
struct sCToken {
  CTokenKind kind;
  std::string text;
};

bool IsCNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// False for an unterminated comment or string.
bool SplitCTokens(const std::string& text, std::vector<sCToken>* tokens) {
  std::size_t i = 0;
  bool lineStart = true;
  const std::size_t size = text.size();
  while (i < size) {
    const char c = text[i];
    if (c == '\n') {
      lineStart = true;
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
    } else if (c == '#' && lineStart) {
      // A preprocessor line, with its continuations (a backslash before LF or CR LF).
      while (i < size && text[i] != '\n') {
        const bool crLf = text[i] == '\\' && text.compare(i + 1, 2, "\r\n") == 0;
        i += crLf ? 3 : (text[i] == '\\' && i + 1 < size) ? 2 : 1;
      }
    } else if (text.compare(i, 2, "/*") == 0) {
      const std::size_t close = text.find("*/", i + 2);
      if (close == std::string::npos) return false;
      i = close + 2;
    } else if (text.compare(i, 2, "//") == 0) {
      while (i < size && text[i] != '\n') ++i;
    } else if (c == '"' || c == '\'') {
      for (++i; i < size && text[i] != c; ++i) {
        // Steps over the escaped character so that an escaped quote does not close the string. A
        // line feed there is still refused.
        if (text[i] == '\\') ++i;
        if (i < size && text[i] == '\n') return false;
      }
      // A backslash as the last byte carries i to one past size, hence the comparison with >=.
      if (i >= size) return false;
      ++i;
      lineStart = false;
    } else {
      lineStart = false;
      const std::size_t start = i;
      if (IsCNameChar(c)) {
        while (i < size && IsCNameChar(text[i])) ++i;
        // The first character decides the kind: 0x1F is one number token, and x1F would be a name.
        const bool number = c >= '0' && c <= '9';
        tokens->push_back(sCToken{number ? C_NUMBER : C_NAME, text.substr(start, i - start)});
      } else {
        ++i;
        tokens->push_back(sCToken{C_PUNCT, std::string(1, c)});
      }
    }
  }
  return true;
}

// False past the last token, so the patterns below can look ahead without checking the length.
bool IsPunct(const std::vector<sCToken>& tokens, std::size_t k, char c) {
  return k < tokens.size() && tokens[k].kind == C_PUNCT && tokens[k].text[0] == c;
}

}  // namespace

WordsFileKind KindOfWordsFile(const std::string& text) {
  // JSON has to be tried first, because a record also holds the '[' that marks a C file below.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && text[first] == '{') return WORDS_JSON;
  // A comment of a text of words may hold anything: "# read from /dev/ttyUSB0".
  bool comment = false;
  for (const char c : text) {
    if (c == '\n') comment = false;
    if (c == '#') comment = true;
    if (!comment && (c == '/' || c == '[')) return WORDS_C_FILE;
  }
  return WORDS_TEXT;
}

bool ParseHexWord(const std::string& text, std::uint32_t* word) {
  std::size_t start = 0;
  // A bare "0x" keeps its x and is refused as a digit. "0x1F" skips two characters and gives 31.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) start = 2;
  const std::size_t digits = text.size() - start;
  // Eight digits fill 32 bits, so the shift below loses nothing. Leading zeros count too: nine
  // digits are refused whatever their value.
  if (digits < 1 || digits > 8) return false;
  std::uint32_t value = 0;
  for (std::size_t k = start; k < text.size(); ++k) {
    if (!IsHexDigit(text[k])) return false;
    value = value << 4 | HexValue(text[k]);
  }
  *word = value;
  return true;
}

// Blanks are not skipped, and an empty piece is no word, so empty text, a doubled comma and a
// trailing comma are all refused. The words read before the fault stay in the list.
bool ParseWordList(const std::string& text, std::vector<std::uint32_t>* words) {
  words->clear();
  std::size_t begin = 0;
  while (true) {
    const std::size_t comma = text.find(',', begin);
    const std::size_t end = comma == std::string::npos ? text.size() : comma;
    std::uint32_t word;
    if (!ParseHexWord(text.substr(begin, end - begin), &word)) return false;
    words->push_back(word);
    if (comma == std::string::npos) return true;
    begin = comma + 1;
  }
}

bool ParseWordsText(const std::string& text, bool named, std::vector<sNamedWords>* checks,
                    std::size_t* line, std::string* token) {
  checks->clear();
  // Without names, the words of all lines go into this single nameless entry. It also exists for
  // empty text, which is accepted with no words.
  if (!named) checks->emplace_back();
  std::size_t number = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    // Taken before a comment shortens end; otherwise the next round would begin inside the comment
    // and read it as words.
    const std::size_t next = end < text.size() ? end + 1 : end;
    ++number;
    const void* comment = std::memchr(text.data() + begin, '#', end - begin);
    if (comment != nullptr)
      end = static_cast<std::size_t>(static_cast<const char*>(comment) - text.data());
    bool first = true;
    for (std::size_t i = begin; i < end;) {
      while (i < end && IsWordSeparator(text[i])) ++i;
      if (i == end) break;
      const std::size_t start = i;
      while (i < end && !IsWordSeparator(text[i])) ++i;
      const std::string word = text.substr(start, i - start);
      // The first word of a line opens a new entry, so back() below has one to add to. "cflash_b0
      // 12 3F" gives the name and the words 0x12 and 0x3F; a name alone gives an entry without
      // words.
      if (named && first) {
        checks->push_back(sNamedWords{word, {}});
      } else {
        std::uint32_t value;
        if (!ParseHexWord(word, &value)) {
          *line = number;
          *token = word;
          return false;
        }
        checks->back().words.push_back(value);
      }
      first = false;
    }
    begin = next;
  }
  return true;
}

bool ParseJsonRecordWords(const std::string& text, std::vector<sNamedWords>* checks,
                          bool* checksRecord) {
  sJsonText json{text.data(), text.data() + text.size(), 0};
  sJsonCheck record;
  if (!ReadJsonObject(&json, &record, true)) return false;
  SkipJsonBlanks(&json);
  // Text after the closing brace is refused. The caller's list is changed only once these tests
  // have passed.
  if (json.at != json.end || !record.hasTool || record.tool != "tolvane") return false;
  if (record.hasMisr == record.hasChecks) return false;  // one or the other
  checks->clear();
  *checksRecord = record.hasChecks;
  if (record.hasChecks) {
    *checks = record.checks;
  } else {
    checks->push_back(sNamedWords{"", record.misr});
  }
  return true;
}

// Tokens that belong to no bracket are passed over, such as the type before a name. A '[' must fit
// one of the two patterns or the whole file is refused, and so is a file without a definition.
// After a refusal the list may hold the arrays read so far.
bool ParseCFileWords(const std::string& text, std::vector<sNamedWords>* checks) {
  std::vector<sCToken> tokens;
  if (!SplitCTokens(text, &tokens)) return false;
  checks->clear();
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (!IsPunct(tokens, k, '[')) continue;
    if (k == 0 || tokens[k - 1].kind != C_NAME) return false;
    // The extern declaration before the definition: NAME [ 1 ] ATTRIBUTES ;
    std::size_t at = k + 1;
    // Passes at most one name, so a single attribute macro may stand there or be absent.
    const auto attributes = [&] {
      if (at < tokens.size() && tokens[at].kind == C_NAME) ++at;
    };
    if (at < tokens.size() && tokens[at].kind == C_NUMBER && IsPunct(tokens, at + 1, ']')) {
      at += 2;
      attributes();
      if (!IsPunct(tokens, at, ';')) return false;
      k = at;
      continue;
    }
    // The definition: NAME [ ] ATTRIBUTES = { { WORD , ... } } ;
    sNamedWords array{tokens[k - 1].text, {}};
    if (!IsPunct(tokens, at++, ']')) return false;
    attributes();
    for (const char c : {'=', '{', '{'}) {
      if (!IsPunct(tokens, at++, c)) return false;
    }
    while (true) {
      std::uint32_t word;
      // The 0x prefix is required here because ParseHexWord would read a decimal 12 as 0x12. A
      // suffix as in 0x12u is refused by ParseHexWord.
      if (at >= tokens.size() || tokens[at].kind != C_NUMBER || tokens[at].text.size() < 3 ||
          (tokens[at].text[1] | 0x20) != 'x' || !ParseHexWord(tokens[at].text, &word)) {
        return false;
      }
      array.words.push_back(word);
      if (!IsPunct(tokens, ++at, ',')) break;
      ++at;
    }
    for (const char c : {'}', '}', ';'}) {
      if (!IsPunct(tokens, at++, c)) return false;
    }
    checks->push_back(array);
    // at is one past the semicolon, and the loop's own increment leads back to it.
    k = at - 1;
  }
  return !checks->empty();
}
