#pragma once
// Signals around the demo: Ctrl-C never ends it; SIGTERM and SIGHUP end it
// cleanly at the next key poll, as at the normal end.

namespace firedemo::posix {

// Ignores SIGINT, and makes SIGTERM and SIGHUP set a flag that
// endSignalReceived() reports. Call once at start-up.
void installSignalHandling();

bool endSignalReceived();

}  // namespace firedemo::posix
