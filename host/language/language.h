// The host's console language, in one place: how a line splits into
// commands and words, how a word is written so that it reads back, how a
// text is made safe to show, and how a completion goes into a line.
//
// A line holds one command, or several separated by ';', or is a comment:
// one whose first text is "//" runs nothing. Words split at
// white space (space, tab, carriage return, line feed). Double quotes keep
// white space and ';' in a word, and a quoted part joins the bare text
// around it into one word ("a"b is ab; "" is the empty word). Inside quotes
// \" and \\ stand for " and \; any other backslash is itself.
//
// config.cfg speaks the same language in its File form, which also knows
// \r and \n inside quotes, so that a value with a line break stays on one
// line of the file. The console's Line form keeps "\n" as the two
// characters it is, so that a path such as "C:\new" means what it says.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ostrevin_host {

/// Which escapes a quoted word knows.
enum class Dialect {
    Line,  ///< a console line: \" and \\ only
    File,  ///< a line of config.cfg: \" \\ \r \n
};

/// The commands of one line, each a list of words (unquoted).
typedef std::vector<std::vector<std::string>> Commands;

/// Splits one line into commands and their words. False, with a reason,
/// when a double quote is left open; `commands` is then empty. Empty
/// commands (";;", a blank line) are left out.
bool splitLine(const std::string& line, Commands* commands, std::string* error, Dialect dialect = Dialect::Line);

/// True when the line is a comment: "//" is its first text after white
/// space. splitLine reads a comment as words ("//" among them); whoever
/// runs lines asks this first.
bool isComment(const std::string& line);

/// How many ';' outside quotes the line holds: config.cfg reads a line with
/// one as no setting.
std::size_t separatorCount(const std::string& line);

/// A text in double quotes, with the escapes of `dialect`: what splitLine
/// reads back as exactly `text`, whatever bytes it holds.
std::string quoteText(const std::string& text, Dialect dialect = Dialect::Line);

/// True when `text` reads back as itself without quotes: not empty, no
/// white space, ';', '"' or '\', and not starting with "//" (a comment).
bool isBareWord(const std::string& text);

/// `text` as one word: bare when isBareWord, else quoted.
std::string asWord(const std::string& text, Dialect dialect = Dialect::Line);

/// A text safe to show on a terminal, for an echo or an error: control
/// characters, DEL and bytes that are no valid UTF-8 written as \n, \t, \r
/// or \xHH; valid UTF-8 (C1 controls excepted) kept as it is.
std::string escapeText(const std::string& text);

/// The command that the text before the cursor ends in.
struct WordsAtCursor {
    std::vector<std::string> before;  ///< its whole words, unquoted (its name first)
    std::string partial;              ///< the word being typed, unquoted ("" after a space)
    std::size_t start = 0;            ///< where that word starts in the text (its opening quote included)
};
WordsAtCursor wordsAtCursor(const std::string& beforeCursor);

/// What Tab does to a line, given the candidates for the word before the
/// cursor (each a whole word as asWord writes it, sorted).
struct CompletionEdit {
    enum Kind {
        Nothing,  ///< no candidate
        Replace,  ///< the text from `start` to the cursor becomes `text`
        List,     ///< the candidates agree no further than what is typed: show them
    } kind = Nothing;
    std::size_t start = 0;
    std::string text;
};
/// One candidate replaces the word, with a space after it unless it is a
/// folder (ends in '/', or '/"' when quoted) or a space follows the cursor
/// already; several complete it as far as they agree.
CompletionEdit completeWord(const std::string& beforeCursor, const std::vector<std::string>& candidates,
                            bool spaceFollows);

} // namespace ostrevin_host
