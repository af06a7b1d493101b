// File-system paths from command-line texts, and their comparison, the same way on every
// platform as fopen sees them.
#pragma once

#include <filesystem>
#include <string>

// The path that fopen opens for an argument text. On Windows the text is in the code page of
// the file functions (the ANSI code page), not one character per byte.
std::filesystem::path DecodeArgumentPath(const char* text);

// The narrow text that fopen takes for a path: the inverse of DecodeArgumentPath.
std::string EncodeArgumentPath(const std::filesystem::path& path);

// True when two absolute, normalised paths name the same entry: on Windows letter case and
// the choice of separator do not matter, elsewhere the paths must be equal.
bool IsSamePathSpelling(const std::filesystem::path& first, const std::filesystem::path& second);
