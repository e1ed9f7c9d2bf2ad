#pragma once
// How a port's upload ended, in words: the summary's result column, and the last state of
// the port's line on the progress board.
#include "run/RunSink.h"
#include "text/Message.h"

namespace ctflash {

Message PortResultWords(run::UnitResult result);

}  // namespace ctflash
