// Errors as values. No function of the library prints or ends the process: each returns what
// went wrong, with the exact text the command line prints for it, and the command line prints
// it and sets the exit status in one place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// What the command line prints for a failed run, and how.
struct Error {
  enum class Form : std::uint8_t {
    // "\n<prefix><text>\n" and then the hint line that points to the usage text.
    WITH_HINT,
    // "<prefix><text>" alone: text holds its own line end(s).
    LINE,
  };
  Form form = Form::WITH_HINT;
  std::string text;
};

// A message printed with the hint line (the usual form).
inline Error HintError(std::string text) {
  return Error{Error::Form::WITH_HINT, std::move(text)};
}

// A line printed as it is, without the blank line and the hint line before and after.
inline Error LineError(std::string text) {
  return Error{Error::Form::LINE, std::move(text)};
}

// Either a value or the error that stopped it.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}      // NOLINT: a value converts, as an error does
  Result(Error error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }

  const Error& error() const& { return error_; }
  Error&& error() && { return std::move(error_); }

 private:
  std::optional<T> value_;
  Error error_;
};

// The outcome of a step that gives no value: nothing, or the error that stopped it.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  const Error& error() const& { return *error_; }
  Error&& error() && { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

// Returns the error of a Status or Result expression from the enclosing function, which
// returns a Status or a Result of any type.
#define TOLVANE_TRY(expression)                                             \
  do {                                                                      \
    auto&& tolvane_outcome_ = (expression);                                 \
    if (!tolvane_outcome_.ok()) return std::move(tolvane_outcome_).error(); \
  } while (false)
