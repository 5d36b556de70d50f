/*
 * Reads config.cfg into a map of names to values and remembers, for each path, its lines, whether
 * it could be read and whether it began with a byte-order mark, so that writeConfig can rebuild
 * the file around new values. found() holds that memory for the whole process, keyed by the path
 * text exactly. A path writeConfig was never given through readConfig gets a default entry:
 * readable, no lines, so a fresh file is written with a header comment. After each successful
 * save, the text written becomes the new line list, so the next save starts from it.
 */
#include "config_file.h"

#include "atomic_file.h"
#include "language.h"
#include "open_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace ostrevin_host {

namespace {

// Compared against the first three bytes of the text, and written back before everything else when
// the file had it.
const char* const kBom = "\xEF\xBB\xBF";

// One line of the file as read: a setting, or a line kept as it is (a
// comment, a blank line, a line that could not be read).
struct Line {
    // Keeps the '\r' of a CRLF line, so that writeConfig can end the rewritten setting with "\r\n"
    // again.
    std::string raw;   // without its line feed
    std::string name;  // the setting's name
    // Set only for lines that parseSetting accepted; name means something only then.
    bool setting = false;
};

// What readConfig found in a file, for the save that follows.
struct Found {
    bool readable = true;
    bool bom = false;  // the file started with a UTF-8 byte-order mark
    std::string reason;
    std::vector<Line> lines;
};

// A function-local static, so the map exists at its first use whatever the order of static
// initialisation. Two spellings of the same file are two entries.
std::map<std::string, Found>& found()
{
    static std::map<std::string, Found> files;
    return files;
}

// NAME VALUE, and nothing else: one command of two words.
bool parseSetting(const std::string& line, std::string* name, std::string* value)
{
    // A setting must have zero separators, parse in the File dialect into exactly one command, and
    // that command must have exactly two words; a line of three words fails and is kept as it is.
    Commands commands;
    std::string error;
    if (separatorCount(line) != 0 || !splitLine(line, &commands, &error, Dialect::File) || commands.size() != 1 ||
        commands[0].size() != 2)
        return false;
    *name = commands[0][0];
    *value = commands[0][1];
    return true;
}

// A blank or whitespace-only line counts as a comment, like one whose first non-blank characters
// are "//"; compare stops at the string's end, so a lone "/" is no comment.
bool comment(const std::string& line)
{
    std::size_t first = line.find_first_not_of(" \t\r");
    return first == std::string::npos || line.compare(first, 2, "//") == 0;
}

// A last line without a line feed is still taken, but a trailing "\n" adds no empty line, as the
// loop stops once start reaches the end. Lines are numbered from 1 for the messages. A repeated
// name overwrites its map entry, so the later value wins, while both lines stay marked as
// settings.
std::vector<Line> splitLines(const std::string& text, std::map<std::string, std::string>* values,
                             const std::string& path, std::vector<std::string>* problems,
                             const char* skipped = "not read, and kept in the file as it is")
{
    std::vector<Line> lines;
    std::size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        Line line;
        line.raw = text.substr(start, end - start);
        start = end + 1;
        std::string content = line.raw;
        // The '\r' is dropped only for parsing; raw keeps it.
        if (!content.empty() && content.back() == '\r') content.pop_back();
        std::string name, value;
        if (!comment(content)) {
            if (parseSetting(content, &name, &value)) {
                line.setting = true;
                line.name = name;
                (*values)[name] = value;
            } else if (problems) {
                problems->push_back(path + ":" + std::to_string(number) +
                                    ": not NAME \"VALUE\"; " + skipped);
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

std::string configWord(const std::string& text, bool isName)
{
    // A name goes through asWord, which leaves it bare when it reads back so; a value always goes
    // through quoteText.
    return isName ? asWord(text, Dialect::File) : quoteText(text, Dialect::File);
}

std::map<std::string, std::string> readSettingLines(const std::string& text, const std::string& path,
                                                    const std::string& skipped, std::vector<std::string>* problems)
{
    std::map<std::string, std::string> values;
    // Only the values are wanted: the line list is dropped and nothing is stored in found().
    splitLines(text, &values, path, problems, skipped.c_str());
    return values;
}

bool configReadable(const std::string& path)
{
    // A path that readConfig never saw counts as readable.
    auto file = found().find(path);
    return file == found().end() || file->second.readable;
}

std::string unwritableFolder(const std::string& folder, const std::string& reason)
{
    return "cannot write to the data folder " + folder + ": " + reason + "; the settings of this run cannot be saved";
}

std::map<std::string, std::string> readConfig(const std::string& path, std::vector<std::string>* problems,
                                              bool checkFolder)
{
    std::map<std::string, std::string> values;
    // The entry is reset, so a second read of the same path forgets the earlier lines, mark and
    // failure.
    Found& file = found()[path];
    file = Found();
    const std::string folder = std::filesystem::path(path).has_parent_path()
                                   ? std::filesystem::path(path).parent_path().string()
                                   : std::string(".");

    // Opened without waiting, and read only when it is a regular file of a
    // size that can be held: a FIFO or a device would hang or fill memory.
    std::string text;
    const OpenedFile opened = openRegularFile(path);
    if (opened.kind == OpenedFile::Failed) {
        file.readable = false;
        file.reason = std::generic_category().message(opened.error);
    } else if (opened.kind == OpenedFile::Folder) {
        file.readable = false;
        file.reason = std::generic_category().message(EISDIR);
    } else if (opened.kind == OpenedFile::Other) {
        file.readable = false;
        file.reason = "it is " + opened.what + ", not a file";
    } else if (opened.kind == OpenedFile::Regular && opened.size > kConfigLimit) {
        file.readable = false;
        // kConfigLimit >> 20 turns bytes into MiB: (256 << 20) >> 20 gives "larger than 256 MiB".
        file.reason = "it is larger than " + std::to_string(kConfigLimit >> 20) + " MiB";
    } else if (opened.kind == OpenedFile::Regular) {
        text.reserve(std::size_t(opened.size));
        int failure = 0;
        if (!readAll(opened.fd, kConfigLimit, &text, &failure)) {
            file.readable = false;
            file.reason = std::generic_category().message(failure);
        } else if (text.size() > kConfigLimit) {  // it grew while read
            file.readable = false;
            file.reason = "it is larger than " + std::to_string(kConfigLimit >> 20) + " MiB";
        }
        // Closed after either outcome of the read.
        closeFile(opened.fd);
    }
    // A kind not matched above leaves the file readable with empty text: no values and no lines,
    // so writeConfig later starts the file with its header comment.
    if (!file.readable) {
        problems->push_back("cannot read " + path + ": " + file.reason +
                            "; the host starts without its settings and will not save over it");
        // Returns before the folder check, so an unreadable file gives this one problem only.
        return values;
    }
    // A byte-order mark at the start is no part of the first line, and is
    // written back at the save.
    if (text.compare(0, 3, kBom) == 0) {
        file.bom = true;
        text.erase(0, 3);
    }
    file.lines = splitLines(text, &values, path, problems);

    std::string reason;
    // folderWritable also creates the folder when it is missing.
    if (checkFolder && !folderWritable(folder, &reason)) problems->push_back(unwritableFolder(folder, reason));
    return values;
}

bool writeConfig(const std::string& path, const std::map<std::string, std::string>& values, std::string* error,
                 FolderLocking locking)
{
    Found& file = found()[path];
    if (!file.readable) {
        *error = "not saved: " + path + " could not be read at start (" + file.reason + "), and is left as it is";
        return false;
    }
    std::string text = file.bom ? kBom : "";
    // The header goes in only when no lines were kept: an empty file, or a path never read.
    if (file.lines.empty()) text += "// Saved console variables of ostrevin-host, one a line: NAME \"VALUE\"\n";
    std::map<std::string, bool> written;
    for (const Line& line : file.lines) {
        if (!line.setting) {
            text += line.raw + "\n";
            continue;
        }
        auto value = values.find(line.name);
        // Example: lines a 1, b 2, a 3 with values {a: 9} give a "9" in the first line's place;
        // b's line and the second a line are dropped.
        if (value == values.end() || written[line.name]) continue;  // gone, or said once already
        written[line.name] = true;
        const bool crlf = !line.raw.empty() && line.raw.back() == '\r';
        text += configWord(line.name, true) + " " + configWord(value->second, false) + (crlf ? "\r\n" : "\n");
    }
    // Names not yet written follow in the map's sorted order, each ending in "\n" whatever the
    // file's other lines use.
    for (const auto& kv : values)
        if (!written.count(kv.first)) text += configWord(kv.first, true) + " " + configWord(kv.second, false) + "\n";

    // The data folder, made at start, may have gone since.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    // A failure here is ignored: when the folder is still missing, writeFileAtomically fails and
    // reports it. parent_path is empty for a bare file name, which needs no folder.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (!writeFileAtomically(path, text, error, locking)) return false;
    std::map<std::string, std::string> saved;
    // The appended names now become setting lines in their places for the next save; the bom flag
    // stays as read.
    file.lines = splitLines(text, &saved, path, nullptr);
    return true;
}

} // namespace ostrevin_host
