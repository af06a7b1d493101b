#include "core/paths.h"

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

bool IsReservedDeviceName(const std::wstring& name) {
  static const wchar_t* const NAMES[] = {L"NUL", L"CON", L"PRN", L"AUX", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* reserved : NAMES) {
    if (CompareStringOrdinal(name.c_str(), -1, reserved, -1, TRUE) == CSTR_EQUAL) return true;
  }
  if (name.size() != 4) return false;
  const bool com = CompareStringOrdinal(name.c_str(), 3, L"COM", 3, TRUE) == CSTR_EQUAL;
  const bool lpt = CompareStringOrdinal(name.c_str(), 3, L"LPT", 3, TRUE) == CSTR_EQUAL;
  return (com || lpt) && name[3] >= L'1' && name[3] <= L'9';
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

bool IsDeviceName(const char* text) {
  std::wstring name = WideFromUtf8(text);
  const auto isSeparator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  // \\.\ and //./ name devices directly; \\?\ only lifts the length limit of a file name.
  if (name.size() >= 4 && isSeparator(name[0]) && isSeparator(name[1]) && isSeparator(name[3])) {
    if (name[2] == L'.') return true;
    if (name[2] == L'?') return false;
  }
  // A reserved name is the device wherever it stands: NUL, nul:, C:NUL, dir\NUL.
  if (!name.empty() && name.back() == L':') name.pop_back();
  const std::size_t last = name.find_last_of(L"\\/:");
  return IsReservedDeviceName(last == std::wstring::npos ? name : name.substr(last + 1));
}

bool IsPlatformHelpRequest(const char* text) {
  return std::strcmp(text, "/?") == 0;
}

#else

#include <cstring>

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

bool IsDeviceName(const char*) {
  return false;
}

bool IsPlatformHelpRequest(const char*) {
  return false;
}

#endif
