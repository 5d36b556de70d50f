// The words the fuzzer gives a command: from its description, from the
// module's read-only data (an ELF and a PE module made here byte by byte,
// and the built Quorbel), from completion; and the sweep's lines of them.
#include "checks/command_words.h"

#include "language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrevin_host {
namespace testing {
namespace {

using validator::commandWords;
using validator::kWordsPerCommand;
using validator::moduleWords;
using validator::readOnlyDataWords;
using validator::sweepLines;
using validator::textWords;

typedef std::vector<std::string> Words;

// A linear search; the word lists here are small.
bool has(const Words& words, const std::string& w)
{
    return std::find(words.begin(), words.end(), w) != words.end();
}

TEST(CommandWordsTest, TheWordsOfAText)
{
    struct Row {
        std::string text;
        Words words;
    } rows[] = {
        {"stranger add [N] | reset | show | label TEXT | timer N",
         {"stranger", "add", "reset", "show", "label", "TEXT", "timer"}},
        {"set-mode fast_lane; set-mode again", {"set-mode", "fast_lane", "again"}},
        {"a b c", {}},
        {"x12 " + std::string(32, 'w') + " " + std::string(33, 'y') + " end", {"x12", std::string(32, 'w'), "end"}},
        {"caf\xc3\xa9 ok", {"caf", "ok"}},
        {"", {}},
    };
    // From these rows: a word is a run of letters, digits, '_' or '-' of 2 to 32 characters;
    // single letters, "[N]" and a 33-character run are dropped, a repeat comes once in first-seen
    // order, and a non-ASCII byte ends a word.
    for (const Row& r : rows) EXPECT_EQ(textWords(r.text), r.words) << r.text;
}

// A little-endian field written into `bytes` at `at`.
void put(std::string& bytes, std::size_t at, std::uint64_t value, int size)
{
    // Grows the buffer with zeros when the field reaches past its end, so a header field can be
    // written before the bytes it points to exist.
    if (bytes.size() < at + static_cast<std::size_t>(size)) bytes.resize(at + static_cast<std::size_t>(size), '\0');
    // Lowest byte first: the value 0x1234 of size 2 becomes 0x34 then 0x12.
    for (int i = 0; i < size; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

struct Section {
    std::string name, data;
};

// An ELF module of these sections, 32 or 64 bit, with its table of
// section names last.
std::string elfModule(const std::vector<Section>& sections, bool is64)
{
    // The names table starts with a NUL so offset 0 is the empty name of the null section; each
    // section's offset in it is recorded as its name is appended.
    std::string names(1, '\0');
    std::vector<std::size_t> nameAt;
    for (const Section& s : sections) {
        nameAt.push_back(names.size());
        names += s.name + '\0';
    }
    const std::size_t namesName = names.size();
    names += std::string(".shstrtab") + '\0';
    // ELF magic, then class 2 for 64-bit or 1 for 32-bit, little-endian data and version 1.
    std::string bytes = std::string("\x7f" "ELF") + char(is64 ? 2 : 1) + char(1) + char(1);
    // Both classes reserve 64 bytes of header, so section data starts at 64 either way.
    bytes.resize(64, '\0');
    std::vector<std::size_t> dataAt;
    for (const Section& s : sections) {
        dataAt.push_back(bytes.size());
        bytes += s.data;
    }
    const std::size_t namesAt = bytes.size();
    bytes += names;
    // The section table starts on an 8-byte boundary.
    bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
    // Entries are 64 or 40 bytes; count covers the null section, each given section and the names
    // section.
    const std::size_t table = bytes.size(), entry = is64 ? 64 : 40, count = sections.size() + 2;
    // The file header gets the table's offset, the entry size, the entry count and the index of
    // the names section.
    put(bytes, is64 ? 0x28 : 0x20, table, is64 ? 8 : 4);
    put(bytes, is64 ? 0x3A : 0x2E, entry, 2);
    put(bytes, is64 ? 0x3C : 0x30, count, 2);
    put(bytes, is64 ? 0x3E : 0x32, count - 1, 2);
    bytes.resize(table + entry * count, '\0');  // entry 0 is the null section
    // Only the name, file offset and size of an entry are set; type and flags stay zero, so only
    // names tell the sections apart.
    auto header = [&](std::size_t i, std::size_t name, std::size_t offset, std::size_t size) {
        const std::size_t at = table + i * entry;
        put(bytes, at, name, 4);
        put(bytes, at + (is64 ? 24 : 16), offset, is64 ? 8 : 4);
        put(bytes, at + (is64 ? 32 : 20), size, is64 ? 8 : 4);
    };
    for (std::size_t i = 0; i < sections.size(); ++i) header(i + 1, nameAt[i], dataAt[i], sections[i].data.size());
    // The names section is the last entry, matching the index written at 0x3E or 0x32.
    header(count - 1, namesName, namesAt, names.size());
    return bytes;
}

// A PE module of these sections; each section's raw data is padded with
// `padding` beyond its virtual size, as a linker pads it to the file's
// alignment.
std::string peModule(const std::vector<Section>& sections, const std::string& padding)
{
    // "MZ" padded to 0x40 bytes, with the field at 0x3C pointing to the PE signature just after.
    std::string bytes = "MZ";
    bytes.resize(0x40, '\0');
    put(bytes, 0x3C, 0x40, 4);
    bytes += std::string("PE") + '\0' + '\0';
    // A 16-byte optional header of zeros, skipped by its size field.
    const std::size_t pe = 0x40, optional = 16;
    // After the 4-byte signature, the section count sits at offset 6 and the optional header's
    // size at 20.
    put(bytes, pe + 6, sections.size(), 2);
    put(bytes, pe + 20, optional, 2);
    // The section table follows the signature, the 20-byte file header and the optional header.
    const std::size_t table = pe + 24 + optional;
    bytes.resize(table + 40 * sections.size(), '\0');
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::size_t at = table + 40 * i;
        // A name is cut to the 8 bytes its field holds.
        for (std::size_t c = 0; c < sections[i].name.size() && c < 8; ++c) bytes[at + c] = sections[i].name[c];
        // Virtual size is the real data; raw size adds the padding; the raw data's offset is the
        // current end, where it is appended next.
        put(bytes, at + 8, sections[i].data.size(), 4);
        put(bytes, at + 16, sections[i].data.size() + padding.size(), 4);
        put(bytes, at + 20, bytes.size(), 4);
        bytes += sections[i].data + padding;
    }
    return bytes;
}

TEST(CommandWordsTest, TheWordsOfAModulesReadOnlyDataOnly)
{
    // The explicit length 26 keeps the embedded NULs.
    const std::string rodata = std::string("add\0reset\0x\0stranger_late\0", 26);
    const std::string code = "hidden_code_word";
    const std::vector<Section> elf = {{".text", code}, {".rodata", rodata}, {".rodata.str1.1", "merged"}};
    // Words from .rodata and .rodata.str1.1 but none from .text; "x" is too short.
    const Words found = {"add", "reset", "stranger_late", "merged"};
    EXPECT_EQ(readOnlyDataWords(elfModule(elf, true)), found);
    EXPECT_EQ(readOnlyDataWords(elfModule(elf, false)), found);
    // Cut to 25 bytes, the last string has no closing NUL and is still found.
    const std::vector<Section> pe = {{".text", code}, {".rdata", rodata.substr(0, 25)}, {".data", "writable"}};
    // The padding beyond the virtual size and the writable .data section give no words.
    EXPECT_EQ(readOnlyDataWords(peModule(pe, "padword")), (Words{"add", "reset", "stranger_late"}));
}

TEST(CommandWordsTest, NoWordsFromAFileThatIsNoModuleOrPointsOutsideItself)
{
    std::string cut = elfModule({{".rodata", "word"}}, true);
    // Points the section table past the file's end.
    put(cut, 0x28, cut.size() + 4096, 8);  // its section table past the end
    std::string far = peModule({{".rdata", "word"}}, "");
    // Points to a PE signature past the file's end.
    put(far, 0x3C, far.size() + 64, 4);
    for (const std::string& bytes : {std::string(), std::string(200, 'a'), cut, far, std::string("\x7f" "ELF")})
        EXPECT_TRUE(readOnlyDataWords(bytes).empty());
    // A module that cannot be opened gives no words rather than an error.
    EXPECT_TRUE(moduleWords("/nonexistent/module.so").empty());
}

TEST(CommandWordsTest, TheBuiltModulesTextConstants)
{
    // Quorbel's variables and its command are named by text constants.
    const Words words = moduleWords(QUORBEL_MODULE);
    for (const char* w : {"quorbel_scale_blue", "quorbel_enabled_orange", "change_quorbel"}) EXPECT_TRUE(has(words, w)) << w;
}

TEST(CommandWordsTest, ADictionaryInItsOrderWithoutTheName)
{
    Words module;
    for (int i = 0; i < 100; ++i) module.push_back("m" + std::to_string(i));
    // 101 module words, with "add" first.
    module.insert(module.begin(), "add");
    const Words words = commandWords("stranger", "stranger add [N] | reset", {"reset", "done"}, module);
    ASSERT_EQ(words.size(), kWordsPerCommand);
    // Description words come first, then completion words, then module words; "reset" and "add"
    // appear once, and the command's own name is left out.
    EXPECT_EQ(Words(words.begin(), words.begin() + 5), (Words{"add", "reset", "done", "m0", "m1"}));
    EXPECT_FALSE(has(words, "stranger"));
}

// The name and words of each command line of a sweep, unquoted, and
// whether a wait follows each.
std::vector<Words> commandsOf(const Words& lines)
{
    // Sweep lines alternate a command and "wait 5"; each command line must split into exactly one
    // command and not read as a comment.
    std::vector<Words> out;
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        EXPECT_LT(i + 1, lines.size());
        if (i + 1 < lines.size()) {
            EXPECT_EQ(lines[i + 1], "wait 5");
        }
        Commands commands;
        std::string error;
        EXPECT_TRUE(splitLine(lines[i], &commands, &error) && commands.size() == 1 && !isComment(lines[i]))
            << lines[i];
        if (commands.size() == 1) out.push_back(commands[0]);
    }
    return out;
}

TEST(CommandWordsTest, TheSweepGrowsWithTheStrictness)
{
    const Words words = {"add", "timer", "label"};
    struct Row {
        int strictness;
        std::size_t commands;
        std::vector<Words> includes;
    } rows[] = {
        {1, 1, {{"stranger crash"}}},
        {4, 1, {{"stranger crash"}}},
        {5, 1 + 3 * 4,
         {{"stranger crash", "timer"}, {"stranger crash", "timer", "1"}, {"stranger crash", "add", "0"},
          {"stranger crash", "add", "abc"}}},
        {10, 1 + 3 * 4 + 3 * 2 + 3 * 5,
         {{"stranger crash", "add", "timer"}, {"stranger crash", "label", "add"}, {"stranger crash", "add", "0"},
          {"stranger crash", "timer", "-1"}, {"stranger crash", "add", "1e30"}, {"stranger crash", "label", ""},
          {"stranger crash", "label", std::string(300, 'x')}, {"stranger crash", "add", "a b;c\"d\\e\t"}}},
    };
    // Up to strictness 4 only the bare command runs; at 5 each of the 3 words adds four lines; at
    // 10 each word adds two more and then five more, among them pairs of words and values such as
    // "-1", "1e30", an empty string and 300 characters.
    for (const Row& r : rows) {
        const std::vector<Words> commands = commandsOf(sweepLines("stranger crash", words, r.strictness));
        EXPECT_EQ(commands.size(), r.commands) << r.strictness;
        for (const Words& c : r.includes)
            EXPECT_NE(std::find(commands.begin(), commands.end(), c), commands.end())
                << r.strictness << ": " << c.back();
    }
}

TEST(CommandWordsTest, ANameOfAnyBytesReadsBack)
{
    // Names that start a comment, hold a separator, quotes or a backslash.
    for (const char* name : {"//stranger", "stranger;crash", "say \"hi\"", "back\\slash"}) {
        const std::vector<Words> commands = commandsOf(sweepLines(name, {"go"}, 5));
        ASSERT_FALSE(commands.empty());
        // The first word must be the name as given, so sweepLines has to quote a name that
        // splitLine would otherwise cut or take as a comment.
        for (const Words& c : commands) EXPECT_EQ(c[0], name);
    }
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
