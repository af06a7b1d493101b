// printf-style formatting onto the end of a text, for the writers of the outputs.
#pragma once

#include <string>

#if defined(__GNUC__)
#define TOLVANE_PRINTF_FORMAT(at, first) __attribute__((format(printf, at, first)))
#else
#define TOLVANE_PRINTF_FORMAT(at, first)
#endif

// Appends to text what std::printf would print for format and the arguments.
void AppendFormat(std::string& text, const char* format, ...) TOLVANE_PRINTF_FORMAT(2, 3);
