#include "platform/process.h"

#if defined(_WIN32)
#include <cstdio>

void WriteOutputText(const char* text) {
  std::fflush(stdout);
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void CatchEndingSignals(void (*)()) {}

void HoldEndingSignals(bool) {}

#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

void WriteOutputText(const char* text) {
  std::size_t size = std::strlen(text);
  while (size > 0) {
    const ssize_t written = write(STDOUT_FILENO, text, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

namespace {

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void (*signalRollBack)() = nullptr;
pthread_t mainThread;

void OnEndingSignal(int signal) {
  // The main thread alone changes the outputs, each step with the signals held: there the
  // rollback finds every step done or not begun. Any other thread hands the signal on.
  if (!pthread_equal(pthread_self(), mainThread)) {
    pthread_kill(mainThread, signal);
    return;
  }
  if (signalRollBack != nullptr) signalRollBack();
  _exit(128 + signal);
}

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : ENDING_SIGNALS) sigaddset(&set, signal);
  return set;
}

}  // namespace

void CatchEndingSignals(void (*rollBack)()) {
  signalRollBack = rollBack;
  mainThread = pthread_self();
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
  action.sa_handler = OnEndingSignal;
  // The handler itself runs with the others held: one rollback at a time.
  action.sa_mask = EndingSignalSet();
  for (const int signal : ENDING_SIGNALS) {
    struct sigaction earlier {};
    // A signal that the caller ignores (nohup) stays ignored.
    if (sigaction(signal, nullptr, &earlier) == 0 && earlier.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

void HoldEndingSignals(bool hold) {
  const sigset_t set = EndingSignalSet();
  pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

#endif
