// The signals that ask a tool to stop (SIGINT from Ctrl-C, SIGTERM, SIGHUP
// when the terminal goes) held back while the tool has files of its own to
// remove, so that an interruption never leaves them behind.
//
// Invariants:
// - While held, such a signal stays pending: the tool sees it (signalPending)
//   and cuts its work short, removes what it made, then releases the signals
//   and the pending one ends the process as it would have at once.
// - Only the calling thread's mask changes; the tools hold the signals when no
//   other thread of theirs runs.
#pragma once

#include "platform/platform.h"

namespace chemins::file_checks {

struct HeldSignals {
  platform::HeldStops stops;
};

HeldSignals holdSignals();

// Whether one of the held signals has come meanwhile.
bool signalPending();

// Back to the mask before holdSignals: a signal that came meanwhile takes
// effect now.
void releaseSignals(const HeldSignals& held);

// The signals held for as long as it lives, whichever way its scope ends.
struct SignalHold {
  HeldSignals held = holdSignals();
  SignalHold() = default;
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
  ~SignalHold() { releaseSignals(held); }
};

}  // namespace chemins::file_checks
