#pragma once
// What a port handle is on this system, and the "no port" value that is never a real one, so
// that closing "no port" does nothing. The one place where the two systems' types meet.
namespace ctflash {

#ifdef _WIN32
using PortHandleType = void*;  // a kernel object HANDLE
inline constexpr PortHandleType NoPort = nullptr;
#else
using PortHandleType = int;  // a file descriptor; 0 is standard input, so "no port" is -1
inline constexpr PortHandleType NoPort = -1;
#endif

}  // namespace ctflash
