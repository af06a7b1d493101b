#include "core/paths.h"

#if defined(_WIN32)
#include <windows.h>

#include <string>

std::filesystem::path DecodeArgumentPath(const char* text) {
  // fopen passes a narrow name to the file functions, which read it in this code page.
  const UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  const int length = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (length <= 0) return std::filesystem::path(text);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text, -1, wide.data(), length);
  wide.resize(static_cast<std::size_t>(length - 1));  // the terminating null
  return std::filesystem::path(wide);
}

std::string EncodeArgumentPath(const std::filesystem::path& path) {
  const UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  const std::wstring& wide = path.native();
  if (wide.empty()) return {};
  const int length = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                      nullptr, nullptr);
  return text;
}

bool IsSamePathSpelling(const std::filesystem::path& first, const std::filesystem::path& second) {
  // File names on Windows are compared as the file system does: ordinal, ignoring case.
  const std::wstring a = std::filesystem::path(first).make_preferred().native();
  const std::wstring b = std::filesystem::path(second).make_preferred().native();
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

#else

std::filesystem::path DecodeArgumentPath(const char* text) {
  return std::filesystem::path(text);
}

std::string EncodeArgumentPath(const std::filesystem::path& path) {
  return path.native();
}

bool IsSamePathSpelling(const std::filesystem::path& first, const std::filesystem::path& second) {
  return first == second;
}

#endif
