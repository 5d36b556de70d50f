// What a check's child process tells its parent: messages of a few kinds,
// written on its report channel (a pipe of its own, apart from the standard
// output that the plugin writes on: process.h), one line each, which the
// parent decodes back into the kind and the very same text, whatever bytes
// the text holds (newlines too).
//
// A message begins with a mark that no text can hold and gives the length
// of its text, so that a line that did not arrive whole, or that is no
// message (the child's channel was not given, and it writes on standard
// output), is no message.
#pragma once

#include <string>

namespace ostrevin_host {
namespace validator {

struct ChildMessage {
    enum Kind {
        Step,         ///< the step that the check takes next
        ConsoleLine,  ///< the console line that the fuzzer runs next
        Detail,       ///< one more line of the verdict
        Passed,       ///< the verdict, with why it is given (often "")
        Failed,
        Skipped,
        Warning,      ///< a warning of the verdict's
        Frame,        ///< a frame of the backtrace of a crash ("0xOFFSET MODULE")
    };
    Kind kind = Step;
    std::string text;
};

/// The message as its line, the newline included.
std::string encodeMessage(const ChildMessage& message);

/// The message that `line` (without its newline) ends with; false when it
/// holds none, or a damaged one.
bool decodeMessage(const std::string& line, ChildMessage* message);

/// In the child: writes the message on the report channel.
void sendMessage(const ChildMessage& message);

} // namespace validator
} // namespace ostrevin_host
