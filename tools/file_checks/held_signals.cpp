#include "held_signals.h"

namespace chemins::companion {

namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// A held signal stays pending even when it is ignored (under nohup, say),
// and is then dropped on release: only one that will take effect counts.
bool pendingAndHeeded(const sigset_t& pending, int number) {
  struct sigaction action {};
  return sigismember(&pending, number) == 1 && sigaction(number, nullptr, &action) == 0 &&
         action.sa_handler != SIG_IGN;
}

}  // namespace

HeldSignals holdSignals() {
  HeldSignals held{};
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, &held.previous);
  return held;
}

bool signalPending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return pendingAndHeeded(pending, SIGINT) || pendingAndHeeded(pending, SIGTERM) ||
         pendingAndHeeded(pending, SIGHUP);
}

void releaseSignals(const HeldSignals& held) { pthread_sigmask(SIG_SETMASK, &held.previous, nullptr); }

}  // namespace chemins::companion
