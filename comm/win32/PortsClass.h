#pragma once
// The devices of the "Ports (COM & LPT)" class that are present now, each with its port name
// (the "PortName" value of its device key): what the port listing and the USB facts both walk.
#include <windows.h>
// after windows.h, which it builds on
#include <setupapi.h>

#include <functional>
#include <string>

namespace ctflash::device {

// Calls `each(devices, device, portName)` for every present port device that has a name,
// until it returns false. False when the class could not be read.
bool ForEachPresentPort(
    const std::function<bool(HDEVINFO, SP_DEVINFO_DATA&, const std::string&)>& each);

}  // namespace ctflash::device
