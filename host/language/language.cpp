/*
 * Reads and writes the console language. One Scanner pass over a line collects the finished
 * commands, the words of the command still open and the word still open. splitLine, separatorCount
 * and wordsAtCursor each take a different part of that state after the same scan. quoteText,
 * isBareWord and asWord write a text back as one word that the scan reads as exactly that text.
 * escapeText turns any bytes into something printable, and completeWord uses wordsAtCursor to find
 * where the typed word starts before it chooses between replacing that word and listing the
 * candidates.
 */
#include "language.h"

#include <cstdint>

namespace ostrevin_host {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The one reader of the language. It walks a line once and keeps, at every
// point, the words of the command it is in and the word it is in; splitLine
// takes what it finished, wordsAtCursor what it was in the middle of.
struct Scanner {
    explicit Scanner(Dialect d) : dialect(d) {}

    Dialect dialect;
    // Holds only commands with at least one word, because endCommand leaves empty ones out.
    Commands commands;
    std::vector<std::string> words;  // of the command being read
    std::string word;                // being read, unquoted
    // Set on the first character of a word, whether bare text or an opening quote, and moved past
    // each space or ';'. After a scan it is the start of the word the line ends in.
    std::size_t wordStart = 0;       // where it starts in the line
    // inWord turns true at a quote too, so "" ends as an empty word. inQuote is still true at the
    // end of a line whose quote is not closed.
    bool inWord = false, inQuote = false;
    // Counts every ';' outside quotes, including those between empty commands.
    std::size_t separators = 0;

    void endWord()
    {
        // Only a started word is pushed, so runs of white space add nothing, while "" is pushed
        // because its quote set inWord.
        if (inWord) words.push_back(word);
        word.clear();
        inWord = false;
    }
    void endCommand()
    {
        endWord();
        if (!words.empty()) commands.push_back(words);
        words.clear();
    }

    // The escaped character that a backslash at `i` stands for inside
    // quotes, or 0 when the backslash is itself.
    char escaped(const std::string& line, std::size_t i) const
    {
        // A backslash at the very end of the line has nothing after it and stays itself.
        if (i + 1 >= line.size()) return 0;
        const char e = line[i + 1];
        // Both dialects share \" and \\, so a quote closes at the same character in both; only the
        // File form turns r and n into line breaks.
        if (e == '"' || e == '\\') return e;
        if (dialect == Dialect::File && e == 'r') return '\r';
        if (dialect == Dialect::File && e == 'n') return '\n';
        return 0;
    }

    void scan(const std::string& line)
    {
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            // Inside quotes white space and ';' are kept; only the closing quote or a known escape
            // is special.
            if (inQuote) {
                // Closing the quote does not end the word: bare text right after it joins, so "a"b
                // reads as ab.
                if (c == '"') {
                    inQuote = false;
                } else if (c == '\\' && escaped(line, i)) {
                    word += escaped(line, i);
                    ++i;
                } else {
                    word += c;
                }
            } else if (c == '"') {
                // A quote after bare text continues the same word, so its start stays at the bare
                // text.
                if (!inWord) wordStart = i;
                inQuote = inWord = true;  // "" is a word of its own, the empty text
            } else if (c == ';') {
                ++separators;
                endCommand();
                wordStart = i + 1;
            } else if (isSpace(c)) {
                endWord();
                wordStart = i + 1;
            } else {
                if (!inWord) wordStart = i;
                word += c;
                inWord = true;
            }
        }
    }
};

} // namespace

bool splitLine(const std::string& line, Commands* commands, std::string* error, Dialect dialect)
{
    Scanner s(dialect);
    s.scan(line);
    // Cleared before the quote check, so a failed split leaves commands empty.
    commands->clear();
    if (s.inQuote) {
        *error = "a double quote is not closed";
        return false;
    }
    // Flushes the last word and command, which no ';' ended.
    s.endCommand();
    *commands = std::move(s.commands);
    return true;
}

bool isComment(const std::string& line)
{
    std::size_t first = 0;
    while (first < line.size() && isSpace(line[first])) ++first;
    // At the end of the string compare reads an empty part, so a blank line is no comment.
    return line.compare(first, 2, "//") == 0;
}

std::size_t separatorCount(const std::string& line)
{
    // The Line dialect is enough here: both dialects close quotes at the same characters, so a
    // line of config.cfg gets the same count of ';' outside quotes.
    Scanner s(Dialect::Line);
    s.scan(line);
    return s.separators;
}

WordsAtCursor wordsAtCursor(const std::string& beforeCursor)
{
    Scanner s(Dialect::Line);
    s.scan(beforeCursor);
    WordsAtCursor at;
    // Only the words of the last command remain, because each ';' cleared them.
    at.before = std::move(s.words);
    at.partial = std::move(s.word);
    // After white space or a ';' the cursor starts a new empty word at the end of the text. For
    // example, "set a" gives start 4 and partial "a", while "set a " gives start 6 and partial "".
    at.start = s.inWord ? s.wordStart : beforeCursor.size();
    return at;
}

std::string quoteText(const std::string& text, Dialect dialect)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (dialect == Dialect::File && c == '\r') {
            out += "\\r";
        } else if (dialect == Dialect::File && c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

bool isBareWord(const std::string& text)
{
    // A word starting with "//" would make its line a comment, so it must be quoted.
    if (text.empty() || text.compare(0, 2, "//") == 0) return false;
    for (char c : text)
        if (isSpace(c) || c == ';' || c == '"' || c == '\\') return false;
    return true;
}

std::string asWord(const std::string& text, Dialect dialect)
{
    return isBareWord(text) ? text : quoteText(text, dialect);
}

std::string escapeText(const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    auto escapeByte = [&](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Control bytes and DEL: the three common ones get short escapes, the rest become \xHH.
        if (c < 0x20 || c == 0x7f) {
            if (c == '\n') out += "\\n";
            else if (c == '\t') out += "\\t";
            else if (c == '\r') out += "\\r";
            else escapeByte(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        // A UTF-8 sequence: its length, its shortest form, no surrogates,
        // nothing above U+10FFFF, and no C1 control (U+0080 to U+009F).
        std::size_t len = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
        // Lead bytes c0, c1 and f5 to ff get length 0, and a sequence cut off by the end of the
        // text is invalid at once.
        bool valid = len > 0 && i + len <= n;
        std::uint32_t code = valid ? (c & (0x7f >> len)) : 0;
        for (std::size_t k = 1; valid && k < len; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xc0) != 0x80) valid = false;
            // For example, é is c3 a9: the lead keeps 0x03, and (0x03 << 6) | 0x29 gives 0xe9,
            // which is kept as it is.
            code = (code << 6) | (d & 0x3f);
        }
        // The C1 test only matters for two-byte sequences, since three bytes already start at
        // 0x800.
        if (valid && ((len == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) ||
                      (len == 4 && (code < 0x10000 || code > 0x10ffff)) || (code >= 0x80 && code <= 0x9f)))
            valid = false;
        if (!valid) {
            // Only the lead byte is escaped, and the bytes after it are looked at again on their
            // own. So c2 85 (code 0x85, a C1 control) shows as \xc2\x85.
            escapeByte(c);
            ++i;
            continue;
        }
        out.append(text, i, len);
        i += len;
    }
    return out;
}

CompletionEdit completeWord(const std::string& beforeCursor, const std::vector<std::string>& candidates,
                            bool spaceFollows)
{
    CompletionEdit edit;
    // With no candidate, kind stays Nothing and start stays 0.
    if (candidates.empty()) return edit;
    edit.start = wordsAtCursor(beforeCursor).start;
    // What is typed, opening quote included, so that it compares with candidates as asWord writes
    // them.
    const std::string typed = beforeCursor.substr(edit.start);
    if (candidates.size() == 1) {
        const std::string& only = candidates[0];
        // A folder gets no trailing space, so a further Tab can go on into it.
        const bool folder = (only.size() >= 1 && only.back() == '/') ||
                            (only.size() >= 2 && only.compare(only.size() - 2, 2, "/\"") == 0);
        edit.kind = CompletionEdit::Replace;
        edit.text = only + (folder || spaceFollows ? "" : " ");
        return edit;
    }
    // Shrinks to the longest prefix that all candidates share.
    std::string common = candidates[0];
    for (const std::string& c : candidates) {
        std::size_t k = 0;
        while (k < common.size() && k < c.size() && common[k] == c[k]) ++k;
        common.resize(k);
    }
    // Replaces only when the candidates agree on more than is typed. Typed "s" with "sv_a" and
    // "sv_b" gives "sv_"; typed "sv_" gives List.
    if (common.size() > typed.size() && common.compare(0, typed.size(), typed) == 0) {
        edit.kind = CompletionEdit::Replace;
        edit.text = common;
    } else {
        edit.kind = CompletionEdit::List;
    }
    return edit;
}

} // namespace ostrevin_host
