#pragma once
// The words of runs on several ports and of `--port any`: the summary's results and
// headings, the progress board's phases and the messages. Kept together so that they move
// into a catalogue of languages as one piece.
#include <string>

#include "cli/PortOutcome.h"

namespace ctflash {

// The result column of the summary, and the last state of a port's progress line.
const char* ResultWords(PortResult result);

// The summary's column headings.
inline constexpr const char* SummaryPortHeading = "port";
inline constexpr const char* SummaryResultHeading = "result";
inline constexpr const char* SummaryBytesHeading = "bytes";
inline constexpr const char* SummaryTimeHeading = "time";
// Its closing line: "3 of 4 ports completed".
std::string SummaryTotal(std::size_t completed, std::size_t ports);

// A port's progress line before the receiver asked, and once the image is in its RAM.
inline constexpr const char* PhaseWaiting = "waiting for the receiver to ask (switch it on)";
inline constexpr const char* PhaseFlashing = "image sent; the receiver writes its flash";

// `--port any`.
std::string AnyWaitingMessage(const std::string& names);  // stderr, before the wait
std::string AnySkippedMessage(const std::string& name, const std::string& reason);
inline constexpr const char* AnyNoListMessage =
    "cannot read the list of serial ports; name the ports to try with --port NAME";
inline constexpr const char* AnyNoPortMessage =
    "no port could be opened; name the ports to try with --port NAME";
inline constexpr const char* AnyAbortedMessage = "aborted before a receiver asked";
inline constexpr const char* AnyAllGoneMessage =
    "every port went away before a receiver asked";
// The first log line: the port the receiver asked on.
std::string AnyFoundLine(const std::string& name);

// Several ports: the image changed between its check and the copy all ports are sent.
inline constexpr const char* ImageChangedMessage =
    "the image file changed while it was read; try again";

}  // namespace ctflash
