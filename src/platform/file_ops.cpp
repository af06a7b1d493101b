#include "platform/file_ops.h"

#include <cwchar>
#include <string>

#include "platform/paths.h"

bool CopyNativeName(const std::filesystem::path& path, NativeChar (&name)[NATIVE_NAME_SIZE]) {
  const std::basic_string<NativeChar>& text = path.native();
  if (text.size() >= NATIVE_NAME_SIZE) return false;
  text.copy(name, text.size());
  name[text.size()] = 0;
  return true;
}

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// Another process that has a file open for a moment (a concurrent run, a virus scanner)
// refuses its rename, a new name for it or its removal for that moment only. Such a refusal
// is tried again for up to two seconds, with waits that grow from 1 ms to 50 ms: on a busy
// machine the other process may keep the file open far longer than a few milliseconds.
class MomentaryRefusals {
 public:
  // True, after a wait, when error is such a refusal and there is time left to try again.
  bool TryAgain(DWORD error) {
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
    if (GetTickCount64() - start_ >= PATIENCE_MS) return false;
    Sleep(wait_);
    wait_ = wait_ * 2 < MAX_WAIT_MS ? wait_ * 2 : MAX_WAIT_MS;
    return true;
  }

 private:
  static constexpr ULONGLONG PATIENCE_MS = 2000;
  static constexpr DWORD MAX_WAIT_MS = 50;
  ULONGLONG start_ = GetTickCount64();
  DWORD wait_ = 1;
};

}  // namespace

eCreateResult CreateFileExclusively(const std::filesystem::path& path, bool binary,
                                    std::FILE** file) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CREATE_NAME_TAKEN
                                                                       : CREATE_FAILED;
  }
  const int descriptor =
      _open_osfhandle(reinterpret_cast<intptr_t>(handle), binary ? _O_BINARY : _O_TEXT);
  if (descriptor < 0) {
    CloseHandle(handle);
    DeleteFileW(path.c_str());
    return CREATE_FAILED;
  }
  *file = _fdopen(descriptor, binary ? "wb" : "w");
  if (*file == nullptr) {
    _close(descriptor);
    DeleteFileW(path.c_str());
    return CREATE_FAILED;
  }
  return CREATE_DONE;
}

bool MayWriteFile(const std::filesystem::path& path) {
  // A read-only file is refused by every program's open for writing, whoever runs it.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

bool MayOpenForWriting(const std::filesystem::path& path) {
  // fopen's "w" creates the file anew, which Windows refuses for a read-only, hidden or system
  // file whoever runs it.
  constexpr DWORD REFUSED = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & REFUSED) != 0) return false;
  // The access of the C runtime's fopen, sharing the file as it does and with renames too, so
  // that a concurrent run can move it aside meanwhile. Another process that renames it at
  // that moment refuses it for that moment only, as it does a rename.
  constexpr DWORD SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  for (MomentaryRefusals refusals;;) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, SHARING, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      return true;
    }
    const DWORD error = GetLastError();
    // Gone by now, moved aside by such a run: no file that the user is kept from writing.
    if (error == ERROR_FILE_NOT_FOUND) return true;
    if (!refusals.TryAgain(error)) return false;
  }
}

bool CopyPermissions(const std::filesystem::path& source, std::FILE*,
                     const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(source.c_str());
  // Gone meanwhile: there is nothing to keep.
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  constexpr DWORD KEPT = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                         FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  // Read-only would keep the rename from replacing it later; such a file is refused anyway.
  const DWORD kept = attributes & KEPT & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  return SetFileAttributesW(path.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL) != 0;
}

namespace {

bool IdentityOfHandle(HANDLE handle, sFileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return false;
  identity->device = information.dwVolumeSerialNumber;
  identity->index = (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
                    information.nFileIndexLow;
  return true;
}

}  // namespace

bool IdentityOfOpenFile(std::FILE* file, sFileIdentity* identity) {
  const intptr_t handle = _get_osfhandle(_fileno(file));
  return handle != -1 && IdentityOfHandle(reinterpret_cast<HANDLE>(handle), identity);
}

std::FILE* OpenSharedForReading(const std::filesystem::path& path) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_RDONLY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, "rb");
  if (file == nullptr) _close(descriptor);
  return file;
}

bool HasOneName(std::FILE* file) {
  const intptr_t handle = _get_osfhandle(_fileno(file));
  BY_HANDLE_FILE_INFORMATION information;
  return handle != -1 &&
         GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle), &information) &&
         information.nNumberOfLinks == 1;
}

bool HoldsFile(const NativeChar* path, const sFileIdentity& identity) {
  // Opened for no access at all, the entry itself (a reparse point not followed), whoever
  // else has the file open.
  const HANDLE handle = CreateFileW(
      path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  sFileIdentity found;
  const bool known = IdentityOfHandle(handle, &found);
  CloseHandle(handle);
  return known && found.device == identity.device && found.index == identity.index;
}

bool SyncFile(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  const intptr_t handle = _get_osfhandle(_fileno(file));
  return handle != -1 && FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

bool SyncFolder(const std::filesystem::path&) {
  return true;  // the renames are made with MOVEFILE_WRITE_THROUGH
}

bool MayReplaceInFolder(const std::filesystem::path&) {
  return true;
}

eLinkResult LinkToNewName(const std::filesystem::path& existing,
                          const std::filesystem::path& name) {
  // Another run that renames over the file at that moment refuses it for that moment only, as
  // it does a rename.
  DWORD error = ERROR_SUCCESS;
  for (MomentaryRefusals refusals;;) {
    if (CreateHardLinkW(name.c_str(), existing.c_str(), nullptr)) return LINK_DONE;
    error = GetLastError();
    if (!refusals.TryAgain(error)) break;
  }
  switch (error) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return LINK_NAME_TAKEN;
    case ERROR_FILE_NOT_FOUND:
      return LINK_SOURCE_GONE;
    // FAT and exFAT, some network shares, a file with as many names as it may have.
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_TOO_MANY_LINKS:
      return LINK_UNSUPPORTED;
    default:
      return LINK_FAILED;
  }
}

bool MoveReplacing(const NativeChar* from, const NativeChar* to) {
  for (MomentaryRefusals refusals;;) {
    if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    if (!refusals.TryAgain(GetLastError())) return false;
  }
}

bool RemoveName(const NativeChar* path) {
  for (MomentaryRefusals refusals;;) {
    if (DeleteFileW(path)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;
    if (!refusals.TryAgain(error)) return false;
  }
}

#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

eCreateResult CreateFileExclusively(const std::filesystem::path& path, bool binary,
                                    std::FILE** file) {
  // The mode that fopen gives a new file: 0666 less the umask.
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) return errno == EEXIST ? CREATE_NAME_TAKEN : CREATE_FAILED;
  *file = fdopen(descriptor, binary ? "wb" : "w");
  if (*file == nullptr) {
    close(descriptor);
    unlink(path.c_str());
    return CREATE_FAILED;
  }
  return CREATE_DONE;
}

bool MayWriteFile(const std::filesystem::path& path) {
  // A file that is gone by now (another run has just moved it aside to put its own in place)
  // is no file the user is kept from writing.
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT;
}

bool MayOpenForWriting(const std::filesystem::path& path) {
  // Without O_CREAT, O_TRUNC: nothing about the file changes. O_NONBLOCK keeps a pipe that
  // took the name meanwhile from holding the run up.
  const int descriptor = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  // A file that is gone by now (another run has just moved it aside to put its own in place)
  // is no file the user is kept from writing.
  if (descriptor < 0) return errno == ENOENT;
  close(descriptor);
  return true;
}

bool CopyPermissions(const std::filesystem::path& source, std::FILE* file,
                     const std::filesystem::path&) {
  struct stat status;
  // Gone meanwhile: there is nothing to keep.
  if (stat(source.c_str(), &status) != 0) return errno == ENOENT;
  const int descriptor = fileno(file);
  struct stat own;
  if (fstat(descriptor, &own) != 0) return false;
  // The owner first, where the user may give it (root may): changing it clears the
  // set-user-ID and set-group-ID bits, which the mode then restores. Otherwise the new file
  // belongs to the user, as any file the user creates: the one refusal that is no failure.
  const bool owners = own.st_uid != status.st_uid || own.st_gid != status.st_gid;
  if (owners && fchown(descriptor, status.st_uid, status.st_gid) != 0 && errno != EPERM) {
    return false;
  }
  // Most often the new file has the mode already (the umask leaves 0644 as it is).
  if (owners || (own.st_mode & 07777) != (status.st_mode & 07777)) {
    return fchmod(descriptor, status.st_mode & 07777) == 0;
  }
  return true;
}

bool IdentityOfOpenFile(std::FILE* file, sFileIdentity* identity) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0) return false;
  *identity = sFileIdentity{static_cast<unsigned long long>(status.st_dev),
                            static_cast<unsigned long long>(status.st_ino)};
  return true;
}

std::FILE* OpenSharedForReading(const std::filesystem::path& path) {
  return OpenPathFile(EncodeArgumentPath(path).c_str(), "rb");
}

bool HasOneName(std::FILE* file) {
  struct stat status;
  return fstat(fileno(file), &status) == 0 && status.st_nlink == 1;
}

bool HoldsFile(const NativeChar* path, const sFileIdentity& identity) {
  struct stat status;
  return lstat(path, &status) == 0 &&
         static_cast<unsigned long long>(status.st_dev) == identity.device &&
         static_cast<unsigned long long>(status.st_ino) == identity.index;
}

bool SyncFile(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  return fsync(fileno(file)) == 0;
}

bool SyncFolder(const std::filesystem::path& folder) {
  const std::filesystem::path name = folder.empty() ? std::filesystem::path(".") : folder;
  const int descriptor = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  // A file system that cannot flush a folder this way says so with EINVAL: it has nothing
  // to write.
  const bool synced = fsync(descriptor) == 0 || errno == EINVAL;
  return close(descriptor) == 0 && synced;
}

bool MayReplaceInFolder(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  struct stat folder;
  struct stat file;
  if (stat(parent.empty() ? "." : parent.c_str(), &folder) != 0 ||
      lstat(path.c_str(), &file) != 0) {
    return true;  // the rename itself will tell
  }
  const uid_t user = geteuid();
  return (folder.st_mode & S_ISVTX) == 0 || user == 0 || user == folder.st_uid ||
         user == file.st_uid;
}

eLinkResult LinkToNewName(const std::filesystem::path& existing,
                          const std::filesystem::path& name) {
  if (link(existing.c_str(), name.c_str()) == 0) return LINK_DONE;
  switch (errno) {
    case EEXIST:
      return LINK_NAME_TAKEN;
    case ENOENT:
      return LINK_SOURCE_GONE;
    // FAT says EPERM, others EOPNOTSUPP (ENOTSUP on Linux); a file with as many names as it
    // may have, EMLINK.
    case EPERM:
    case EOPNOTSUPP:
    case EMLINK:
      return LINK_UNSUPPORTED;
    default:
      return LINK_FAILED;
  }
}

bool MoveReplacing(const NativeChar* from, const NativeChar* to) {
  return rename(from, to) == 0;
}

bool RemoveName(const NativeChar* path) {
  return unlink(path) == 0 || errno == ENOENT;
}

#endif
