#pragma once
// A stop request (SIGINT / SIGTERM) reaches the peers through this flag; every wait of the
// pty endpoint looks at it at least ten times a second and then throws SimStopped, so a
// receiver still saves what it got before it exits.
#include <atomic>

namespace ctflash::sim {

std::atomic<bool>& StopRequested();

struct SimStopped {};

// Throws SimStopped when a stop was requested.
void ThrowIfStopRequested();

}  // namespace ctflash::sim
