// What a check's child process tells its parent: messages of a few kinds,
// written on its standard output, one line each, which the parent decodes
// back into the kind and the very same text, whatever bytes the text holds
// (newlines too).
//
// A plugin may write on standard output as well, even half a line just
// before a message: a message begins with a mark that no text can hold, so
// the parent finds it wherever it starts in a line, and everything else,
// or a message that did not arrive whole, is no message.
#pragma once

#include <string>

namespace ostrevin {
namespace validator {

struct ChildMessage {
    enum Kind {
        Step,         ///< the step that the check takes next
        ConsoleLine,  ///< the console line that the fuzzer runs next
        Detail,       ///< one more line of the verdict
        Passed,       ///< the verdict, with why it is given (often "")
        Failed,
        Skipped,
    };
    Kind kind = Step;
    std::string text;
};

/// The message as its line, the newline included.
std::string encodeMessage(const ChildMessage& message);

/// The message that `line` (without its newline) ends with; false when it
/// holds none, or a damaged one.
bool decodeMessage(const std::string& line, ChildMessage* message);

/// In the child: writes the message on standard output and flushes it.
void sendMessage(const ChildMessage& message);

} // namespace validator
} // namespace ostrevin
