#include "lib/input/text_mark.h"

#include <cstring>

#include "lib/input/formatted.h"

namespace {

bool StartsWith(const char* start, std::size_t size, const char* mark, std::size_t length) {
  return size >= length && std::memcmp(start, mark, length) == 0;
}

}  // namespace

TextMark TextMarkAt(const char* start, std::size_t size) {
  // FF FE 00 00 before FF FE: a UTF-16 text does not begin with the character U+0000.
  if (StartsWith(start, size, "\xFF\xFE\0\0", 4) || StartsWith(start, size, "\0\0\xFE\xFF", 4)) {
    return MARK_UTF32;
  }
  if (StartsWith(start, size, "\xFF\xFE", 2) || StartsWith(start, size, "\xFE\xFF", 2)) {
    return MARK_UTF16;
  }
  if (StartsWith(start, size, UTF8_MARK, UTF8_MARK_SIZE)) return MARK_UTF8;
  return MARK_NONE;
}

const char* RefusedEncoding(TextMark mark) {
  switch (mark) {
    case MARK_UTF16:
      return "UTF-16";
    case MARK_UTF32:
      return "UTF-32";
    default:
      return nullptr;
  }
}

Result<std::size_t> SkipInputMark(const char* start, std::size_t size, const char* kind,
                                  const char* path) {
  const TextMark mark = TextMarkAt(start, size);
  if (const char* encoding = RefusedEncoding(mark)) {
    return LineError(
        Formatted("The %s is %s encoded; save it as UTF-8 or ASCII: %s.\n", kind, encoding, path));
  }
  return mark == MARK_UTF8 ? UTF8_MARK_SIZE : std::size_t{0};
}
