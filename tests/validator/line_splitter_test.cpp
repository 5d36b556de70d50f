/*
 * Checks that LineSplitter passes each whole line to its callback however the bytes are split
 * across add() calls, keeps a trailing unterminated line until finish(), and truncates lines past
 * its limit while counting the dropped bytes.
 */
#include "line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ostrevin_host::LineSplitter;

TEST(LineSplitter, LinesAcrossReadsOfAnyLength)
{
    std::vector<std::string> lines;
    LineSplitter s(100, [&](const std::string& l) { lines.push_back(l); });
    const std::string text = "one\ntwo\n\nthree and more\nfour";
    for (char c : text) s.add(&c, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three and more"}));
    s.finish();
    EXPECT_EQ(lines.back(), "four");
    EXPECT_EQ(s.cut(), 0u);
}

TEST(LineSplitter, ALongLineIsCutAndWhatIsCutCounted)
{
    std::vector<std::string> lines;
    LineSplitter s(4, [&](const std::string& l) { lines.push_back(l); });
    const std::string text = "abcdefgh\nij\nklmnop";
    s.add(text.data(), 3);
    s.add(text.data() + 3, text.size() - 3);
    s.finish();
    EXPECT_EQ(lines, (std::vector<std::string>{"abcd", "ij", "klmn"}));
    // Six bytes were cut: "efgh" from the first line and "op" from the last, with a limit of 4.
    EXPECT_EQ(s.cut(), 6u);
}

} // namespace
