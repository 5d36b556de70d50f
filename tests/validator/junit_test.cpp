// The JUnit report: one test case a check, a failure with the report's text,
// a skip with its reason, and text that is no XML made safe.
#include "checks/check.h"
#include "junit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ostrevin_host {
namespace testing {
namespace {

using validator::CheckResult;
using validator::findCheck;
using validator::Verdict;

std::string readFile(const std::string& file)
{
    // Binary mode keeps the bytes exactly, for comparison with the expected report.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(JUnitTest, WritesEveryVerdictAsATestCase)
{
    ValidatorOptions options;
    options.strictness = 3;
    options.seed = 42;
    CheckResult failed;
    failed.outcome = CheckResult::Failed;
    // XML's special characters, a control byte, a valid UTF-8 sequence and a byte that is no
    // UTF-8.
    failed.why = "crashed <at> \"step\" & 'more'\x01 \xc3\xa9 \xff";
    failed.details = {"plugin load \"x\"", "crash_now"};
    CheckResult skipped;
    skipped.outcome = CheckResult::Skipped;
    skipped.why = "no locale";
    const std::vector<Verdict> verdicts = {
        {findCheck("exports"), CheckResult(), 0.25},
        {findCheck("fuzz"), failed, 1.5},
        {findCheck("locale"), skipped, 0},
    };
    const std::string file = (std::filesystem::path(::testing::TempDir()) / "validator-junit-test.xml").string();
    std::string error;
    ASSERT_TRUE(validator::writeJUnit(file, "/plugins/My.Plugin.so", options, verdicts, &error)) << error;
    // "the plugin's variables, ...", as XML.
    std::string fuzzPurpose = findCheck("fuzz")->info.purpose;
    // Only apostrophes are replaced, so the expected text assumes the purpose holds no other
    // character that XML escapes.
    for (std::size_t at; (at = fuzzPurpose.find('\'')) != std::string::npos;) fuzzPurpose.replace(at, 1, "&apos;");
    // Total time 1.750 = 0.25 + 1.5 + 0, with three decimals; the suite is "validate." plus the
    // module's file name without ".so"; the failure body is the purpose, ": ", the reason, then
    // each detail on its own line; the passed check is an empty element.
    EXPECT_EQ(readFile(file),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites name=\"ostrevin-host validate\" tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\" "
              "time=\"1.750\">\n"
              "  <testsuite name=\"validate.My.Plugin\" tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\" "
              "time=\"1.750\">\n"
              "    <properties>\n"
              "      <property name=\"module\" value=\"/plugins/My.Plugin.so\"/>\n"
              "      <property name=\"strictness\" value=\"3\"/>\n"
              "      <property name=\"seed\" value=\"42\"/>\n"
              "    </properties>\n"
              "    <testcase classname=\"validate.My.Plugin\" name=\"exports\" time=\"0.250\"/>\n"
              "    <testcase classname=\"validate.My.Plugin\" name=\"fuzz\" time=\"1.500\">\n"
              "      <failure message=\"crashed &lt;at&gt; &quot;step&quot; &amp; &apos;more&apos;? \xc3\xa9 ?\">" +
                  fuzzPurpose +
                  ": crashed &lt;at&gt; &quot;step&quot; &amp; &apos;more&apos;? \xc3\xa9 ?\n"
                  "    plugin load &quot;x&quot;\n"
                  "    crash_now</failure>\n"
                  "    </testcase>\n"
                  "    <testcase classname=\"validate.My.Plugin\" name=\"locale\" time=\"0.000\">\n"
                  "      <skipped message=\"no locale\"/>\n"
                  "    </testcase>\n"
                  "  </testsuite>\n"
                  "</testsuites>\n");
    std::filesystem::remove(file);
}

TEST(JUnitTest, TextThatIsNoUtf8OrThatXmlForbidsIsReplaced)
{
    CheckResult failed;
    failed.outcome = CheckResult::Failed;
    // A surrogate, two over-long forms, U+FFFF, U+FFFE, beyond U+10FFFF, a
    // lone continuation byte, ESC (a '?' for each byte that is no UTF-8, and
    // for each character); then U+10FFFF and U+FFFD, which stay.
    failed.why = std::string("a\xed\xa0\x80") + "b\xc0\xaf" + "c\xe0\x80\xaf" + "d\xef\xbf\xbf" + "e\xef\xbf\xbe" +
                 "f\xf4\x90\x80\x80" + "g\x80" + "h\x1b" + "i\xf4\x8f\xbf\xbf\xef\xbf\xbd";
    const std::string file = (std::filesystem::path(::testing::TempDir()) / "validator-junit-bad.xml").string();
    std::string error;
    // One verdict with default options: the report needs only the failed check.
    ASSERT_TRUE(validator::writeJUnit(file, "m.so", ValidatorOptions(), {{findCheck("fuzz"), failed, 0}}, &error))
        << error;
    const std::string text = readFile(file);
    // The letters a to i keep each case apart, so the '?' runs can be counted against the comment
    // above.
    EXPECT_NE(text.find("<failure message=\"a???b??c???d?e?f????g?h?i\xf4\x8f\xbf\xbf\xef\xbf\xbd\">"),
              std::string::npos)
        << text;
    std::filesystem::remove(file);
}

TEST(JUnitTest, AFileThatCannotBeWrittenIsAnError)
{
    const std::string file = (std::filesystem::path(::testing::TempDir()) / "no-such-folder" / "report.xml").string();
    std::string error;
    EXPECT_FALSE(validator::writeJUnit(file, "m.so", ValidatorOptions(), {}, &error));
    // A missing folder is reported as such, with the folder's path.
    EXPECT_EQ(error, "cannot write the JUnit report \"" + file + "\": its folder \"" +
                         std::filesystem::path(file).parent_path().string() + "\" does not exist");
}

TEST(JUnitTest, AStoppedRunHasItsUnfinishedCheckAsAnErrorAndTheRestSkipped)
{
    CheckResult passed, unfinished, notRun;
    unfinished.outcome = CheckResult::Failed;
    unfinished.why = "unfinished: stopped by signal 15 (SIGTERM) at step: cycle 2: loading";
    notRun.outcome = CheckResult::Skipped;
    notRun.why = "not run: the run was stopped by signal 15 (SIGTERM) during load";
    Verdict stopped{findCheck("load"), unfinished, 1.0};
    // The unfinished flag turns the failed verdict into an error instead of a failure.
    stopped.unfinished = true;
    const std::string xml = validator::junitReport(
        "m.so", ValidatorOptions(), {{findCheck("exports"), passed, 0.1}, stopped, {findCheck("handles"), notRun, 0}});
    // Counts: no failures, one error, one skip.
    EXPECT_NE(xml.find("tests=\"3\" failures=\"0\" errors=\"1\" skipped=\"1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<error message=\"unfinished: stopped by signal 15 (SIGTERM) at step: cycle 2: loading\">"),
              std::string::npos)
        << xml;
    // The unfinished check gives no failure element at all.
    EXPECT_EQ(xml.find("<failure"), std::string::npos) << xml;
    // The skip's message is the verdict's reason as written.
    EXPECT_NE(xml.find("<skipped message=\"not run: the run was stopped by signal 15 (SIGTERM) during load\"/>"),
              std::string::npos)
        << xml;
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
