// The messages of a check's child process: each kind and any text come back
// as they were sent, through one line, whatever a plugin wrote around them;
// a line that holds no whole message gives none, and one without the run's
// secret is forged.
#include "child_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrevin_host {
namespace testing {
namespace {

using validator::ChildMessage;
using validator::Decoded;
using validator::decodeMessage;
using validator::encodeMessage;

const std::string kSecret = validator::newRunSecret();

const ChildMessage::Kind kKinds[] = {ChildMessage::Step,   ChildMessage::ConsoleLine, ChildMessage::Detail,
                                     ChildMessage::Passed, ChildMessage::Failed,      ChildMessage::Skipped,
                                     ChildMessage::Warning, ChildMessage::Frame};

// The line as the parent reads it: without its newline.
std::string lineOf(const ChildMessage& m)
{
    std::string line = encodeMessage(m, kSecret);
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
            const std::string line = encodeMessage({kind, text}, kSecret);
            ASSERT_EQ(line.find('\n'), line.size() - 1) << "a message is one line";
            ChildMessage back;
            ASSERT_EQ(decodeMessage(lineOf({kind, text}), kSecret, &back), Decoded::Message) << kind << ": " << text;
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
        ASSERT_EQ(decodeMessage(before + lineOf({ChildMessage::Detail, "the shortest steps"}), kSecret, &back),
                  Decoded::Message)
            << before;
        EXPECT_EQ(back.kind, ChildMessage::Detail);
        EXPECT_EQ(back.text, "the shortest steps");
    }
}

TEST(ChildProtocolTest, ACarriageReturnAtTheEndIsNoPartOfTheMessage)
{
    ChildMessage back;
    ASSERT_EQ(decodeMessage(lineOf({ChildMessage::Failed, "why"}) + "\r", kSecret, &back), Decoded::Message);
    EXPECT_EQ(back.kind, ChildMessage::Failed);
    EXPECT_EQ(back.text, "why");
}

TEST(ChildProtocolTest, ALineWithoutAWholeMessageGivesNone)
{
    const std::string whole = lineOf({ChildMessage::Step, "fuzz step 4: event \"Function X\""});
    ChildMessage back{ChildMessage::Skipped, "untouched"};
    const std::string mark = "\x1e" "validator/1 " + kSecret + " ";
    std::vector<std::string> lines = {"", "a plugin's own line", "validator/1 step 3 abc"};
    for (std::size_t n = 0; n < whole.size(); ++n) lines.push_back(whole.substr(0, n));  // cut short
    lines.push_back(whole + "more");
    lines.push_back(mark + "nonsense 3 abc");
    lines.push_back(mark + "step 3 a%4");
    lines.push_back(mark + "step 3 a%4G");
    lines.push_back(mark + "step 1 \t");
    lines.push_back(mark + "step x a");
    lines.push_back(mark + "step 99999999999999999999 a");
    for (const std::string& line : lines) EXPECT_EQ(decodeMessage(line, kSecret, &back), Decoded::None) << line;
    EXPECT_EQ(back.kind, ChildMessage::Skipped);
    EXPECT_EQ(back.text, "untouched");
}

TEST(ChildProtocolTest, AMessageWithoutTheRunsSecretIsForged)
{
    const std::string other = validator::newRunSecret();
    ASSERT_NE(other, kSecret);
    ChildMessage back{ChildMessage::Skipped, "untouched"};
    const std::string lines[] = {
        // A verdict as an older channel wrote it, without a secret.
        "\x1e" "validator/1 passed 0 ",
        // One with another run's secret, and one with a secret cut short.
        encodeMessage({ChildMessage::Passed, ""}, other),
        encodeMessage({ChildMessage::Passed, ""}, kSecret.substr(0, 31)),
        // The right secret after a forged one on the same line is the
        // last message, and counts.
    };
    for (std::string line : lines) {
        if (line.back() == '\n') line.pop_back();
        EXPECT_EQ(decodeMessage(line, kSecret, &back), Decoded::Forged) << line;
    }
    EXPECT_EQ(back.kind, ChildMessage::Skipped);
    // A child without a secret (started by hand) has no message at all.
    EXPECT_EQ(decodeMessage(lineOf({ChildMessage::Passed, ""}), "", &back), Decoded::Forged);
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
