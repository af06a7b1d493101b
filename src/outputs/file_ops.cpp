#include "outputs/file_ops.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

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
  // that moment refuses it for that moment only: a few tries, as for a rename.
  constexpr DWORD SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, SHARING, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      return true;
    }
    const DWORD error = GetLastError();
    // Gone by now, moved aside by such a run: no file that the user is kept from writing.
    if (error == ERROR_FILE_NOT_FOUND) return true;
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
    Sleep(5);
  }
  return false;
}

void CopyPermissions(const std::filesystem::path& source, std::FILE*,
                     const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(source.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  constexpr DWORD KEPT = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                         FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  // Read-only would keep the rename from replacing it later; such a file is refused anyway.
  const DWORD kept = attributes & KEPT & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW(path.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
}

eMoveResult MoveToNewName(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return MOVE_DONE;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return MOVE_NAME_TAKEN;
  if (error == ERROR_FILE_NOT_FOUND) return MOVE_SOURCE_GONE;
  return MOVE_FAILED;
}

bool MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Another process that has the file open for a moment (a concurrent run, a virus scanner)
  // makes the rename fail for that moment only: a few tries, then give up.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
    Sleep(5);
  }
  return false;
}

#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstdio>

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

void CopyPermissions(const std::filesystem::path& source, std::FILE* file,
                     const std::filesystem::path&) {
  struct stat status;
  if (stat(source.c_str(), &status) != 0) return;
  const int descriptor = fileno(file);
  struct stat own;
  // The owner first, where the user may give it (root may): changing it clears the
  // set-user-ID and set-group-ID bits, which the mode then restores. Otherwise the new file
  // belongs to the user, as any file the user creates.
  const bool known = fstat(descriptor, &own) == 0;
  const bool owners = known && (own.st_uid != status.st_uid || own.st_gid != status.st_gid);
  if (owners) {
    const int owned = fchown(descriptor, status.st_uid, status.st_gid);
    static_cast<void>(owned);
  }
  // Most often the new file has the mode already (the umask leaves 0644 as it is).
  if (!known || owners || (own.st_mode & 07777) != (status.st_mode & 07777)) {
    fchmod(descriptor, status.st_mode & 07777);
  }
}

eMoveResult MoveToNewNameThroughPlaceholder(const std::filesystem::path& from,
                                            const std::filesystem::path& to) {
  // rename replaces whatever has the new name, so the name is taken first with an empty
  // file of our own, which the rename then replaces.
  const int placeholder = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (placeholder < 0) return errno == EEXIST ? MOVE_NAME_TAKEN : MOVE_FAILED;
  close(placeholder);
  if (rename(from.c_str(), to.c_str()) == 0) return MOVE_DONE;
  const int error = errno;
  unlink(to.c_str());
  return error == ENOENT ? MOVE_SOURCE_GONE : MOVE_FAILED;
}

eMoveResult MoveToNewName(const std::filesystem::path& from, const std::filesystem::path& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  // The kernel's exclusive rename needs no placeholder; replacing one would make ext4 start
  // writing the moved file back at once, and its removal at the end of the run wait for that.
  // Called through syscall, so that the C library's version does not matter.
  constexpr unsigned NO_REPLACE = 1;  // RENAME_NOREPLACE
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), NO_REPLACE) == 0)
    return MOVE_DONE;
  const int error = errno;
  if (error == EEXIST) return MOVE_NAME_TAKEN;
  if (error == ENOENT) return MOVE_SOURCE_GONE;
  // An older kernel, or a file system that cannot rename exclusively (ENOTSUP is EOPNOTSUPP).
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return MOVE_FAILED;
#endif
  return MoveToNewNameThroughPlaceholder(from, to);
}

bool MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

#endif
