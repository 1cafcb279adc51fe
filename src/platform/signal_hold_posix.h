// SPDX-License-Identifier: MIT
// POSIX signals whose default action ends the process, for the handlers
// that restore the terminal and remove an unfinished output file, and a
// hold that keeps them back while that state changes.
#pragma once

#include <array>
#include <csignal>

namespace tunetab {

// SIGINT is the break key and SIGPIPE is ignored; SIGKILL cannot be caught.
// The real-time signals SIGRTMIN to SIGRTMAX come on top.
inline constexpr std::array kTerminationSignals = {
    SIGHUP,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGSEGV, SIGUSR1, SIGUSR2,
    SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,
};

inline sigset_t TerminationSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kTerminationSignals) sigaddset(&set, signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    sigaddset(&set, signal_number);
  }
  return set;
}

// Blocks the termination signals (and, when asked, the job-control ones)
// for its lifetime; one that arrives meanwhile is handled at the end.
class SignalHold {
 public:
  explicit SignalHold(bool with_job_control = false) {
    sigset_t set = TerminationSignalSet();
    if (with_job_control) {
      sigaddset(&set, SIGTSTP);
      sigaddset(&set, SIGCONT);
    }
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalHold() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace tunetab
