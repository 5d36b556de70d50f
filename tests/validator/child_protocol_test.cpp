// The messages of a check's child process: each kind and any text come back
// as they were sent, through one line, whatever a plugin wrote around them;
// a line that holds no whole message gives none.
#include "child_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrevin_host {
namespace testing {
namespace {

using validator::ChildMessage;
using validator::decodeMessage;
using validator::encodeMessage;

const ChildMessage::Kind kKinds[] = {ChildMessage::Step,   ChildMessage::ConsoleLine, ChildMessage::Detail,
                                     ChildMessage::Passed, ChildMessage::Failed,      ChildMessage::Skipped,
                                     ChildMessage::Warning, ChildMessage::Frame};

// The line as the parent reads it: without its newline.
std::string lineOf(const ChildMessage& m)
{
    std::string line = encodeMessage(m);
    EXPECT_EQ(line.back(), '\n');
    line.pop_back();
    return line;
}

std::string everyByte()
{
    std::string text;
    for (int c = 0; c < 256; ++c) text += static_cast<char>(c);
    return text;
}

TEST(ChildProtocolTest, EveryKindAndAnyTextComeBackWhole)
{
    const std::vector<std::string> texts = {"",
                                            "cycle 1: a match with five players",
                                            "two\nlines\r\nand a CR\r",
                                            "100% %41 %%",
                                            "\x1e" "validator/1 step 3 abc",
                                            "\xc3\xa9t\xc3\xa9 \xff\xfe",
                                            std::string("a\0b", 3),
                                            everyByte(),
                                            std::string(100000, 'x')};
    for (ChildMessage::Kind kind : kKinds) {
        for (const std::string& text : texts) {
            const std::string line = encodeMessage({kind, text});
            ASSERT_EQ(line.find('\n'), line.size() - 1) << "a message is one line";
            ChildMessage back;
            ASSERT_TRUE(decodeMessage(lineOf({kind, text}), &back)) << kind << ": " << text;
            EXPECT_EQ(back.kind, kind);
            EXPECT_EQ(back.text, text);
        }
    }
}

TEST(ChildProtocolTest, AMessageIsFoundAfterWhatAPluginWroteOnItsLine)
{
    for (const std::string& before : {std::string("half a line of the plugin's "),
                                      std::string("\x1e" "validator/1 step 99 broken"), std::string("\x1e")}) {
        ChildMessage back;
        ASSERT_TRUE(decodeMessage(before + lineOf({ChildMessage::Detail, "the shortest steps"}), &back)) << before;
        EXPECT_EQ(back.kind, ChildMessage::Detail);
        EXPECT_EQ(back.text, "the shortest steps");
    }
}

TEST(ChildProtocolTest, ACarriageReturnAtTheEndIsNoPartOfTheMessage)
{
    ChildMessage back;
    ASSERT_TRUE(decodeMessage(lineOf({ChildMessage::Failed, "why"}) + "\r", &back));
    EXPECT_EQ(back.kind, ChildMessage::Failed);
    EXPECT_EQ(back.text, "why");
}

TEST(ChildProtocolTest, ALineWithoutAWholeMessageGivesNone)
{
    const std::string whole = lineOf({ChildMessage::Step, "fuzz step 4: event \"Function X\""});
    ChildMessage back{ChildMessage::Skipped, "untouched"};
    std::vector<std::string> lines = {"", "a plugin's own line", "validator/1 step 3 abc"};
    for (std::size_t n = 0; n < whole.size(); ++n) lines.push_back(whole.substr(0, n));  // cut short
    lines.push_back(whole + "more");
    lines.push_back("\x1e" "validator/1 nonsense 3 abc");
    lines.push_back("\x1e" "validator/1 step 3 a%4");
    lines.push_back("\x1e" "validator/1 step 3 a%4G");
    lines.push_back("\x1e" "validator/1 step 1 \t");
    lines.push_back("\x1e" "validator/1 step x a");
    lines.push_back("\x1e" "validator/1 step 99999999999999999999 a");
    for (const std::string& line : lines) EXPECT_FALSE(decodeMessage(line, &back)) << line;
    EXPECT_EQ(back.kind, ChildMessage::Skipped);
    EXPECT_EQ(back.text, "untouched");
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
