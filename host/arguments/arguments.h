// Command-line arguments, read by one set of rules for the program and for
// `validate`:
//  - an option's value is the next argument, or follows it after '='
//    (--plugins=DIR, -c=LINE); the next argument is never taken as a value when it
//    is an option itself ("-x", "--x"; a lone "-" is a value), so a value
//    that starts with '-' is given after '=';
//  - an option without a value refuses one after '=';
//  - an option with several values takes the arguments that follow it up
//    to the next option, or until one is not its own;
//  - an argument that starts with '-' and names no option is an error;
//    every other one is an operand.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ostrevin_host {

struct ArgumentOption {
    enum Kind {
        Flag,    ///< no value
        Value,   ///< one value
        Values,  ///< one or more values
    };
    /// The names it answers to: "--plugins", "-c".
    std::vector<std::string> names;
    Kind kind = Flag;
    /// Takes the option (value "" for a Flag), or one of its values. False
    /// refuses it: for a Value, with `error` set (or the `needs` text when
    /// left empty); for Values, a value that is not its own ends the list,
    /// without an error, and the argument is read again as what it is.
    std::function<bool(const std::string& value, std::string* error)> take;
    /// The error when the value is missing or refused: "--plugins needs a
    /// folder".
    std::string needs;
};

/// What an operand (an argument that is no option) does.
enum class Operand {
    Taken,    ///< taken; reading goes on
    Stop,     ///< taken; the arguments after it are not read (a subcommand's)
    Refused,  ///< an error, with `error` set
};

/// Reads `args` (the program's name not among them). Returns false with
/// the error for the user when an argument is refused; *stoppedAt gets the
/// index after an operand that said Stop (args.size() otherwise).
bool readArguments(const std::vector<std::string>& args, const std::vector<ArgumentOption>& options,
                   const std::function<Operand(const std::string& operand, std::string* error)>& operand,
                   std::string* error, std::size_t* stoppedAt = nullptr);

} // namespace ostrevin_host
