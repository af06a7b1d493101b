// The output files (-o, --json-file, --map-file, --c-file, --patched-srecord-file) as the
// tool puts them in place: all or nothing, write protection and modes kept, links followed,
// devices written directly, concurrent runs on the same path.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/hash/sha256.h"
#include "support/process.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#if !defined(_WIN32)
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace {

namespace fs = std::filesystem;

// 16 bytes at 0x40000, in low block 0 of a 512 KB C Flash at 0x40000; the slot at 0x44000 lies
// in low block 1, which the run does not select.
const std::string INPUT_SX =
    "S00600004844521B\n"
    "S3150004000000112233445566778899AABBCCDDEEFFEE\n"
    "S70500000000FA\n";
const std::string SETTINGS = "-t cf -m 0x260 -ba 0x40000 -lo 0x1 -ea hs -as 1 -s in.s19";
const std::string ALL_OUTPUTS =
    " --c-file w/a.c --json-file w/a.json --map-file w/a.map --insert-address 44000 "
    "--patched-srecord-file p.s19";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Every entry under root, links not followed: a link as its target, a directory as "<dir>",
// a file as its content and time stamp; each with its mode (and owner on POSIX), so that a file
// that a run replaced, emptied, touched, re-moded or turned from a link into a file shows, and
// so does a file left behind.
std::map<std::string, std::string> Entries(const std::string& root) {
  std::map<std::string, std::string> entries;
  const fs::path base = PathFromText(root);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(base)) {
    const fs::path path = entry.path();
    const fs::file_status status = fs::symlink_status(path);
    std::ostringstream text;
    text << std::oct << static_cast<unsigned>(status.permissions()) << std::dec << ' ';
#if !defined(_WIN32)  // owner and group ids are POSIX ones
    struct stat owner;
    if (lstat(path.c_str(), &owner) == 0) text << owner.st_uid << ':' << owner.st_gid << ' ';
#endif
    if (fs::is_symlink(status)) {
      text << "<link to " << TextFromPath(fs::read_symlink(path)) << ">";
    } else if (fs::is_directory(status)) {
      text << "<dir>";
    } else {
      text << fs::last_write_time(path).time_since_epoch().count() << ' ' << ReadFile(path);
    }
    entries[TextFromPath(path.lexically_relative(base))] = text.str();
  }
  return entries;
}

// The names of the entries under root.
std::vector<std::string> Names(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& entry : Entries(root)) names.push_back(entry.first);
  return names;
}

void SetMode(const TempDir& dir, const std::string& name, fs::perms mode) {
  fs::permissions(PathFromText(dir.File(name)), mode);
}

// A folder with the input, the folder w for the outputs, and the outputs of an earlier run
// when earlier is true: each with its own content, a time stamp a year old and, on POSIX, a
// mode of its own.
void WriteInputs(const TempDir& dir, bool earlier) {
  dir.Write("in.s19", INPUT_SX);
  fs::create_directory(PathFromText(dir.File("w")));
  if (!earlier) return;
  const std::vector<std::pair<std::string, fs::perms>> files = {
      {"w/a.c", fs::perms(0640)}, {"w/a.json", fs::perms(0600)},  {"w/a.map", fs::perms(0604)},
      {"p.s19", fs::perms(0644)}, {"w/out.txt", fs::perms(0620)},
  };
  for (const auto& file : files) {
    dir.Write(file.first, "earlier " + file.first + "\n");
    const fs::path path = PathFromText(dir.File(file.first));
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24 * 365));
#if !defined(_WIN32)  // a Windows file has a read-only flag, no mode bits
    SetMode(dir, file.first, file.second);
#endif
  }
}

#if !defined(_WIN32)  // modes, owners, root and other users are POSIX ones

fs::perms ModeOf(const TempDir& dir, const std::string& name) {
  return fs::status(PathFromText(dir.File(name))).permissions();
}

bool IsRoot() {
  return geteuid() == 0;
}

// A copy of the tool that every user may run: the build tree may lie in a folder that only
// its owner may enter (CI clones into a private temporary folder). Made once per test process
// and removed at its end.
struct sSharedExecutable {
  fs::path folder;
  fs::path exe;
  sSharedExecutable() {
    std::string name = (fs::temp_directory_path() / "tolvane-exe-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = name;
    exe = folder / "tolvane";
    fs::copy_file(fs::absolute(TolvaneExecutable()), exe);
    fs::permissions(folder, fs::perms(0755));
    fs::permissions(exe, fs::perms(0755));
  }
  ~sSharedExecutable() {
    std::error_code error;
    fs::remove_all(folder, error);
  }
};

std::string ExecutableForEveryone() {
  static const sSharedExecutable shared;
  return shared.exe.string();
}

// Runs the tool with args in workDir, its standard output and error caught in pipes, once
// prepare has run in the child; a prepare that fails ends the child with status 125.
sProcessResult RunPrepared(const std::vector<std::string>& args, const std::string& workDir,
                           const std::function<bool()>& prepare,
                           const std::vector<std::string>& wrapper = {}) {
  std::vector<std::string> command = wrapper;
  command.push_back(ExecutableForEveryone());
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    if (!prepare()) _exit(125);
    if (chdir(workDir.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  sProcessResult result{0, {}, {}};
  // The tool writes little and never to standard error: the pipes are read one after the other.
  for (const auto& sink :
       {std::make_pair(outPipe[0], &result.out), std::make_pair(errPipe[0], &result.err)}) {
    char buffer[4096];
    for (ssize_t got; (got = read(sink.first, buffer, sizeof buffer)) != 0;) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      sink.second->append(buffer, static_cast<std::size_t>(got));
    }
    close(sink.first);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Runs the tool as the user uid, group gid, with no supplementary groups.
sProcessResult RunAsUser(const std::vector<std::string>& args, const std::string& workDir,
                         uid_t uid, gid_t gid) {
  return RunPrepared(args, workDir, [uid, gid] {
    return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
  });
}

// Runs the tool with no file allowed to grow beyond bytes: a write past them fails (and the
// signal that would end the process is ignored), while standard output, a pipe, takes all.
sProcessResult RunWithFileSizeLimit(const std::vector<std::string>& args,
                                    const std::string& workDir, rlim_t bytes,
                                    const std::vector<std::string>& wrapper = {}) {
  return RunPrepared(
      args, workDir,
      [bytes] {
        const rlimit limit{bytes, bytes};
        return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &limit) == 0;
      },
      wrapper);
}

const passwd* Nobody() {
  return getpwnam("nobody");
}

// Runs the tool as an ordinary user, to whom file permissions apply: the user itself, or, when
// the tests run as root (as CI runs them), nobody.
sProcessResult RunAsOrdinaryUser(const std::vector<std::string>& args, const std::string& dir) {
  if (!IsRoot()) return RunTolvane(args, dir);
  const passwd* nobody = Nobody();
  return RunAsUser(args, dir, nobody->pw_uid, nobody->pw_gid);
}

#define SKIP_UNLESS_ORDINARY_USER_CAN_RUN() \
  if (IsRoot() && Nobody() == nullptr) GTEST_SKIP() << "root, and no user nobody to drop to"

// Lets the ordinary user of RunAsOrdinaryUser into the folder and write in it.
void OpenToEveryone(const std::string& path) {
  fs::permissions(PathFromText(path), fs::perms(0777));
}

#endif

// Runs the tool with the same arguments on a fresh copy of the inputs, without any earlier
// file: what a run gives when nothing is in its way.
sProcessResult ReferenceRun(const std::string& args, std::map<std::string, std::string>* files) {
  TempDir dir;
  WriteInputs(dir, false);
  const sProcessResult result = RunTolvane(Split(args), dir.path());
  for (const std::string& name : Names(dir.path())) (*files)[name] = dir.Read(name);
  return result;
}

}  // namespace

#if !defined(_WIN32)
// A run that ends with status 1 leaves every file it was to write as it was: content, mode,
// owner, links; and no temporary or earlier file stays behind. Each case with and without the
// files of an earlier run. Needs /dev/full, reached through a link in the folder.
TEST(NewOutputs, FailedRunLeavesEveryFileAsItWas) {
  struct sCase {
    std::string name;
    std::string args;
    std::string stdoutPath;  // empty: a pipe
  };
  const std::string out = SETTINGS + " -o w/out.txt";
  const std::vector<sCase> cases = {
      {"the last file cannot be written",
       out + " --c-file w/a.c --json-file w/a.json --map-file w/a.map --insert-address 44000 "
             "--patched-srecord-file full",
       ""},
      {"the last file cannot be opened",
       out + " --c-file w/a.c --json-file w/a.json --map-file w/a.map --insert-address 44000 "
             "--patched-srecord-file nodir/p.s19",
       ""},
      {"standard output fails after every file was put in place", out + ALL_OUTPUTS, "/dev/full"},
      {"standard output fails after the -o file was put in place", out, "/dev/full"},
      {"a JSON file reached through a link", out + " --json-file w/l.json --c-file full", ""},
  };
  for (const sCase& test : cases) {
    for (const bool earlier : {true, false}) {
      SCOPED_TRACE(test.name + (earlier ? ", over earlier files" : ", no earlier files"));
      TempDir dir;
      WriteInputs(dir, earlier);
      fs::create_symlink("/dev/full", PathFromText(dir.File("full")));
      fs::create_symlink("a.json", PathFromText(dir.File("w/l.json")));
      const std::map<std::string, std::string> before = Entries(dir.path());
      const sProcessResult result = RunTolvane(Split(test.args), dir.path(), test.stdoutPath);
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(Entries(dir.path()), before);
    }
  }
}

// The JSON record, the block map and the C file are each refused at their own place and with
// their own message, whichever of them fails and whether the others were opened already; the
// files of the others stay as they were, and nothing is left beside them.
TEST(NewOutputs, EachRecordFileFailsInItsTurn) {
  struct sCase {
    std::string outputs;
    std::string message;
  };
  const std::vector<sCase> cases = {
      {" --json-file nodir/a.json --map-file w/a.map --c-file w/a.c",
       "Cannot open file for writing JSON record: nodir/a.json.\n"},
      {" --json-file w/a.json --map-file nodir/a.map --c-file w/a.c",
       "Cannot open file for writing block map: nodir/a.map.\n"},
      {" --json-file w/a.json --map-file w/a.map --c-file nodir/a.c",
       "Cannot open file for writing C file: nodir/a.c.\n"},
      {" --json-file full --map-file w/a.map --c-file w/a.c", "Cannot write JSON record: full.\n"},
      {" --json-file w/a.json --map-file full --c-file w/a.c", "Cannot write block map: full.\n"},
      {" --json-file w/a.json --map-file w/a.map --c-file full", "Cannot write C file: full.\n"},
      // The first two fail: the first says so.
      {" --json-file full --map-file nodir/a.map --c-file w/a.c",
       "Cannot write JSON record: full.\n"},
  };
  for (const sCase& test : cases) {
    for (const bool earlier : {true, false}) {
      SCOPED_TRACE(test.outputs + (earlier ? ", over earlier files" : ", no earlier files"));
      TempDir dir;
      WriteInputs(dir, earlier);
      fs::create_symlink("/dev/full", PathFromText(dir.File("full")));
      const std::map<std::string, std::string> before = Entries(dir.path());
      const sProcessResult result = RunTolvane(Split(SETTINGS + test.outputs), dir.path());
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.err, "");
      const std::size_t last = result.out.rfind('\n', result.out.size() - 2);
      EXPECT_EQ(result.out.substr(last + 1), test.message);
      EXPECT_EQ(Entries(dir.path()), before);
    }
  }
}

// The late failure: the patched file belongs to another user in a sticky folder, so it can be
// written but not replaced, and only putting it in place fails, after the C file, the JSON
// record and the block map are in place. They are put back as they were.
TEST(NewOutputs, LateFailureInAStickyFolderKeepsTheEarlierFiles) {
  if (!IsRoot()) GTEST_SKIP() << "needs a file of another user: runs as root only";
  const passwd* nobody = Nobody();
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody to drop to";
  const std::string outputs =
      " --c-file w/a.c --json-file w/a.json --map-file w/a.map --insert-address 44000 "
      "--patched-srecord-file sticky/";
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "over earlier files" : "no earlier files");
    TempDir dir;
    WriteInputs(dir, earlier);
    OpenToEveryone(dir.path());
    OpenToEveryone(dir.File("w"));
    for (const std::string name : {"w/a.c", "w/a.json", "w/a.map"}) {
      if (earlier) {
        ASSERT_EQ(chown(dir.File(name).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      }
    }
    fs::create_directory(dir.File("sticky"));
    fs::permissions(dir.File("sticky"), fs::perms(01777));
    dir.Write("sticky/p.s19", "root's patched file\n");
    SetMode(dir, "sticky/p.s19", fs::perms(0666));  // nobody may write it, not replace it
    const sProcessResult plain = RunTolvane(Split(SETTINGS), dir.path());
    ASSERT_EQ(plain.exitStatus, 0);
    const std::map<std::string, std::string> before = Entries(dir.path());

    const sProcessResult result =
        RunAsUser(Split(SETTINGS + outputs + "p.s19"), dir.path(), nobody->pw_uid, nobody->pw_gid);
    EXPECT_EQ(result.out, plain.out + "Cannot write patched s-record: sticky/p.s19.\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Entries(dir.path()), before);

    // A patched file of nobody's own in the same folder: the same run succeeds.
    const sProcessResult own =
        RunAsUser(Split(SETTINGS + outputs + "q.s19"), dir.path(), nobody->pw_uid, nobody->pw_gid);
    EXPECT_EQ(own.out, plain.out);
    EXPECT_EQ(own.exitStatus, 0);
    EXPECT_NE(dir.Read("w/a.json").find("\"tool\""), std::string::npos);
    EXPECT_TRUE(dir.Exists("sticky/q.s19"));
  }
}
#endif

// An existing output file that the user may not write is refused before anything is written,
// as -o is: no report, the -o file not created, the file as it was. Through a link too.
TEST(NewOutputs, WriteProtectedFileIsRefusedBeforeAnythingIsWritten) {
#if !defined(_WIN32)  // root and other users are POSIX ones
  SKIP_UNLESS_ORDINARY_USER_CAN_RUN();
#endif
  struct sCase {
    std::string option;  // with its value, the protected file
    std::string path;    // as the message names it
    std::string what;
  };
  const std::vector<sCase> cases = {
    {"--json-file w/a.json", "w/a.json", "JSON record"},
    {"--map-file w/a.map", "w/a.map", "block map"},
    {"--c-file w/a.c", "w/a.c", "C file"},
    {"--insert-address 44000 --patched-srecord-file p.s19", "p.s19", "patched s-record"},
#if !defined(_WIN32)  // making a link needs a privilege on Windows
    {"--json-file w/l.json", "w/l.json", "JSON record"},
#endif
  };
  for (const sCase& test : cases) {
    SCOPED_TRACE(test.option);
    TempDir dir;
    WriteInputs(dir, true);
    for (const std::string name : {"w/a.c", "w/a.json", "w/a.map", "p.s19"}) {
      SetMode(dir, name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
#if !defined(_WIN32)  // making a link needs a privilege on Windows
    fs::create_symlink("a.json", PathFromText(dir.File("w/l.json")));
    // Only the file's mode stands in the way: the folders are open to the user.
    OpenToEveryone(dir.path());
    OpenToEveryone(dir.File("w"));
#endif
    const std::map<std::string, std::string> before = Entries(dir.path());
    const std::vector<std::string> args = Split(SETTINGS + " -o w/out.txt " + test.option);
#if defined(_WIN32)
    const sProcessResult result = RunTolvane(args, dir.path());
#else
    const sProcessResult result = RunAsOrdinaryUser(args, dir.path());
#endif
    EXPECT_EQ(result.out,
              PlatformText("Cannot open file for writing " + test.what + ": " + test.path + ".\n"));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Entries(dir.path()), before);
    for (const std::string name : {"w/a.c", "w/a.json", "w/a.map", "p.s19"}) {
      SetMode(dir, name, fs::perms::owner_all);
    }
  }
}

#if !defined(_WIN32)  // folder and file modes, root, links: POSIX ones
// A file that the user may write, in a folder the user may not write: it could be written in
// place, but not replaced all or nothing, so it cannot be opened, after the report.
TEST(NewOutputs, FileInAFolderTheUserCannotWrite) {
  SKIP_UNLESS_ORDINARY_USER_CAN_RUN();
  TempDir dir;
  WriteInputs(dir, true);
  OpenToEveryone(dir.path());
  SetMode(dir, "w/a.json", fs::perms(0666));
  // Root's folder, closed to nobody; the user's own folder closed to the user.
  SetMode(dir, "w", fs::perms(0555));
  const std::string args = SETTINGS + " --json-file w/a.json";
  std::map<std::string, std::string> reference;
  const sProcessResult expected = ReferenceRun(SETTINGS, &reference);
  const std::map<std::string, std::string> before = Entries(dir.path());
  const sProcessResult result = RunAsOrdinaryUser(Split(args), dir.path());
  EXPECT_EQ(result.out, expected.out + "Cannot open file for writing JSON record: w/a.json.\n");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Entries(dir.path()), before);
  SetMode(dir, "w", fs::perms(0755));
}

// Root may write any file: fopen gives -o a write-protected file, and the new outputs replace
// one the same way, keeping its mode.
TEST(NewOutputs, RootReplacesAWriteProtectedFileAsMinusODoes) {
  if (!IsRoot()) GTEST_SKIP() << "runs as root only";
  TempDir dir;
  WriteInputs(dir, true);
  dir.Write("w/out.txt", "earlier report\n");
  for (const std::string name : {"w/a.json", "p.s19", "w/out.txt"}) {
    SetMode(dir, name, fs::perms(0444));
  }
  // The replaced file keeps its owner too: root may give it back.
  const passwd* nobody = Nobody();
  const bool owned = nobody != nullptr &&
                     chown(dir.File("p.s19").c_str(), nobody->pw_uid, 0) == 0 &&
                     chown(dir.File("w/a.json").c_str(), 0, nobody->pw_gid) == 0;
  const std::string args = SETTINGS +
                           " -o w/out.txt --json-file w/a.json --insert-address 44000 "
                           "--patched-srecord-file p.s19";
  std::map<std::string, std::string> reference;
  const sProcessResult expected = ReferenceRun(args, &reference);
  const sProcessResult result = RunTolvane(Split(args), dir.path());
  EXPECT_EQ(result.out, expected.out);
  EXPECT_EQ(result.exitStatus, 0);
  for (const std::string name : {"w/a.json", "p.s19", "w/out.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dir.Read(name), reference[name]);
    EXPECT_EQ(ModeOf(dir, name), fs::perms(0444));
  }
  struct stat patched;
  struct stat record;
  ASSERT_EQ(stat(dir.File("p.s19").c_str(), &patched), 0);
  ASSERT_EQ(stat(dir.File("w/a.json").c_str(), &record), 0);
  if (owned) {
    EXPECT_EQ(patched.st_uid, nobody->pw_uid);
    EXPECT_EQ(patched.st_gid, 0u);
    EXPECT_EQ(record.st_uid, 0u);
    EXPECT_EQ(record.st_gid, nobody->pw_gid);
  }
}

// A file that is replaced keeps its mode; a new file gets the mode that fopen gives
// the -o file; nothing else is left behind.
TEST(NewOutputs, ReplacedFileKeepsItsModeAndANewFileGetsTheModeOfMinusO) {
  TempDir dir;
  WriteInputs(dir, true);
  SetMode(dir, "w/a.c", fs::perms(0660));
  fs::remove(dir.File("w/a.map"));
  fs::remove(dir.File("w/out.txt"));
  const std::string args = SETTINGS + " -o w/out.txt" + ALL_OUTPUTS;
  std::map<std::string, std::string> reference;
  const sProcessResult expected = ReferenceRun(args, &reference);
  const sProcessResult result = RunTolvane(Split(args), dir.path());
  EXPECT_EQ(result.out, expected.out);
  EXPECT_EQ(result.exitStatus, 0);
  std::vector<std::string> names;
  for (const auto& file : reference) names.push_back(file.first);
  EXPECT_EQ(Names(dir.path()), names);
  for (const auto& file : reference) {
    SCOPED_TRACE(file.first);
    EXPECT_EQ(dir.Read(file.first), file.second);
  }
  EXPECT_EQ(ModeOf(dir, "w/a.c"), fs::perms(0660));
  EXPECT_EQ(ModeOf(dir, "w/a.json"), fs::perms(0600));
  EXPECT_EQ(ModeOf(dir, "p.s19"), fs::perms(0644));
  EXPECT_EQ(ModeOf(dir, "w/a.map"), ModeOf(dir, "w/out.txt"));
}

// A link is followed to the file it names, also when that file does not exist yet, and stays a
// link; a link into a missing folder cannot be written, like a path into one.
TEST(NewOutputs, LinksAreFollowedAndStayLinks) {
  struct sCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    std::string target;                                      // the file the JSON goes to
    int status;
  };
  const std::vector<sCase> cases = {
      {"a link to an earlier file", {{"w/l.json", "a.json"}}, "w/a.json", 0},
      {"a dangling link", {{"w/l.json", "new.json"}}, "w/new.json", 0},
      {"a chain of links, the last dangling",
       {{"w/l.json", "../m.json"}, {"m.json", "w/new.json"}},
       "w/new.json",
       0},
      {"a link into a missing folder", {{"w/l.json", "nodir/new.json"}}, "", 1},
      {"a loop of links", {{"w/l.json", "m.json"}, {"w/m.json", "l.json"}}, "", 1},
  };
  const std::string args = SETTINGS + " --json-file w/l.json";
  std::map<std::string, std::string> reference;
  // The record names the path as given, the link.
  const sProcessResult expected = ReferenceRun(args, &reference);
  for (const sCase& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    WriteInputs(dir, true);
    for (const auto& link : test.links) {
      fs::create_symlink(link.second, dir.File(link.first));
    }
    std::map<std::string, std::string> after = Entries(dir.path());
    const sProcessResult result = RunTolvane(Split(args), dir.path());
    EXPECT_EQ(result.out, test.status == 0 ? expected.out
                                           : expected.out +
                                                 "Cannot open file for writing JSON record: "
                                                 "w/l.json.\n");
    EXPECT_EQ(result.exitStatus, test.status);
    EXPECT_EQ(result.err, "");
    if (!test.target.empty()) {
      EXPECT_EQ(dir.Read(test.target), reference.at("w/l.json"));
      after[test.target] = Entries(dir.path()).at(test.target);
    }
    EXPECT_EQ(Entries(dir.path()), after);
  }
}
#endif

// The names of temporary and earlier files that exist already, whatever they are, are left
// alone: a run takes only a name that nothing has, and never follows a link there.
TEST(NewOutputs, NamesTakenAlreadyAreLeftAlone) {
  TempDir dir;
  WriteInputs(dir, true);
  for (const std::string name :
       {"w/tolvane-0.tmp", "w/tolvane-0.old", "tolvane-0.tmp", "tolvane-1.tmp"}) {
    dir.Write(name, "taken\n");
  }
#if !defined(_WIN32)  // making a link needs a privilege on Windows
  fs::create_symlink("../planted", dir.File("w/tolvane-1.tmp"));
  fs::create_symlink("../planted", dir.File("w/tolvane-1.old"));
#endif
  const std::string args = SETTINGS + ALL_OUTPUTS;
  std::map<std::string, std::string> reference;
  const sProcessResult expected = ReferenceRun(args, &reference);
  std::map<std::string, std::string> after = Entries(dir.path());
  const sProcessResult result = RunTolvane(Split(args), dir.path());
  EXPECT_EQ(result.out, expected.out);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  for (const std::string name : {"w/a.c", "w/a.json", "w/a.map", "p.s19"}) {
    EXPECT_EQ(dir.Read(name), reference.at(name)) << name;
    after[name] = Entries(dir.path()).at(name);
  }
  EXPECT_EQ(Entries(dir.path()), after);
}

// A name as long as the file system allows (255 characters) takes every output, new and in
// place of an earlier file: the temporary and earlier files have short names of their own.
TEST(NewOutputs, NamesOfTheLongestLengthTakeEveryOutput) {
  std::map<std::string, std::string> reference;
  const sProcessResult expected = ReferenceRun(SETTINGS + ALL_OUTPUTS, &reference);
  ASSERT_EQ(expected.exitStatus, 0);
  const std::vector<std::string> names = {
      "w/" + std::string(253, 'c') + ".c", "w/" + std::string(250, 'j') + ".json",
      "w/" + std::string(251, 'm') + ".map", std::string(251, 'p') + ".s19"};
  const std::string args = SETTINGS + " --c-file " + names[0] + " --json-file " + names[1] +
                           " --map-file " + names[2] + " --insert-address 44000" +
                           " --patched-srecord-file " + names[3];
  std::map<std::string, std::string> written;
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "replacing earlier files" : "new files");
    TempDir dir;
    WriteInputs(dir, false);
    for (const std::string& name : names) {
      ASSERT_EQ(name.size() - (name.rfind('/') + 1), 255u);
      if (earlier) dir.Write(name, "earlier\n");
    }
    const sProcessResult result = RunTolvane(Split(args), dir.path());
    EXPECT_EQ(result.out, expected.out);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    std::map<std::string, std::string> files;
    for (const std::string& name : Names(dir.path())) files[name] = dir.Read(name);
    // The same files as with short names, but for the names that the JSON record gives.
    EXPECT_EQ(files.size(), reference.size());
    EXPECT_EQ(files[names[0]].substr(0, 120), reference["w/a.c"].substr(0, 120));
    EXPECT_EQ(files[names[2]], reference["w/a.map"]);
    EXPECT_EQ(files[names[3]], reference["p.s19"]);
    EXPECT_NE(files[names[1]].find(names[3]), std::string::npos);
    if (earlier) {
      EXPECT_EQ(files, written);
    }
    written = files;
  }
}

// Twelve runs at once that write the same files all succeed, and the files are those of one
// run, with nothing left beside them.
TEST(NewOutputs, ConcurrentRunsOnTheSamePathsAllSucceed) {
  const std::string args = SETTINGS + " -o w/out.txt" + ALL_OUTPUTS;
  std::map<std::string, std::string> reference;
  const sProcessResult expected = ReferenceRun(args, &reference);
  ASSERT_EQ(expected.exitStatus, 0);
  TempDir dir;
  WriteInputs(dir, true);
  // The -o file is new to the first round, which races the run that creates it against those
  // that replace it.
  fs::remove(dir.File("w/out.txt"));
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::vector<sProcessResult> results(12);
    std::vector<std::thread> runs;
    for (sProcessResult& result : results) {
      runs.emplace_back([&result, &args, &dir] { result = RunTolvane(Split(args), dir.path()); });
    }
    for (std::thread& run : runs) run.join();
    for (const sProcessResult& result : results) {
      EXPECT_EQ(result.out, expected.out);
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(result.err, "");
    }
    std::vector<std::string> names;
    for (const auto& file : reference) {
      names.push_back(file.first);
      EXPECT_EQ(dir.Read(file.first), file.second) << file.first;
    }
    EXPECT_EQ(Names(dir.path()), names);
  }
}

namespace {

// An Intel HEX file whose second record has a wrong checksum.
const std::string BAD_HEX = ":020000040004F6\n:020010001122CB\n";

// A run that fails at its place in the run: the -o file, which the run opened before reading
// the input, is then left as it was. after says whether the report was printed first.
struct sFailure {
  std::string name;
  std::string args;     // -o w/out.txt is added
  std::string message;  // the last of standard output
  bool afterReport;
};

const std::string NO_DATA_IN_LINES =
    "No data of the s-record file lies in the lines that the check reads: in.s19.\n"
    "Of 16 data bytes, 0 lie outside the array and 0 in the other bank; of 15 programmed bytes "
    "in the image, 15 lie in blocks not selected, 0 in lines of selected blocks that the check "
    "does not read and 0 in no block.\n";

void ExpectFailuresLeaveTheOutFile(
    const std::vector<sFailure>& failures,
    const std::function<sProcessResult(const std::vector<std::string>&, const std::string&)>& run) {
  std::map<std::string, std::string> unused;
  const sProcessResult report = ReferenceRun(SETTINGS + " -o w/out.txt", &unused);
  for (const sFailure& failure : failures) {
    for (const bool earlier : {true, false}) {
      SCOPED_TRACE(failure.name + (earlier ? ", over an earlier file" : ", no earlier file"));
      TempDir dir;
      WriteInputs(dir, earlier);
      dir.Write("bad.hex", BAD_HEX);
      dir.Write("checks.txt", "boot -t cf -m 0x260 -ba 0x40000 -lo 0x2 -ea hs -as 1\n");
      const std::map<std::string, std::string> before = Entries(dir.path());
      const sProcessResult result = run(Split(failure.args + " -o w/out.txt"), dir.path());
      EXPECT_EQ(result.out,
                (failure.afterReport ? report.out : "") + PlatformText(failure.message));
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(Entries(dir.path()), before);
    }
  }
}

}  // namespace

// Every way a run fails after the -o file was opened leaves it as it was: an earlier file with
// its content, time stamp and mode, no file where there was none, nothing beside it.
TEST(MinusOFile, FailedRunLeavesItAsItWas) {
  const std::string noS = "-t cf -m 0x260 -ba 0x40000 -lo 0x1 -ea hs -as 1";
  const std::string low2 = "-t cf -m 0x260 -ba 0x40000 -lo 0x2 -ea hs -as 1 -s in.s19";
  ExpectFailuresLeaveTheOutFile(
      {
          {"-s absent", noS,
           "\nMissing SRecord file argument.\n"
           "Run TOLVANE without argument or with -h to see the usage.\n",
           false},
          {"an input file that cannot be opened", noS + " -s missing.s19",
           "Cannot open the s-record file for reading: missing.s19.\n", false},
          {"an input directory", noS + " -s w", "Cannot open the s-record file for reading: w.\n",
           false},
          {"a wrong Intel HEX checksum", noS + " -s bad.hex",
           "Cannot read line 2 of the Intel HEX file, its checksum is wrong: bad.hex.\n", false},
          {"--require-data and no data in the fed lines", low2 + " --require-data true",
           NO_DATA_IN_LINES, false},
          {"a check of a checks file without data",
           "--checks-file checks.txt -s in.s19 --require-data true",
           "No data of the s-record file lies in the lines that check boot reads: in.s19.\n" +
               NO_DATA_IN_LINES.substr(NO_DATA_IN_LINES.find('\n') + 1),
           false},
          {"a later output that cannot be opened", SETTINGS + " --c-file nodir/a.c",
           "Cannot open file for writing C file: nodir/a.c.\n", true},
      },
      [](const std::vector<std::string>& args, const std::string& dir) {
        return RunTolvane(args, dir);
      });
}

// A run whose words differ from those it must give ends with status 2 before any new output is
// written: the -o file, whose report has been written by then, is left as it was too, so that
// a build does not take it for up to date.
TEST(MinusOFile, WordsThatDifferFromTheExpectedLeaveItAsItWas) {
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "over an earlier file" : "no earlier file");
    TempDir dir;
    WriteInputs(dir, earlier);
    dir.Write("expect.txt", "0 0 0 0 0\n");
    const std::map<std::string, std::string> before = Entries(dir.path());
    const sProcessResult result =
        RunTolvane(Split(SETTINGS + " -o w/out.txt --expect expect.txt"), dir.path());
    EXPECT_NE(result.out.find("Signatures differ from expect.txt:"), std::string::npos);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Entries(dir.path()), before);
  }
}

#if !defined(_WIN32)  // file size limits are POSIX ones
// The -o file itself cannot take the report: the earlier file stays, a new one goes again.
TEST(MinusOFile, ReportThatCannotBeWrittenLeavesItAsItWas) {
  ExpectFailuresLeaveTheOutFile(
      {{"a file size limit of 64 bytes", SETTINGS, "Cannot write output file: w/out.txt.\n", true}},
      [](const std::vector<std::string>& args, const std::string& dir) {
        return RunWithFileSizeLimit(args, dir, 64);
      });
}
#endif

// A path that cannot be opened for writing is refused before the input is read, with the
// message of -o alone (the input here is missing, which would be said otherwise), and the
// folder stays as it was.
TEST(MinusOFile, RefusedBeforeTheInputIsRead) {
#if !defined(_WIN32)
  SKIP_UNLESS_ORDINARY_USER_CAN_RUN();
#endif
  struct sCase {
    std::string name;
    std::string path;
    std::function<void(const TempDir&)> setup;
  };
  const std::vector<sCase> cases = {
    {"a missing folder", "nodir/out.txt", {}},
    {"a directory", "w", {}},
    {"a write-protected file", "w/out.txt",
     [](const TempDir& dir) {
       SetMode(dir, "w/out.txt",
               fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     }},
#if defined(_WIN32)
    // fopen's "w" creates a file anew, which Windows refuses for a hidden one.
    {"a hidden file", "w/out.txt",
     [](const TempDir& dir) {
       SetFileAttributesW(PathFromText(dir.File("w/out.txt")).c_str(), FILE_ATTRIBUTE_HIDDEN);
     }},
#else
    {"a new name in a folder closed to the user", "w/new.txt",
     [](const TempDir& dir) { SetMode(dir, "w", fs::perms(0555)); }},
    {"a loop of links", "w/l.txt",
     [](const TempDir& dir) {
       fs::create_symlink("m.txt", dir.File("w/l.txt"));
       fs::create_symlink("l.txt", dir.File("w/m.txt"));
     }},
#endif
  };
  for (const sCase& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    WriteInputs(dir, true);
#if !defined(_WIN32)
    OpenToEveryone(dir.path());
    OpenToEveryone(dir.File("w"));
#endif
    if (test.setup) test.setup(dir);
    const std::map<std::string, std::string> before = Entries(dir.path());
    const std::vector<std::string> args =
        Split("-t cf -m 0x260 -ba 0x40000 -lo 0x1 -ea hs -as 1 -s missing.s19 -o " + test.path);
#if defined(_WIN32)
    const sProcessResult result = RunTolvane(args, dir.path());
#else
    const sProcessResult result = RunAsOrdinaryUser(args, dir.path());
#endif
    EXPECT_EQ(result.out,
              PlatformText("Cannot open file for writing output: " + test.path + ".\n"));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Entries(dir.path()), before);
#if defined(_WIN32)
    SetFileAttributesW(PathFromText(dir.File("w/out.txt")).c_str(), FILE_ATTRIBUTE_NORMAL);
#else
    SetMode(dir, "w", fs::perms(0777));
#endif
    SetMode(dir, "w/out.txt", fs::perms::owner_all);
  }
}

// A successful run replaces an earlier file with exactly what standard output showed, keeping
// its mode, and leaves nothing beside it.
TEST(MinusOFile, ReplacedByTheReport) {
  TempDir dir;
  WriteInputs(dir, true);
  std::map<std::string, std::string> after = Entries(dir.path());
  const sProcessResult result = RunTolvane(Split(SETTINGS + " -o w/out.txt"), dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(dir.Read("w/out.txt"), result.out);
#if !defined(_WIN32)
  EXPECT_EQ(ModeOf(dir, "w/out.txt"), fs::perms(0620));
#endif
  EXPECT_NE(Entries(dir.path()).at("w/out.txt"), after.at("w/out.txt"));
  after.erase("w/out.txt");
  std::map<std::string, std::string> now = Entries(dir.path());
  now.erase("w/out.txt");
  EXPECT_EQ(now, after);
}

#if !defined(_WIN32)  // devices through links, folder modes and other users: POSIX ones
// The report of a run without -o, as a run with -o path prints it.
std::string Report(const std::string& path, const std::string& plain) {
  const std::string absent = "  Out file: Not present\n\n";
  std::string report = plain;
  return report.replace(report.find(absent), absent.size(), "  Out file: " + path + "\n");
}

// Devices and pipes are written directly, as they are named: /dev/null takes the report,
// standard output (/proc/self/fd/1, where /dev/stdout leads) into a pipe shows it a second
// time. Each reached through a link in the folder, which the system follows on to the pipe;
// a link that leads on to /proc, not to /dev/stdout itself, so that a fault in the tool could
// never replace the system's link.
TEST(MinusOFile, DevicesAndPipesAreWrittenDirectly) {
  std::map<std::string, std::string> unused;
  const sProcessResult plain = ReferenceRun(SETTINGS, &unused);
  for (const std::string device : {"/dev/null", "/proc/self/fd/1"}) {
    SCOPED_TRACE(device);
    TempDir dir;
    WriteInputs(dir, false);
    fs::create_symlink(device, dir.File("device"));
    const std::map<std::string, std::string> before = Entries(dir.path());
    const sProcessResult result = RunTolvane(Split(SETTINGS + " -o device"), dir.path());
    const std::string report = Report("device", plain.out);
    EXPECT_EQ(result.out, device == "/dev/null" ? report : report + report);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Entries(dir.path()), before);
  }
  // The other outputs go the same way: the JSON record reaches the pipe beside the report, the
  // SHA-256 of the input in it.
  TempDir dir;
  WriteInputs(dir, false);
  fs::create_symlink("/proc/self/fd/1", dir.File("device"));
  const sProcessResult json = RunTolvane(Split(SETTINGS + " --json-file device"), dir.path());
  EXPECT_EQ(json.exitStatus, 0);
  EXPECT_NE(json.out.find(plain.out), std::string::npos);
  EXPECT_NE(json.out.find("\"tool\": \"tolvane\""), std::string::npos);
  sSha256 hash;
  char digits[65];
  Sha256Start(&hash);
  Sha256Add(&hash, INPUT_SX.data(), INPUT_SX.size());
  Sha256Finish(&hash, digits);
  EXPECT_NE(json.out.find("\"sha256\": \"" + std::string(digits) + "\""), std::string::npos);
}

// A file that the user may write, in a folder the user may not write: no temporary file can be
// made beside it, so it is written in place, as fopen would, once the report is printed; a run
// that fails before that leaves it as it was.
TEST(MinusOFile, FileInAFolderTheUserCannotWriteIsWrittenInPlace) {
  SKIP_UNLESS_ORDINARY_USER_CAN_RUN();
  TempDir dir;
  WriteInputs(dir, true);
  OpenToEveryone(dir.path());
  SetMode(dir, "w/out.txt", fs::perms(0666));
  SetMode(dir, "w", fs::perms(0555));
  const std::map<std::string, std::string> before = Entries(dir.path());
  const sProcessResult failed =
      RunAsOrdinaryUser(Split(SETTINGS + " -o w/out.txt --require-data true -lo 0x2"), dir.path());
  EXPECT_EQ(failed.exitStatus, 1);
  EXPECT_EQ(Entries(dir.path()), before);
  const sProcessResult result = RunAsOrdinaryUser(Split(SETTINGS + " -o w/out.txt"), dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(dir.Read("w/out.txt"), result.out);
  std::vector<std::string> names;
  for (const auto& entry : before) names.push_back(entry.first);
  EXPECT_EQ(Names(dir.path()), names);
  SetMode(dir, "w", fs::perms(0755));
}
#endif

#if defined(TOLVANE_FAULT_SHIM)
namespace {

// The whole run, every output over an earlier file: -o, the patched file, then the JSON record,
// the block map and the C file, placed in this order.
const std::string TRANSACTION = SETTINGS + " -o w/out.txt" + ALL_OUTPUTS;
const std::vector<std::string> OUTPUT_NAMES = {"w/out.txt", "p.s19", "w/a.json", "w/a.map",
                                               "w/a.c"};

// Runs the tool with the system-call faults of fault_shim.cpp; standard output a pipe whose
// reader has gone when closedOutput is true.
sProcessResult RunWithFaults(const std::vector<std::string>& args, const std::string& workDir,
                             const std::string& faults, bool closedOutput = false) {
  return RunPrepared(args, workDir, [faults, closedOutput] {
    if (closedOutput) {
      int gone[2];
      if (pipe(gone) != 0 || dup2(gone[1], 1) < 0) return false;
      close(gone[0]);
      close(gone[1]);
    }
    return setenv("LD_PRELOAD", TOLVANE_FAULT_SHIM, 1) == 0 &&
           setenv("TOLVANE_FAULTS", faults.c_str(), 1) == 0;
  });
}

// What the paths hold after a run with a fault.
enum eOutcome {
  ROLLED_BACK,  // every file as it was, content, time stamp and mode, nothing beside them
  COMMITTED,    // every output holds its new content, nothing beside them
  EITHER,       // killed: each output holds its complete earlier or its complete new content
  FIRST_KEPT,   // the -o file keeps its new content, every other file as it was, nothing beside
};

}  // namespace

// A table of system calls, the call of each that fails or that a signal meets, and what the
// paths hold afterwards. Each row begins with the files of an earlier run in place.
TEST(OutputTransaction, EveryFaultLeavesEachPathWholeAndEveryFailureTakesTheRunBack) {
  struct sRow {
    std::string name;
    std::string faults;
    int status;
    eOutcome outcome;
    std::string message;  // the last line of standard output; empty: not looked at
    bool closedOutput = false;
    bool foreignOwner = false;  // the earlier JSON record belongs to nobody (root only)
    bool earlier = true;        // the files of an earlier run are there
  };
  const std::vector<sRow> rows = {
      {"the first placing rename fails", "rename:1:EIO", 1, ROLLED_BACK,
       "Cannot write output file: w/out.txt.\n"},
      {"a placing rename after two others fails", "rename:3:EIO", 1, ROLLED_BACK,
       "Cannot write JSON record: w/a.json.\n"},
      {"the last placing rename fails", "rename:5:EIO", 1, ROLLED_BACK,
       "Cannot write C file: w/a.c.\n"},
      // Each file placed takes two: one for the earlier file, then one for the new file.
      {"the second name of an earlier file cannot be made", "link:3:EIO", 1, ROLLED_BACK,
       "Cannot write patched s-record: p.s19.\n"},
      {"the second name of a new file cannot be made", "link:2:EIO", 1, ROLLED_BACK,
       "Cannot write output file: w/out.txt.\n"},
      {"no second names on the file system: copies instead", "link:0:EPERM", 0, COMMITTED, ""},
      {"no second names, and a late rename fails", "link:0:EPERM,rename:4:EIO", 1, ROLLED_BACK,
       "Cannot write block map: w/a.map.\n"},
      // The ninth close is that of the copy of the earlier -o file, after its source's.
      {"no second names, and the copy of an earlier file cannot be closed",
       "link:0:EPERM,fclose:9:EIO", 1, ROLLED_BACK, "Cannot write output file: w/out.txt.\n"},
      {"no second names, and the copy cannot take the earlier file's time stamp",
       "link:0:EPERM,utimensat:1:EIO", 1, ROLLED_BACK, "Cannot write output file: w/out.txt.\n"},
      // The records written while the input's hash runs go back to their blanks for it.
      {"the blank of the SHA-256 cannot be reached again", "fseek:1:EIO", 1, ROLLED_BACK,
       "Cannot write JSON record: w/a.json.\n"},
      {"flushing a file to the disk fails", "fsync:2:EIO", 1, ROLLED_BACK,
       "Cannot write JSON record: w/a.json.\n"},
      // After the five files, the folder of each new name: first that of -o, whose name the
      // run took at its start.
      {"flushing the folder of a new name fails", "fsync:6:EIO", 1, ROLLED_BACK,
       "Cannot write output file: w/out.txt.\n", false, false, false},
      // The third open is the patched file's temporary file, begun first; the first link the
      // second name of the earlier -o file.
      {"names that something has already are passed by", "open:3:EEXIST,link:1:EEXIST", 0,
       COMMITTED, ""},
      {"closing a file fails", "fclose:0:EIO", 1, ROLLED_BACK, ""},
      {"the mode of the earlier file cannot be given", "fchmod:0:EIO", 1, ROLLED_BACK,
       "Cannot open file for writing output: w/out.txt.\n"},
      {"the owner of the earlier file cannot be given", "fchown:0:EIO", 1, ROLLED_BACK,
       "Cannot open file for writing JSON record: w/a.json.\n", false, true},
      // As far as the user may give them: a refused owner is none of the run's failures.
      {"the user may not give the owner", "fchown:0:EPERM", 0, COMMITTED, "", false, true},
      {"a second name cannot be removed after all are placed", "unlink:1:EIO", 1, ROLLED_BACK,
       "Cannot write output file: w/out.txt.\n"},
      // The -o file's two second names are gone: it can no longer be taken back.
      {"a second name of the second file cannot be removed", "unlink:3:EIO", 1, FIRST_KEPT,
       "Cannot write patched s-record: p.s19.\n"},
      {"standard output a pipe that nobody reads", "", 1, ROLLED_BACK, "", true},
      {"SIGTERM while placing", "rename:3:TERM", 143, ROLLED_BACK, ""},
      {"SIGINT after a file was placed", "rename:2:INT@after", 130, ROLLED_BACK, ""},
      {"SIGHUP at the last rename", "rename:5:HUP@after", 129, ROLLED_BACK, ""},
      // Once the run is ending, a signal waits for its end.
      {"SIGTERM while the second names are removed", "unlink:2:TERM", 0, COMMITTED, ""},
      {"SIGKILL at the first placing rename", "rename:1:KILL", 137, EITHER, ""},
      {"SIGKILL after the third placing rename", "rename:3:KILL@after", 137, EITHER, ""},
      {"SIGKILL at a second name", "link:4:KILL", 137, EITHER, ""},
  };
  std::map<std::string, std::string> reference;
  const sProcessResult expected = ReferenceRun(TRANSACTION, &reference);
  ASSERT_EQ(expected.exitStatus, 0);
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.name + " (" + row.faults + ")");
    TempDir dir;
    WriteInputs(dir, row.earlier);
    if (row.foreignOwner) {
      const passwd* nobody = Nobody();
      if (!IsRoot() || nobody == nullptr) continue;  // no file of another owner to be had
      ASSERT_EQ(chown(dir.File("w/a.json").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const std::map<std::string, std::string> before = Entries(dir.path());
    const sProcessResult result =
        RunWithFaults(Split(TRANSACTION), dir.path(), row.faults, row.closedOutput);
    EXPECT_EQ(result.exitStatus, row.status);
    EXPECT_EQ(result.err, "");
    if (!row.message.empty()) {
      const std::size_t last = result.out.rfind('\n', result.out.size() - 2);
      EXPECT_EQ(result.out.substr(last + 1), row.message);
    }
    if (row.outcome == ROLLED_BACK) {
      EXPECT_EQ(Entries(dir.path()), before);
    }
    if (row.outcome == COMMITTED) {
      std::vector<std::string> names;
      for (const auto& entry : before) names.push_back(entry.first);
      EXPECT_EQ(Names(dir.path()), names);
      for (const std::string& name : OUTPUT_NAMES) EXPECT_EQ(dir.Read(name), reference[name]);
    }
    if (row.outcome == FIRST_KEPT) {
      std::vector<std::string> names;
      for (const auto& entry : before) names.push_back(entry.first);
      EXPECT_EQ(Names(dir.path()), names);
      EXPECT_EQ(dir.Read("w/out.txt"), reference["w/out.txt"]);
      for (const std::string& name : OUTPUT_NAMES) {
        if (name != "w/out.txt") {
          EXPECT_EQ(dir.Read(name), "earlier " + name + "\n") << name;
        }
      }
    }
    if (row.outcome == EITHER) {
      for (const std::string& name : OUTPUT_NAMES) {
        const std::string content = dir.Read(name);
        EXPECT_TRUE(content == "earlier " + name + "\n" || content == reference[name])
            << name << ": " << content;
      }
      // What the killed run left beside them keeps no later run from its files.
      const sProcessResult again = RunTolvane(Split(TRANSACTION), dir.path());
      EXPECT_EQ(again.out, expected.out);
      EXPECT_EQ(again.exitStatus, 0);
      for (const std::string& name : OUTPUT_NAMES) EXPECT_EQ(dir.Read(name), reference[name]);
    }
  }
}

// Writing stops at the first write that fails, whether the file is written directly (a full
// device) or through its temporary file (here past a file size limit): strace counts the
// writes that failed, for the patched copy of an input of many chunks and for the records of a
// checks file of 60 checks.
TEST(OutputTransaction, WritingStopsAtTheFirstFailedWrite) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  struct sRow {
    std::string args;
    std::string message;
    rlim_t limit;
  };
  const std::string checks = "--checks-file checks.txt -s in.s19";
  const std::vector<sRow> rows = {
      {SETTINGS + " --insert-address 44000 --patched-srecord-file full",
       "Cannot write patched s-record: full.\n", RLIM_INFINITY},
      {SETTINGS + " --insert-address 44000 --patched-srecord-file p.s19",
       "Cannot write patched s-record: p.s19.\n", 256 * 1024},
      {checks + " -o full", "Cannot write output file: full.\n", RLIM_INFINITY},
      {checks + " --json-file full", "Cannot write JSON record: full.\n", RLIM_INFINITY},
      {checks + " --map-file full", "Cannot write block map: full.\n", RLIM_INFINITY},
      {checks + " --c-file w/a.c", "Cannot write C file: w/a.c.\n", 4096},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.args);
    TempDir dir;
    WriteInputs(dir, false);
    // About 1.5 MB of records over low block 0, again and again.
    std::string input = "S00600004844521B\n";
    for (std::uint32_t k = 0; k < 32768; ++k) {
      input +=
          "S31500" + Hex(0x40000 + (k % 1024) * 16, 6) + "00112233445566778899AABBCCDDEEFF00\n";
    }
    dir.Write("in.s19", input + "S70500000000FA\n");
    std::string lines;
    for (int k = 0; k < 60; ++k) {
      lines += "check" + std::to_string(k) + " -t cf -m 0x260 -ba 0x40000 -lo 0x1 -ea hs -as 1\n";
    }
    dir.Write("checks.txt", lines);
    fs::create_symlink("/dev/full", PathFromText(dir.File("full")));
    const sProcessResult result = RunWithFileSizeLimit(
        Split(row.args), dir.path(), row.limit,
        {"strace", "-f", "-qq", "-e", "trace=write,pwrite64", "-e", "status=failed"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.out.find(row.message), std::string::npos);
    std::size_t failed = 0;
    for (std::size_t at = 0; (at = result.err.find("= -1 E", at)) != std::string::npos; ++at) {
      ++failed;
    }
    EXPECT_EQ(failed, 1u) << result.err;
  }
}

// A rollback that cannot put an earlier file back says where its content is, and puts back
// the others: the rename of the JSON record fails, and so does the next one, which was to put
// the earlier patched file back.
TEST(OutputTransaction, AnEarlierFileThatCannotBePutBackIsNamed) {
  std::map<std::string, std::string> reference;
  const sProcessResult expected = ReferenceRun(TRANSACTION, &reference);
  TempDir dir;
  WriteInputs(dir, true);
  std::map<std::string, std::string> before = Entries(dir.path());
  const sProcessResult result =
      RunWithFaults(Split(TRANSACTION), dir.path(), "rename:3:EIO,rename:4:EIO");
  EXPECT_EQ(result.exitStatus, 1);
  const std::string head = expected.out + "Cannot write JSON record: w/a.json.\n" +
                           "Cannot put back the earlier file p.s19: its content is in ";
  ASSERT_EQ(result.out.substr(0, head.size()), head);
  const std::string name = result.out.substr(head.size(), result.out.size() - head.size() - 2);
  EXPECT_EQ(result.out.substr(result.out.size() - 2), ".\n");
  EXPECT_EQ(dir.Read(name), "earlier p.s19\n");
  EXPECT_EQ(dir.Read("p.s19"), reference["p.s19"]);
  // Every other file as it was, the earlier patched file under that name alone.
  std::map<std::string, std::string> after = Entries(dir.path());
  EXPECT_EQ(after[name], before["p.s19"]);
  after.erase(name);
  after.erase("p.s19");
  before.erase("p.s19");
  EXPECT_EQ(after, before);
}

// The rollback point: a run that fails after another run on the same paths has put its own
// files in place leaves those alone. The first run stops after placing its files (at the
// removal of the first second name, which then fails); the second, with other words, runs to
// its end meanwhile.
TEST(OutputTransaction, AFailedRunLeavesTheFilesThatAnotherRunPlacedSince) {
  const std::string other = "-t cf -m 0x260 -ba 0x40000 -lo 0x1 -ea hm -as 1 -s in.s19" +
                            std::string(" -o w/out.txt") + ALL_OUTPUTS;
  std::map<std::string, std::string> reference;
  const sProcessResult expected = ReferenceRun(other, &reference);
  TempDir dir;
  WriteInputs(dir, true);
  std::vector<std::string> command = {ExecutableForEveryone()};
  for (const std::string& word : Split(TRANSACTION)) command.push_back(word);
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);
    if (setenv("LD_PRELOAD", TOLVANE_FAULT_SHIM, 1) != 0 ||
        setenv("TOLVANE_FAULTS", "unlink:1:STOP,unlink:1:EIO", 1) != 0 ||
        chdir(dir.path().c_str()) != 0) {
      _exit(125);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, WUNTRACED), first);
  ASSERT_TRUE(WIFSTOPPED(status));
  const sProcessResult second = RunTolvane(Split(other), dir.path());
  EXPECT_EQ(second.out, expected.out);
  EXPECT_EQ(second.exitStatus, 0);
  kill(first, SIGCONT);
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  std::vector<std::string> names;
  for (const auto& file : reference) {
    names.push_back(file.first);
    EXPECT_EQ(dir.Read(file.first), file.second) << file.first;
  }
  EXPECT_EQ(Names(dir.path()), names);
}

// Outputs that hold their new content already stay untouched, time stamps included, by a run
// that fails after them: here the -o file, always replaced, cannot be put in place.
TEST(OutputTransaction, UnchangedOutputsStayUntouchedByARunThatFailsLater) {
  TempDir dir;
  WriteInputs(dir, false);
  ASSERT_EQ(RunTolvane(Split(TRANSACTION), dir.path()).exitStatus, 0);
  const std::map<std::string, std::string> before = Entries(dir.path());
  const sProcessResult result = RunWithFaults(Split(TRANSACTION), dir.path(), "rename:1:EIO");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "");
  const std::size_t last = result.out.rfind('\n', result.out.size() - 2);
  EXPECT_EQ(result.out.substr(last + 1), "Cannot write output file: w/out.txt.\n");
  EXPECT_EQ(Entries(dir.path()), before);
}
#endif

// An output of the options whose new content equals its file byte for byte leaves the file as
// it is, time stamp and mode included, so that a build does not make what depends on it again;
// an output whose content changes is replaced, and -o is replaced on every run.
TEST(NewOutputs, UnchangedOutputsKeepTheirTimeStamps) {
  const std::string outputs = " -o w/out.txt --h-file w/a.h" + ALL_OUTPUTS;
  struct sRow {
    std::string name;
    std::string settings;               // of the second run
    std::vector<std::string> replaced;  // the files that it replaces
  };
  const std::vector<sRow> rows = {
      {"the same run again", SETTINGS, {"w/out.txt"}},
      // Other words: the block map and the header hold none of them.
      {"other words",
       "-t cf -m 0x260 -ba 0x40000 -lo 0x1 -ea hm -as 1 -s in.s19",
       {"w/out.txt", "w/a.c", "w/a.json", "p.s19"}},
  };
  const std::vector<std::string> names = {"w/out.txt", "w/a.h",   "w/a.c",
                                          "w/a.json",  "w/a.map", "p.s19"};
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteInputs(dir, false);
    ASSERT_EQ(RunTolvane(Split(SETTINGS + outputs), dir.path()).exitStatus, 0);
    for (const std::string& name : names) {
      const fs::path path = PathFromText(dir.File(name));
      fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24 * 365));
    }
    const std::map<std::string, std::string> before = Entries(dir.path());
    std::map<std::string, std::string> reference;
    const sProcessResult expected = ReferenceRun(row.settings + outputs, &reference);
    const sProcessResult result = RunTolvane(Split(row.settings + outputs), dir.path());
    EXPECT_EQ(result.out, expected.out);
    EXPECT_EQ(result.exitStatus, 0);
    const std::map<std::string, std::string> after = Entries(dir.path());
    std::vector<std::string> kept;  // nothing beside them
    for (const auto& entry : before) kept.push_back(entry.first);
    EXPECT_EQ(Names(dir.path()), kept);
    for (const std::string& name : names) {
      const bool replaced =
          std::find(row.replaced.begin(), row.replaced.end(), name) != row.replaced.end();
      EXPECT_EQ(dir.Read(name), reference[name]) << name;
      EXPECT_EQ(after.at(name) == before.at(name), !replaced) << name;
    }
  }
}
