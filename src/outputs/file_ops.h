// The file operations that the new outputs need beyond the standard library: a file created
// only where no entry exists yet, the tests whether the user may write a file, a file's
// permissions carried over to its replacement, and renames that replace a file only when
// asked to. The platform calls live in file_ops.cpp, behind its one guard.
#pragma once

#include <cstdio>
#include <filesystem>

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
// bits, and the owner where the user may set it; on Windows the file attributes).
void CopyPermissions(const std::filesystem::path& source, std::FILE* file,
                     const std::filesystem::path& path);

enum eMoveResult {
  MOVE_DONE,
  MOVE_NAME_TAKEN,   // the new name exists already; nothing was moved
  MOVE_SOURCE_GONE,  // there is no entry at from (any more)
  MOVE_FAILED,
};

// Renames the file at from to the name to, which must not exist: never replaces anything.
eMoveResult MoveToNewName(const std::filesystem::path& from, const std::filesystem::path& to);

#if !defined(_WIN32)
// The same on any POSIX system: the name is taken first by an empty file, which the rename
// then replaces. MoveToNewName falls back to it where the kernel or the file system has no
// exclusive rename.
eMoveResult MoveToNewNameThroughPlaceholder(const std::filesystem::path& from,
                                            const std::filesystem::path& to);
#endif

// Renames the file at from onto to, replacing the file there (if any) in one step.
bool MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
