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

// The path as the platform reads it, for comparing two names: on Windows absolute, with the
// trailing dots and blanks of its names dropped and . and .. resolved as Windows does, and
// without the prefix \\?\ or \\.\ of a drive or share where the plain name reads the same
// (\\?\C:\dir\out.txt is C:\dir\out.txt); a device keeps its full name, such as \\.\NUL.
// Unchanged elsewhere.
std::filesystem::path ComparablePath(const std::filesystem::path& path);

// True when the text names a device of Windows that a file must not stand in for, as Windows
// reads the name: NUL, CON, PRN, AUX, COM1 to COM9, LPT1 to LPT9, CONIN$ or CONOUT$ (in any
// case, alone, with a colon or as the last name of a path; with an extension too where
// Windows reads it so, before Windows 11), or a name under \\.\ or \\?\ that is not on a
// drive, a share or a volume (\\.\NUL, \\.\pipe\x, but not \\.\C:\dir\out.txt). Always
// false elsewhere, where a device is known by its file status.
bool IsDeviceName(const char* text);

// True when the text names a device that keeps nothing written to it, so that outputs written
// there never take each other's place: a device name of Windows, or elsewhere a character
// device such as /dev/null.
bool IsStreamDevice(const char* text);

// True for the request for help that is usual on the platform besides -h: "/?" on Windows;
// nothing elsewhere.
bool IsPlatformHelpRequest(const char* text);
