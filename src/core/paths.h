// File-system paths from command-line texts, and their comparison, the same way on every
// platform as the tool's file functions see them.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// The tool keeps every text, paths included, in UTF-8. On Windows the arguments arrive in
// UTF-16 and are turned into UTF-8 once, at the start; a lone surrogate, which a Windows file
// name may hold, is kept in the same three-byte form (WTF-8), so every name converts back
// exactly. These two conversions are the same code on every platform.
std::string Utf8FromUtf16(const std::u16string& text);
// The other way. A byte that is not part of such a sequence becomes U+FFFD.
std::u16string Utf16FromUtf8(const std::string& text);

// The path that the file functions open for an argument text.
std::filesystem::path DecodeArgumentPath(const char* text);

// The text that names a path: the inverse of DecodeArgumentPath.
std::string EncodeArgumentPath(const std::filesystem::path& path);

// fopen for a path in the tool's texts; on Windows through the UTF-16 name, so that a name
// works whatever the code page of the system.
std::FILE* OpenPathFile(const char* path, const char* mode);

// True when two absolute, normalised paths name the same entry: on Windows letter case and
// the choice of separator do not matter, elsewhere the paths must be equal.
bool IsSamePathSpelling(const std::filesystem::path& first, const std::filesystem::path& second);

// True when the two paths reach one file through names that the entries' own spelling does
// not show: on Windows another drive letter, a subst drive or a share of the same volume, as
// the open files themselves tell. A path that does not exist yet stands for the file that its
// nearest existing folder would hold. Always false elsewhere, where std::filesystem already
// compares the files themselves.
bool IsSameFileThroughVolume(const std::filesystem::path& first,
                             const std::filesystem::path& second);

// True when the text names a device of Windows that a file must not stand in for: NUL, CON,
// PRN, AUX, COM1 to COM9, LPT1 to LPT9, CONIN$ or CONOUT$ (in any case, alone or as the last
// name of a path), or any name under \\.\. Always false elsewhere, where a device is known by
// its file status.
bool IsDeviceName(const char* text);

// True for the request for help that is usual on the platform besides -h: "/?" on Windows;
// nothing elsewhere.
bool IsPlatformHelpRequest(const char* text);
