// Systems whose serial drivers offer no low-latency switch that a program can reach: the
// probe says so. (Their OpenDevice reports nothing, which leaves OpenPort's own answer.)
#include "comm/PortDevice.h"

namespace ctflash::device {

PortLowLatency ProbeDeviceLowLatency(const std::string&) {
    return {false, "low latency: not offered on this system"};
}

}  // namespace ctflash::device
