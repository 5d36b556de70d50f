#include "checks/command_words.h"

#include "language.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>

namespace ostrevin_host {
namespace validator {

const char* const kSweepWait = "wait 5";

namespace {

bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Appends the words of `text` that `seen` does not hold yet.
void addWords(const std::string& text, std::set<std::string>& seen, std::vector<std::string>& out)
{
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        if (!isWordChar(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && isWordChar(text[end])) ++end;
        const std::size_t length = end - i;
        if (length >= 2 && length <= 32) {
            std::string word = text.substr(i, length);
            if (seen.insert(word).second) out.push_back(std::move(word));
        }
        i = end;
    }
}

// Little-endian fields of a module's headers; 0 past the end of the file,
// which no header of a sound module points to.
std::uint64_t field(const std::string& bytes, std::uint64_t at, int size)
{
    if (at > bytes.size() || static_cast<std::uint64_t>(size) > bytes.size() - at) return 0;
    std::uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<unsigned>(i)]);
    return v;
}

// A section's bytes, or "" when the header points outside the file.
std::string sectionBytes(const std::string& bytes, std::uint64_t offset, std::uint64_t size)
{
    if (offset > bytes.size() || size > bytes.size() - offset) return std::string();
    return bytes.substr(offset, size);
}

// The read-only sections of an ELF module: ".rodata" and its parts
// (".rodata.str1.1" and the like, which a linker may keep apart).
std::vector<std::string> elfReadOnly(const std::string& bytes)
{
    std::vector<std::string> out;
    const bool is64 = bytes[4] == 2;
    if ((bytes[4] != 1 && !is64) || bytes[5] != 1) return out;  // 32 or 64 bit, little endian
    const std::uint64_t shoff = is64 ? field(bytes, 0x28, 8) : field(bytes, 0x20, 4);
    const std::uint64_t shentsize = field(bytes, is64 ? 0x3A : 0x2E, 2);
    const std::uint64_t shnum = field(bytes, is64 ? 0x3C : 0x30, 2);
    const std::uint64_t shstrndx = field(bytes, is64 ? 0x3E : 0x32, 2);
    if (!shoff || shentsize < (is64 ? 64u : 40u) || shstrndx >= shnum) return out;
    auto header = [&](std::uint64_t i, std::uint64_t* name, std::uint64_t* offset, std::uint64_t* size) {
        const std::uint64_t at = shoff + i * shentsize;
        *name = field(bytes, at, 4);
        *offset = is64 ? field(bytes, at + 24, 8) : field(bytes, at + 16, 4);
        *size = is64 ? field(bytes, at + 32, 8) : field(bytes, at + 20, 4);
    };
    std::uint64_t ignored, namesAt, namesSize;
    header(shstrndx, &ignored, &namesAt, &namesSize);
    const std::string names = sectionBytes(bytes, namesAt, namesSize);
    for (std::uint64_t i = 0; i < shnum; ++i) {
        std::uint64_t name, offset, size;
        header(i, &name, &offset, &size);
        if (name >= names.size()) continue;
        const std::string sectionName = names.c_str() + name;
        if (sectionName == ".rodata" || sectionName.rfind(".rodata.", 0) == 0)
            out.push_back(sectionBytes(bytes, offset, size));
    }
    return out;
}

// The ".rdata" section of a PE module, read from its headers by hand.
std::vector<std::string> peReadOnly(const std::string& bytes)
{
    std::vector<std::string> out;
    const std::uint64_t pe = field(bytes, 0x3C, 4);
    if (field(bytes, pe, 4) != 0x00004550) return out;  // "PE\0\0"
    const std::uint64_t sections = field(bytes, pe + 6, 2);
    const std::uint64_t optional = field(bytes, pe + 20, 2);
    const std::uint64_t table = pe + 24 + optional;
    for (std::uint64_t i = 0; i < sections; ++i) {
        const std::uint64_t at = table + i * 40;
        if (at + 40 > bytes.size()) break;
        const std::string name = bytes.substr(at, 8).c_str();
        if (name != ".rdata") continue;
        const std::uint64_t virtualSize = field(bytes, at + 8, 4), rawSize = field(bytes, at + 16, 4);
        // The raw data is padded to the file's alignment; the virtual size
        // is what the section holds (0 in some linkers' output).
        const std::uint64_t size = virtualSize && virtualSize < rawSize ? virtualSize : rawSize;
        out.push_back(sectionBytes(bytes, field(bytes, at + 20, 4), size));
    }
    return out;
}

} // namespace

std::vector<std::string> textWords(const std::string& text)
{
    std::set<std::string> seen;
    std::vector<std::string> out;
    addWords(text, seen, out);
    return out;
}

std::vector<std::string> readOnlyDataWords(const std::string& bytes)
{
    std::vector<std::string> sections;
    if (bytes.size() >= 64 && bytes.compare(0, 4, "\x7f" "ELF") == 0) sections = elfReadOnly(bytes);
    else if (bytes.size() >= 64 && bytes.compare(0, 2, "MZ") == 0) sections = peReadOnly(bytes);
    std::set<std::string> seen;
    std::vector<std::string> out;
    // Each text constant ends at its NUL: a word never runs from one into
    // the next.
    for (const std::string& s : sections) addWords(s, seen, out);
    return out;
}

std::vector<std::string> moduleWords(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return readOnlyDataWords(bytes);
}

std::vector<std::string> commandWords(const std::string& name, const std::string& description,
                                      const std::vector<std::string>& completed,
                                      const std::vector<std::string>& module)
{
    std::set<std::string> seen{name};
    std::vector<std::string> out;
    addWords(description, seen, out);
    for (const std::string& word : completed)
        if (seen.insert(word).second) out.push_back(word);
    for (const std::string& word : module)
        if (seen.insert(word).second) out.push_back(word);
    if (out.size() > kWordsPerCommand) out.resize(kWordsPerCommand);
    return out;
}

std::vector<std::string> sweepLines(const std::string& name, const std::vector<std::string>& words, int strictness)
{
    std::vector<std::string> out;
    const std::string command = asWord(name);
    auto add = [&](const std::string& line) {
        out.push_back(line);
        out.push_back(kSweepWait);
    };
    add(command);
    if (strictness < 5) return out;
    for (const std::string& w : words) {
        const std::string line = command + " " + asWord(w);
        add(line);
        add(line + " 1");
        // The number a player types that code divides by.
        add(line + " 0");
        add(line + " abc");
    }
    if (strictness < 10) return out;
    const std::size_t paired = std::min<std::size_t>(words.size(), 8);
    for (std::size_t i = 0; i < paired; ++i)
        for (std::size_t j = 0; j < paired; ++j)
            if (i != j) add(command + " " + asWord(words[i]) + " " + asWord(words[j]));
    static const std::string kinds[] = {"-1", "1e30", "", std::string(300, 'x'), "a b;c\"d\\e\t"};
    for (const std::string& w : words)
        for (const std::string& kind : kinds) add(command + " " + asWord(w) + " " + asWord(kind));
    return out;
}

} // namespace validator
} // namespace ostrevin_host
