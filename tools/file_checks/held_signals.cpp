/*
 * Passes the holding, polling and releasing of stop signals straight to the platform layer.
 */
#include "held_signals.h"

namespace chemins::file_checks {

HeldSignals holdSignals() { return {platform::holdStops()}; }

bool signalPending() { return platform::stopPending(); }

void releaseSignals(const HeldSignals& held) { platform::releaseStops(held.stops); }

}  // namespace chemins::file_checks
