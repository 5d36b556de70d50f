// The words a plugin's command takes, as the fuzzer and its command sweep
// guess them: from the command's description, from the module's own text
// constants (its read-only data), and from what the console completes after
// the command's name; and the sweep's console lines made of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ostrevin_host {
namespace validator {

/// How many words a command's dictionary holds at most: the sweep runs each
/// of them, so a module with thousands of text constants still sweeps in a
/// moment.
constexpr std::size_t kWordsPerCommand = 32;

/// The words of a text: each run of 2 to 32 word characters
/// (`[A-Za-z0-9_-]`), in the order they first appear, each once. A longer
/// run is no word (a hash, a base64 blob), and gives none.
std::vector<std::string> textWords(const std::string& text);

/// The words of a module file's read-only data, as textWords finds them in
/// the `.rodata` sections of an ELF module (32 or 64 bit, little endian) or
/// the `.rdata` section of a PE one, whichever `bytes` holds; none for any
/// other file, or one whose headers point outside it. Either format is read
/// on every platform.
std::vector<std::string> readOnlyDataWords(const std::string& bytes);

/// readOnlyDataWords of the file at `path`; none when it cannot be read.
std::vector<std::string> moduleWords(const std::string& path);

/// A command's dictionary: the words of its description first (a usage such
/// as "NAME add [N] | reset" names its sub-commands), then those the
/// console completed after its name, then the module's; without the
/// command's own name, each once, at most kWordsPerCommand.
std::vector<std::string> commandWords(const std::string& name, const std::string& description,
                                      const std::vector<std::string>& completed,
                                      const std::vector<std::string>& module);

/// The console lines of the sweep of one command, in a fixed order (the
/// name and each word written as the console reads them back, whatever
/// bytes they hold), each followed by "wait 5" so that what it set on the
/// game clock runs: at strictness 1 to 4 the command alone; from 5 also each
/// word followed by nothing, by a number ("1") and by a word that is no
/// number; at 10 also each pair of the first words, and each word followed
/// by zero, a negative, a huge, an empty, a very long argument and one of
/// bytes that need quoting.
std::vector<std::string> sweepLines(const std::string& name, const std::vector<std::string>& words, int strictness);

/// The game clock's step after each line of the sweep: longer than the
/// timer that a sub-command given the sweep's number ("1") sets.
extern const char* const kSweepWait;

} // namespace validator
} // namespace ostrevin_host
