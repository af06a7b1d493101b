// Running the built tolvane executable as a child process, for command-line tests.
#pragma once

#include <string>
#include <vector>

struct sProcessResult {
  int exitStatus;   // the exit status, or 128 + signal number when killed by a signal
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// Runs the tolvane executable with args (program name not included) in workDir, with no
// standard input. When the environment variable TOLVANE_TEST_WRAPPER is set, its blank-
// separated words are put before the executable (for example a valgrind command line).
sProcessResult RunTolvane(const std::vector<std::string>& args, const std::string& workDir);

// The same, but the child's standard output is the file stdoutPath opened for writing (for
// example /dev/full, to see how the tool meets a standard output that cannot be written);
// out then stays empty, standard error is still captured.
sProcessResult RunTolvane(const std::vector<std::string>& args, const std::string& workDir,
                          const std::string& stdoutPath);

// Path of the tolvane executable under test.
std::string TolvaneExecutable();

// A fresh empty directory under the system temporary directory, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};
