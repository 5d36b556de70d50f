// What a check's child process tells its parent: messages of a few kinds,
// written on its report channel (a pipe of its own, apart from the standard
// output that the plugin writes on: process.h), one line each, which the
// parent decodes back into the kind and the very same text, whatever bytes
// the text holds (newlines too).
//
// A message begins with a mark that no text can hold, then the run's
// secret, and gives the length of its text, so that a line that did not
// arrive whole, or that is no message (the child's channel was not given,
// and it writes on standard output), is no message, and one that a
// plugin wrote on the channel itself is known as forged.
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

/// A run's secret: what every message of one check's child carries, made
/// by the parent for that child alone (random), so that a message that a
/// plugin writes on the channel itself, without it, is told apart as
/// forged. It is handed over in the child's environment, and taken out of
/// it (takeRunSecret) before any plugin code runs.
std::string newRunSecret();
/// The environment variable that hands the secret to the child.
extern const char* const kRunSecretVariable;

/// The message as its line, the newline included, with `secret`.
std::string encodeMessage(const ChildMessage& message, const std::string& secret);

/// What a line of the report channel is.
enum class Decoded {
    None,     ///< no message (no mark, or one that did not arrive whole)
    Forged,   ///< a whole message, but without the run's secret
    Message,  ///< a message of the run, in `message`
};
/// The message that `line` (without its newline) ends with, when it
/// carries `secret`.
Decoded decodeMessage(const std::string& line, const std::string& secret, ChildMessage* message);

/// In the child, first: takes the run's secret out of the environment and
/// off the memory that held it (what /proc/self/environ shows), for
/// sendMessage and framePrefix alone.
void takeRunSecret();
/// In the child: writes the message on the report channel.
void sendMessage(const ChildMessage& message);
/// In the child: what begins a crash frame's message, up to its length
/// ("MARK SECRET frame "), for the crash handler, which writes the rest.
std::string framePrefix();

} // namespace validator
} // namespace ostrevin_host
