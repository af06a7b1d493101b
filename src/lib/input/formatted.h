// A message text made by a printf format, of any length: the paths and names that messages
// hold have no bound.
#pragma once

#include <cstdio>
#include <string>

template <typename... Args>
std::string Formatted(const char* format, Args... args) {
  const int size = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<std::size_t>(size < 0 ? 0 : size), '\0');
  std::snprintf(&text[0], text.size() + 1, format, args...);
  return text;
}
