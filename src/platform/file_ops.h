// The file operations that the new outputs need beyond the standard library: a file created
// only where no entry exists yet, the tests whether the user may write a file, a file's
// permissions carried over to its replacement, a second name of a file, the identity of a
// file, flushing a file to the disk, and renames that replace in one step. The platform calls live
// in file_ops.cpp, behind its one guard.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>

// A file's names as the system takes them, kept in plain arrays by the outputs so that the
// rollback of a signal needs no allocation.
#if defined(_WIN32)
using NativeChar = wchar_t;
inline constexpr std::size_t NATIVE_NAME_SIZE = 32768;
#else
using NativeChar = char;
inline constexpr std::size_t NATIVE_NAME_SIZE = 4096;
#endif

// Copies path into name, ending it; false when it does not fit.
bool CopyNativeName(const std::filesystem::path& path, NativeChar (&name)[NATIVE_NAME_SIZE]);

// Which file a name holds: its device (volume) and its number on it.
struct sFileIdentity {
  unsigned long long device;
  unsigned long long index;
};

enum eCreateResult {
  CREATE_DONE,        // created and open for writing
  CREATE_NAME_TAKEN,  // something (a file, a link, a directory) has the name already
  CREATE_FAILED,      // any other reason: a missing directory, no permission
};

// Creates the file at path and opens it for writing, as text or binary, in one step that
// fails when the name exists already, so that no other process ever holds the same file.
// *file is set only with CREATE_DONE.
eCreateResult CreateFileExclusively(const std::filesystem::path& path, bool binary,
                                    std::FILE** file);

// True when the user running the tool may write the existing file at path, as opening it
// for writing would find (root may write any file on a writable file system); also true when
// the file is gone by the time it is looked at.
bool MayWriteFile(const std::filesystem::path& path);

// True when the existing file at path can be opened for writing as fopen's "w" would open it
// before emptying it; the file is opened and closed again, and left as it was. Also true when
// the file is gone by the time it is opened.
bool MayOpenForWriting(const std::filesystem::path& path);

// Gives file, open for writing at path, the permissions of the file at source (the mode
// bits, and the owner where the user may set it; on Windows the file attributes). False when
// a call fails, other than the refusal to give a file to another owner or group.
bool CopyPermissions(const std::filesystem::path& source, std::FILE* file,
                     const std::filesystem::path& path);

// The identity of the open file; false when it cannot be had.
bool IdentityOfOpenFile(std::FILE* file, sFileIdentity* identity);

// Opens the file at path for reading, binary, sharing it with every other process as POSIX
// does: on Windows another run may rename over it or remove it while it is open. Null when it
// cannot be opened.
std::FILE* OpenSharedForReading(const std::filesystem::path& path);

// True when the open file has no name but the one it was opened by (no hard link).
bool HasOneName(std::FILE* file);

// True when the entry at path itself (a link is not followed) is the file identity names.
// Safe to call from a signal handler.
bool HoldsFile(const NativeChar* path, const sFileIdentity& identity);

// Writes what the stream holds and then the file's data to the disk; false when either fails.
bool SyncFile(std::FILE* file);

// Writes the entries of the folder (a new name in it) to the disk; true where the system has
// no such call for folders (Windows, whose renames are written through).
bool SyncFolder(const std::filesystem::path& folder);

// False where the folder of the existing file at path keeps the user from replacing it or
// removing a name of it: a sticky folder (such as /tmp) where the user owns neither the folder
// nor the file. Always true on Windows.
bool MayReplaceInFolder(const std::filesystem::path& path);

enum eLinkResult {
  LINK_DONE,         // name is a second name of the file
  LINK_NAME_TAKEN,   // something has the name already; nothing was done
  LINK_UNSUPPORTED,  // the file system has no second names (FAT, some network file systems)
  LINK_SOURCE_GONE,  // there is no file at existing (any more)
  LINK_FAILED,
};

// Gives the file at existing the second name name, which must not exist.
eLinkResult LinkToNewName(const std::filesystem::path& existing, const std::filesystem::path& name);

// Renames the file at from onto to, replacing the file there (if any) in one step: at every
// instant to holds the one file or the other. Safe to call from a signal handler on POSIX.
bool MoveReplacing(const NativeChar* from, const NativeChar* to);

// Removes the name path; true when it is gone, also when nothing had it. Safe to call from a
// signal handler on POSIX.
bool RemoveName(const NativeChar* path);
