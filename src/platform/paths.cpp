#include "platform/paths.h"

#include <cstdint>

namespace {

void AppendUtf8(std::uint32_t code, std::string* text) {
  if (code < 0x80) {
    *text += static_cast<char>(code);
  } else if (code < 0x800) {
    *text += static_cast<char>(0xC0 | (code >> 6));
    *text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *text += static_cast<char>(0xE0 | (code >> 12));
    *text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *text += static_cast<char>(0xF0 | (code >> 18));
    *text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool IsHighSurrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendUtf16(std::uint32_t code, std::u16string* text) {
  if (code < 0x10000) {
    *text += static_cast<char16_t>(code);
  } else {
    code -= 0x10000;
    *text += static_cast<char16_t>(0xD800 | (code >> 10));
    *text += static_cast<char16_t>(0xDC00 | (code & 0x3FF));
  }
}

}  // namespace

std::string Utf8FromUtf16(const std::u16string& text) {
  std::string utf8;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u), &utf8);
      ++i;
    } else {
      AppendUtf8(unit, &utf8);  // a lone surrogate too, as three bytes
    }
  }
  return utf8;
}

std::u16string Utf16FromUtf8(const std::string& text) {
  std::u16string utf16;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::uint32_t lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t lowest = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
      lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
      lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
      lowest = 0x10000;
    }
    bool complete = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; complete && k < length; ++k) {
      const std::uint32_t next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) complete = false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms and values past U+10FFFF are not UTF-8; a surrogate in three bytes stays
    // a surrogate, but a pair written as two such sequences would not convert back, so it
    // keeps to the four-byte form only.
    if (complete && length > 1 && (code < lowest || code > 0x10FFFF)) complete = false;
    if (complete && IsHighSurrogate(code) && i + 3 < text.size()) {
      const std::u16string next = Utf16FromUtf8(text.substr(i + 3, 3));
      if (next.size() == 1 && IsLowSurrogate(next[0])) complete = false;
    }
    if (!complete) {
      utf16 += u'\uFFFD';
      ++i;
      continue;
    }
    AppendUtf16(code, &utf16);
    i += length;
  }
  return utf16;
}

#if defined(_WIN32)
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <system_error>

namespace {

std::wstring WideFromUtf8(const std::string& text) {
  const std::u16string utf16 = Utf16FromUtf8(text);
  return std::wstring(utf16.begin(), utf16.end());
}

// The open file or folder of path, for its identity and final path; invalid when it cannot be
// opened (no access is asked for, so a file that others hold open still opens).
HANDLE OpenForIdentity(const std::filesystem::path& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

struct sFileIdentity {
  bool known;
  std::wstring finalPath;  // on the volume's device, such as \Device\HarddiskVolume3\dir\name
  bool haveIndex;
  DWORD volumeSerial;
  DWORD indexHigh;
  DWORD indexLow;
};

// The identity of the file that path names; for a path that does not exist, the final path of
// its nearest existing folder with the rest of the path after it, and no index.
sFileIdentity IdentityOf(const std::filesystem::path& named) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(named, error);
  if (error) return sFileIdentity{};
  std::filesystem::path rest;
  for (;;) {
    HANDLE handle = OpenForIdentity(path);
    if (handle != INVALID_HANDLE_VALUE) {
      sFileIdentity identity{};
      wchar_t buffer[1024];
      const DWORD length = GetFinalPathNameByHandleW(handle, buffer, 1024, VOLUME_NAME_NT);
      if (length > 0 && length < 1024) {
        identity.known = true;
        identity.finalPath.assign(buffer, length);
        if (!rest.empty()) identity.finalPath += L'\\' + rest.make_preferred().native();
      }
      BY_HANDLE_FILE_INFORMATION info;
      if (rest.empty() && GetFileInformationByHandle(handle, &info)) {
        identity.haveIndex = true;
        identity.volumeSerial = info.dwVolumeSerialNumber;
        identity.indexHigh = info.nFileIndexHigh;
        identity.indexLow = info.nFileIndexLow;
      }
      CloseHandle(handle);
      return identity;
    }
    const std::filesystem::path parent = path.parent_path();
    if (parent == path || path.filename().empty()) return sFileIdentity{};
    rest = rest.empty() ? path.filename() : path.filename() / rest;
    path = parent;
  }
}

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool StartsWithIgnoringCase(const std::wstring& text, std::size_t at, const wchar_t* start) {
  const int length = static_cast<int>(std::wcslen(start));
  return text.size() >= at + static_cast<std::size_t>(length) &&
         CompareStringOrdinal(text.c_str() + at, length, start, length, TRUE) == CSTR_EQUAL;
}

// \\?\ exactly: the rest is the name itself, which Windows takes as it is.
bool IsLiteralName(const std::wstring& name) {
  return name.compare(0, 4, L"\\\\?\\") == 0;
}

// The name as Windows reads it: absolute, with . and .. resolved, the trailing dots and blanks
// of its names dropped, every separator a backslash, and a reserved name such as NUL or
// NUL.txt (before Windows 11) as the device \\.\NUL. A name under \\?\ stays as it is.
std::wstring FullPathName(const std::wstring& name) {
  if (name.empty() || IsLiteralName(name)) return name;
  std::wstring full(MAX_PATH, L'\0');
  for (int tries = 0; tries < 3; ++tries) {
    const DWORD length =
        GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return name;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);  // the size needed, its terminating null included
  }
  return name;
}

// \\?\ or \\.\, with either separator: the prefix of the names of Windows' own namespace.
bool HasDevicePrefix(const std::wstring& name) {
  return name.size() >= 4 && IsSeparator(name[0]) && IsSeparator(name[1]) && IsSeparator(name[3]) &&
         (name[2] == L'?' || name[2] == L'.');
}

// True when the full name (as FullPathName gives it) is under \\?\ or \\.\ and a file system
// follows: a drive letter, UNC for a share, or a volume by its GUID, each with a path on it.
// Any other such name is a device (\\.\NUL, \\.\COM1, \\.\pipe\x, or a drive itself, \\.\C:).
bool IsOnFileSystem(const std::wstring& full) {
  if (!HasDevicePrefix(full)) return false;
  const wchar_t letter = static_cast<wchar_t>(full.size() > 4 ? full[4] | 0x20 : 0);
  const bool drive = full.size() > 6 && letter >= L'a' && letter <= L'z' && full[5] == L':' &&
                     IsSeparator(full[6]);
  const bool share =
      full.size() > 8 && StartsWithIgnoringCase(full, 4, L"UNC") && IsSeparator(full[7]);
  const bool volume = StartsWithIgnoringCase(full, 4, L"Volume{") &&
                      full.find_first_of(L"\\/", 4) != std::wstring::npos;
  return drive || share || volume;
}

}  // namespace

std::filesystem::path DecodeArgumentPath(const char* text) {
  return std::filesystem::path(WideFromUtf8(text));
}

std::string EncodeArgumentPath(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  return Utf8FromUtf16(std::u16string(wide.begin(), wide.end()));
}

std::FILE* OpenPathFile(const char* path, const char* mode) {
  const std::wstring wideMode = WideFromUtf8(mode);
  return _wfopen(DecodeArgumentPath(path).c_str(), wideMode.c_str());
}

bool IsSamePathSpelling(const std::filesystem::path& first, const std::filesystem::path& second) {
  // File names on Windows are compared as the file system does: ordinal, ignoring case.
  const std::wstring a = std::filesystem::path(first).make_preferred().native();
  const std::wstring b = std::filesystem::path(second).make_preferred().native();
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool IsSameFileThroughVolume(const std::filesystem::path& first,
                             const std::filesystem::path& second) {
  const sFileIdentity a = IdentityOf(first);
  if (!a.known) return false;
  const sFileIdentity b = IdentityOf(second);
  if (!b.known) return false;
  // The index tells files apart on one volume whatever the name; the final path names the
  // volume by its device, whichever letter, subst drive or share reached it.
  if (a.haveIndex && b.haveIndex && a.volumeSerial == b.volumeSerial &&
      a.indexHigh == b.indexHigh && a.indexLow == b.indexLow) {
    return true;
  }
  return CompareStringOrdinal(a.finalPath.c_str(), static_cast<int>(a.finalPath.size()),
                              b.finalPath.c_str(), static_cast<int>(b.finalPath.size()),
                              TRUE) == CSTR_EQUAL;
}

std::filesystem::path ComparablePath(const std::filesystem::path& path) {
  const std::wstring full = FullPathName(path.native());
  if (!IsOnFileSystem(full)) return std::filesystem::path(full);
  // \\?\C:\dir\x and \\.\C:\dir\x are C:\dir\x, and \\?\UNC\server\share\x is
  // \\server\share\x, wherever that plain name reads as the same; a name that Windows would
  // read otherwise without the prefix (a trailing dot, a reserved name) keeps it.
  std::wstring plain = full.substr(4);
  if (StartsWithIgnoringCase(plain, 0, L"Volume{")) return std::filesystem::path(full);
  if (StartsWithIgnoringCase(plain, 0, L"UNC")) plain = L"\\\\" + plain.substr(4);
  return std::filesystem::path(FullPathName(plain) == plain ? plain : full);
}

bool IsDeviceName(const char* text) {
  // A reserved name is the device wherever it stands (NUL, nul:, C:NUL, dir\NUL, and before
  // Windows 11 NUL.txt too), and so is a name under \\.\ or \\?\ that is on no file system:
  // Windows itself tells, by the full name it gives.
  const std::wstring full = FullPathName(WideFromUtf8(text));
  return HasDevicePrefix(full) && !IsOnFileSystem(full);
}

bool IsStreamDevice(const char* text) {
  return IsDeviceName(text);
}

bool IsPlatformHelpRequest(const char* text) {
  return std::strcmp(text, "/?") == 0;
}

#else

#include <cstring>
#include <system_error>

std::filesystem::path DecodeArgumentPath(const char* text) {
  return std::filesystem::path(text);
}

std::string EncodeArgumentPath(const std::filesystem::path& path) {
  return path.native();
}

std::FILE* OpenPathFile(const char* path, const char* mode) {
  return std::fopen(path, mode);
}

bool IsSamePathSpelling(const std::filesystem::path& first, const std::filesystem::path& second) {
  return first == second;
}

bool IsSameFileThroughVolume(const std::filesystem::path&, const std::filesystem::path&) {
  return false;
}

std::filesystem::path ComparablePath(const std::filesystem::path& path) {
  return path;
}

bool IsDeviceName(const char*) {
  return false;
}

bool IsStreamDevice(const char* text) {
  std::error_code error;
  return std::filesystem::is_character_file(
      std::filesystem::status(DecodeArgumentPath(text), error));
}

bool IsPlatformHelpRequest(const char*) {
  return false;
}

#endif
