#include "lib/output/c_names.h"

#include <cstring>

namespace {

// Keywords of C89 to C23 and of C++ to C++23 (the alternative tokens of C++ among them), one
// blank between two.
constexpr const char KEYWORDS[] =
    "alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t "
    "char16_t char32_t class co_await co_return co_yield compl concept const consteval "
    "constexpr constinit const_cast continue decltype default delete do double dynamic_cast "
    "else enum explicit export extern false float for friend goto if inline int long mutable "
    "namespace new noexcept not not_eq nullptr operator or or_eq private protected public "
    "register reinterpret_cast requires restrict return short signed sizeof static "
    "static_assert static_cast struct switch template this thread_local throw true try typedef "
    "typeid typename typeof typeof_unqual union unsigned using virtual void volatile wchar_t "
    "while xor xor_eq _Alignas _Alignof _Atomic _BitInt _Bool _Complex _Decimal128 _Decimal32 "
    "_Decimal64 _Generic _Imaginary _Noreturn _Static_assert _Thread_local";

// Names that an array cannot have although they are no keywords, one blank between two. '#'
// stands for one or more decimal digits (the widths of <stdint.h>'s families), a final '*'
// for any rest.
constexpr const char RESERVED_NAMES[] =
    // The function that a program starts with.
    "main "
    // <stdint.h>, C99 to C23 and Annex K.
    "int#_t uint#_t int_least#_t uint_least#_t int_fast#_t uint_fast#_t intptr_t uintptr_t "
    "intmax_t uintmax_t INT#_MIN INT#_MAX UINT#_MAX INT#_WIDTH UINT#_WIDTH INT#_C UINT#_C "
    "INT_LEAST#_MIN INT_LEAST#_MAX UINT_LEAST#_MAX INT_LEAST#_WIDTH UINT_LEAST#_WIDTH "
    "INT_FAST#_MIN INT_FAST#_MAX UINT_FAST#_MAX INT_FAST#_WIDTH UINT_FAST#_WIDTH INTPTR_MIN "
    "INTPTR_MAX UINTPTR_MAX INTPTR_WIDTH UINTPTR_WIDTH INTMAX_MIN INTMAX_MAX UINTMAX_MAX "
    "INTMAX_WIDTH UINTMAX_WIDTH INTMAX_C UINTMAX_C PTRDIFF_MIN PTRDIFF_MAX PTRDIFF_WIDTH "
    "SIG_ATOMIC_MIN SIG_ATOMIC_MAX SIG_ATOMIC_WIDTH SIZE_MAX SIZE_WIDTH WCHAR_MIN WCHAR_MAX "
    "WCHAR_WIDTH WINT_MIN WINT_MAX WINT_WIDTH RSIZE_MAX "
    // <stddef.h>, C89 to C23 and Annex K.
    "ptrdiff_t size_t max_align_t nullptr_t rsize_t NULL offsetof unreachable "
    // The prefix of every macro that the C file declares.
    "TOLVANE_*";

bool IsIdentifierStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether text is one of the names that the pattern from pattern to end stands for.
bool Matches(const char* pattern, const char* end, const char* text) {
  for (; pattern != end; ++pattern) {
    if (*pattern == '*') return true;
    if (*pattern == '#') {
      if (!IsDigit(*text)) return false;
      while (IsDigit(*text)) ++text;
    } else if (*pattern != *text++) {
      return false;
    }
  }
  return *text == '\0';
}

// Whether text is one of the names of list, patterns separated by single blanks.
bool IsListed(const char* list, const char* text) {
  for (const char* word = list;;) {
    const char* end = std::strchr(word, ' ');
    if (end == nullptr) end = word + std::strlen(word);
    if (Matches(word, end, text)) return true;
    if (*end == '\0') return false;
    word = end + 1;
  }
}

}  // namespace

eArrayName ClassifyArrayName(const char* text) {
  if (text == nullptr || !IsIdentifierStart(text[0])) return ARRAY_NAME_NOT_IDENTIFIER;
  std::size_t length = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if ((!IsIdentifierStart(*c) && !IsDigit(*c)) || ++length > MAX_ARRAY_NAME_LENGTH) {
      return ARRAY_NAME_NOT_IDENTIFIER;
    }
  }
  if (IsListed(KEYWORDS, text)) return ARRAY_NAME_KEYWORD;
  // C reserves an underscore and a capital at the start; C++ a double underscore anywhere.
  if ((text[0] == '_' && text[1] >= 'A' && text[1] <= 'Z') || std::strstr(text, "__") != nullptr) {
    return ARRAY_NAME_RESERVED;
  }
  if (std::strcmp(text, WIDE_RECORD.name) == 0 || std::strcmp(text, NARROW_RECORD.name) == 0 ||
      IsListed(RESERVED_NAMES, text)) {
    return ARRAY_NAME_RESERVED;
  }
  return ARRAY_NAME_OK;
}

bool IsArrayName(const char* text) {
  return ClassifyArrayName(text) == ARRAY_NAME_OK;
}
