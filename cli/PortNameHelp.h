#pragma once
// How the console's help explains a port name on this system (one file per system).
namespace ctflash {

// The usage text's closing lines about NAME.
const char* PortNameHelp();
// What `ports` prints as NAME, in its help's words.
const char* ListedNameHelp();

}  // namespace ctflash
