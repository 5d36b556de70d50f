/*
 * Reads the command line in one pass. Each argument is either an operand, handed to the caller's
 * operand callback, or an option looked up by name in the table, whose take callback receives its
 * value or values. Reading ends at the first refusal, with the message in error, or at an operand
 * that asks to stop.
 */
#include "arguments.h"

namespace ostrevin_host {

namespace {

bool isOption(const std::string& arg)
{
    // A lone "-" is one character long, so it counts as a value or an operand, not an option.
    return arg.size() > 1 && arg[0] == '-';
}

const ArgumentOption* find(const std::vector<ArgumentOption>& options, const std::string& name)
{
    for (const ArgumentOption& o : options)
        for (const std::string& n : o.names)
            if (n == name) return &o;
    return nullptr;
}

} // namespace

bool readArguments(const std::vector<std::string>& args, const std::vector<ArgumentOption>& options,
                   const std::function<Operand(const std::string& operand, std::string* error)>& operand,
                   std::string* error, std::size_t* stoppedAt)
{
    if (stoppedAt) *stoppedAt = args.size();
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        if (!isOption(name)) {
            const Operand o = operand(name, error);
            if (o == Operand::Refused) return false;
            if (o == Operand::Stop) {
                if (stoppedAt) *stoppedAt = i + 1;
                return true;
            }
            continue;
        }
        // --name=VALUE (and -c=VALUE) gives a value that may start with '-'.
        std::string inlineValue;
        bool hasInline = false;
        const std::size_t eq = name.find('=');
        // eq > 1 requires at least two characters before '='. "-c=x" splits into -c and x, while
        // "-=x" stays whole and is then an unknown option.
        if (eq != std::string::npos && eq > 1) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
            hasInline = true;
        }
        const ArgumentOption* option = find(options, name);
        if (!option) {
            *error = "unknown option " + name;
            return false;
        }
        auto refuse = [&](const std::string& why) {
            *error = why.empty() ? option->needs : why;
            return false;
        };
        std::string why;
        switch (option->kind) {
        case ArgumentOption::Flag:
            if (hasInline) return refuse(name + " takes no value");
            if (!option->take("", &why)) return refuse(why);
            break;
        case ArgumentOption::Value: {
            std::string value;
            // A separate value is taken only when it is not itself an option, so "--plugins
            // --trace" is refused with the needs text.
            if (hasInline) value = inlineValue;
            else if (i + 1 < args.size() && !isOption(args[i + 1])) value = args[++i];
            else return refuse("");
            if (!option->take(value, &why)) return refuse(why);
            break;
        }
        case ArgumentOption::Values: {
            bool any = false;
            if (hasInline) {
                if (!option->take(inlineValue, &why)) return refuse(why);
                any = true;
            }
            // A value that take refuses ends the list without an error. Because i is not advanced,
            // that argument is read again as the next one.
            while (i + 1 < args.size() && !isOption(args[i + 1]) && option->take(args[i + 1], &why)) {
                ++i;
                any = true;
            }
            if (!any) return refuse("");
            break;
        }
        }
    }
    return true;
}

} // namespace ostrevin_host
