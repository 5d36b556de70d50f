// The console language: how a line splits into commands and words, how a
// word is written so that it reads back, and what Tab does to a line.
#include "language.h"

#include <gtest/gtest.h>

#include <random>

namespace ostrevin_host {
namespace {

// One case: the line, the commands it must split into, and the dialect, which is Line unless
// given; File is the config.cfg reading.
struct Split {
    const char* line;
    Commands commands;
    Dialect dialect = Dialect::Line;
};

// Lets gtest name a failing case by its line instead of dumping the struct's bytes.
void PrintTo(const Split& s, std::ostream* os) { *os << s.line; }

class SplitTest : public ::testing::TestWithParam<Split> {};

TEST_P(SplitTest, SplitsIntoCommandsAndWords)
{
    Commands got;
    std::string error;
    // ASSERT stops the case when the split fails, and prints the error, before the commands are
    // compared.
    ASSERT_TRUE(splitLine(GetParam().line, &got, &error, GetParam().dialect)) << error;
    EXPECT_EQ(got, GetParam().commands);
}

// Blank lines give no commands; empty pieces between semicolons are dropped; CR and LF separate
// words as spaces do; a quoted part can sit inside a word, so ab"c d"e gives one word, abc de.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitTest,
    ::testing::Values(Split{"", {}}, Split{"   \t ", {}}, Split{"cars", {{"cars"}}},
                      Split{"  player   add\tAda  blue ", {{"player", "add", "Ada", "blue"}}},
                      Split{"a; b ;c", {{"a"}, {"b"}, {"c"}}}, Split{";;a;;", {{"a"}}},
                      Split{"a\rb\nc", {{"a", "b", "c"}}},
                      Split{"echo \"two words\" x", {{"echo", "two words", "x"}}},
                      Split{"echo \"a;b\"; c", {{"echo", "a;b"}, {"c"}}},
                      Split{"v \"\"", {{"v", ""}}},
                      Split{"echo ab\"c d\"e", {{"echo", "abc de"}}},
                      Split{"echo \"say \\\"hi\\\" \\\\ \"", {{"echo", "say \"hi\" \\ "}}},
                      // A backslash before anything else is itself; \n is two
                      // characters on a console line, a line feed in config.cfg.
                      Split{"exec \"C:\\new\\x\"", {{"exec", "C:\\new\\x"}}},
                      Split{"v \"a\\nb\\rc\"", {{"v", "a\nb\rc"}}, Dialect::File},
                      Split{"v bare\\n", {{"v", "bare\\n"}}, Dialect::File}));

TEST(SplitErrors, AnOpenQuoteIsAnError)
{
    for (const char* line : {"echo \"open", "echo \"ends in a backslash\\", "a; b \"c\\\""}) {
        // got starts non-empty, so the check below proves that a failed split clears it.
        Commands got{{"left"}};
        std::string error;
        EXPECT_FALSE(splitLine(line, &got, &error)) << line;
        // In the third line \" is an escaped quote, so the quote opened before c is never closed.
        EXPECT_EQ(error, "a double quote is not closed") << line;
        EXPECT_TRUE(got.empty()) << line;
    }
}

TEST(Separators, OnlyThoseOutsideQuotesCount)
{
    EXPECT_EQ(separatorCount("a b"), 0u);
    EXPECT_EQ(separatorCount("a \"b;c\""), 0u);
    EXPECT_EQ(separatorCount("a b;"), 1u);
    // Of the four semicolons in ;a;";"; the one inside quotes is not counted: the leading one, the
    // one after a and the trailing one make 3.
    EXPECT_EQ(separatorCount(";a;\";\";"), 3u);
}

struct Bare {
    const char* text;
    bool bare;
};

TEST(Words, BareOnlyWhenTheyReadBackAsThemselves)
{
    // Bare means asWord leaves the text unquoted; empty text, whitespace, separators, quotes,
    // backslashes and a leading // all need quotes, while a single leading slash does not.
    for (const Bare& b : {Bare{"Quorbel", true}, Bare{"2.5", true}, Bare{"a/b", true}, Bare{"", false},
                          Bare{"two words", false}, Bare{"tab\t", false}, Bare{"cr\r", false}, Bare{"lf\n", false},
                          Bare{"a;b", false}, Bare{"say\"", false}, Bare{"back\\", false}, Bare{"//comment", false},
                          Bare{"/single", true}})
        EXPECT_EQ(isBareWord(b.text), b.bare) << '"' << b.text << '"';
    EXPECT_EQ(asWord("Ada"), "Ada");
    EXPECT_EQ(asWord("Bo Li"), "\"Bo Li\"");
    // The Line dialect escapes quotes and backslashes but leaves a line feed raw; File writes CR
    // and LF as \r and \n so that a config word stays on one line.
    EXPECT_EQ(quoteText("say \"hi\" \\", Dialect::Line), "\"say \\\"hi\\\" \\\\\"");
    EXPECT_EQ(quoteText("a\nb", Dialect::Line), "\"a\nb\"");
    EXPECT_EQ(quoteText("a\r\nb", Dialect::File), "\"a\\r\\nb\"");
}

// Any bytes, quoted, read back as exactly themselves, in either dialect;
// and a config.cfg word never holds a line break.
TEST(Words, AnyBytesRoundTripThroughQuoteAndSplit)
{
    // A fixed seed makes any failing word reproducible from run to run.
    std::mt19937 random(7);
    // The lengths are given explicitly so that NUL bytes end up in the alphabet; building from a
    // bare char pointer would stop at the first NUL.
    const std::string alphabet = std::string("ab \t\r\n;\"\\/x\x01\x7f\xc3\xa9\xff", 17) + std::string(1, '\0');
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        // Words of 0 to 11 bytes, so the empty word is covered too.
        const int n = int(random() % 12);
        for (int k = 0; k < n; ++k) text += alphabet[random() % alphabet.size()];
        for (Dialect d : {Dialect::Line, Dialect::File}) {
            // Both the always-quoted form and asWord's own choice of form must read back.
            for (const std::string& word : {quoteText(text, d), asWord(text, d)}) {
                Commands got;
                std::string error;
                // The word sits between two others, so a quote that swallows a neighbour or leaks
                // into one also fails the comparison.
                ASSERT_TRUE(splitLine("set " + word + " end", &got, &error, d)) << word;
                ASSERT_EQ(got, (Commands{{"set", text, "end"}})) << word;
                if (d == Dialect::File) {
                    EXPECT_EQ(word.find_first_of("\r\n"), std::string::npos) << word;
                }
            }
        }
    }
}

TEST(Escaping, ControlsAndBrokenUtf8AreShownAsEscapes)
{
    // Valid multi-byte UTF-8 passes unchanged; controls get their escape, and every other byte
    // that is not valid UTF-8 is shown as \xNN, each byte on its own.
    EXPECT_EQ(escapeText("plain caf\xc3\xa9"), "plain caf\xc3\xa9");
    EXPECT_EQ(escapeText("a\nb\tc\rd"), "a\\nb\\tc\\rd");
    EXPECT_EQ(escapeText(std::string("\x1b[31m\x7f", 6)), "\\x1b[31m\\x7f");
    EXPECT_EQ(escapeText("\xff\xc3"), "\\xff\\xc3");
    EXPECT_EQ(escapeText("\xc2\x85"), "\\xc2\\x85");          // a C1 control
    EXPECT_EQ(escapeText("\xed\xa0\x80"), "\\xed\\xa0\\x80");  // a surrogate
    EXPECT_EQ(escapeText("\xe0\x80\xaf"), "\\xe0\\x80\\xaf");  // an over-long form
}

// before holds the finished words of the last command, partial the word under the cursor with its
// quotes and escapes removed, and start the byte offset where that word begins in the line,
// counting its opening quote.
struct AtCursor {
    const char* line;
    std::vector<std::string> before;
    const char* partial;
    std::size_t start;
};

void PrintTo(const AtCursor& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class AtCursorTest : public ::testing::TestWithParam<AtCursor> {};

TEST_P(AtCursorTest, TheWordStartsAfterTheLastSpaceOutsideQuotes)
{
    const WordsAtCursor at = wordsAtCursor(GetParam().line);
    EXPECT_EQ(at.before, GetParam().before);
    EXPECT_EQ(at.partial, GetParam().partial);
    EXPECT_EQ(at.start, GetParam().start);
}

// A separator begins a new command, so before is empty for cars;mat and start is 5, just past the
// semicolon; in exec "sub dir/"fi the word starts at the quote, offset 5.
INSTANTIATE_TEST_SUITE_P(Lines, AtCursorTest,
                         ::testing::Values(AtCursor{"", {}, "", 0}, AtCursor{"match ", {"match"}, "", 6},
                                           AtCursor{"cars;mat", {}, "mat", 5},
                                           AtCursor{"ui click \"Scale fo", {"ui", "click"}, "Scale fo", 9},
                                           AtCursor{"exec \"sub dir/\"fi", {"exec"}, "sub dir/fi", 5},
                                           AtCursor{"a \"b c\" d", {"a", "b c"}, "d", 8},
                                           AtCursor{"say \"x\\\"y", {"say"}, "x\"y", 4}));

// kind Replace means the line from start to the cursor is replaced by text; List means the
// candidates differ right at the cursor; Nothing means there are no candidates.
struct Tab {
    const char* line;
    std::vector<std::string> candidates;
    bool spaceFollows;
    CompletionEdit::Kind kind;
    std::size_t start;
    const char* text;
};

void PrintTo(const Tab& t, std::ostream* os) { *os << '"' << t.line << '"'; }

class TabTest : public ::testing::TestWithParam<Tab> {};

TEST_P(TabTest, CompletesAsFarAsTheCandidatesAgree)
{
    const Tab& t = GetParam();
    const CompletionEdit edit = completeWord(t.line, t.candidates, t.spaceFollows);
    EXPECT_EQ(edit.kind, t.kind);
    // start and text are checked only for Replace, since the other kinds carry no edit.
    if (t.kind == CompletionEdit::Replace) {
        EXPECT_EQ(edit.start, t.start);
        EXPECT_EQ(edit.text, t.text);
    }
}

// quorbel_sc with two candidates extends only to their common prefix quorbel_scale_, with no space
// after it because the candidates still differ; typing Tab again there gives List.
INSTANTIATE_TEST_SUITE_P(
    Lines, TabTest,
    ::testing::Values(
        Tab{"pl", {}, false, CompletionEdit::Nothing, 0, ""},
        Tab{"cha", {"change_quorbel"}, false, CompletionEdit::Replace, 0, "change_quorbel "},
        // No second space when one follows the cursor already.
        Tab{"cha", {"change_quorbel"}, true, CompletionEdit::Replace, 0, "change_quorbel"},
        // A folder takes no space, quoted or not, so that its files follow.
        Tab{"exec sc", {"scripts/"}, false, CompletionEdit::Replace, 5, "scripts/"},
        Tab{"exec su", {"\"sub dir/\""}, false, CompletionEdit::Replace, 5, "\"sub dir/\""},
        Tab{"quorbel_sc", {"quorbel_scale_blue", "quorbel_scale_orange"}, false, CompletionEdit::Replace, 0,
            "quorbel_scale_"},
        Tab{"quorbel_scale_", {"quorbel_scale_blue", "quorbel_scale_orange"}, false, CompletionEdit::List, 0, ""},
        Tab{"player team \"Bo", {"\"Bo Li\""}, false, CompletionEdit::Replace, 12, "\"Bo Li\" "},
        Tab{"cars; ma", {"match"}, false, CompletionEdit::Replace, 6, "match "}));

} // namespace
} // namespace ostrevin_host
