#pragma once
// How a port's upload ended, in words: the summary's result column, and the last state of
// the port's line on the progress board.
#include "cli/PortOutcome.h"
#include "text/Message.h"

namespace ctflash {

Message PortResultWords(PortResult result);

}  // namespace ctflash
