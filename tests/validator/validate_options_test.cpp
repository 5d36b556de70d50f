// validate's words, read by the program's argument reader: a value after
// '=' or as the next word, never the next option; the checks' names after
// --only and --skip up to the module's path; and each error's text.
#include "validate_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ostrevin_host {
namespace testing {
namespace {

using validator::ValidateArguments;

// Holds one call's outcome: whether readValidateArguments accepted the words, what it filled in,
// and its error text, so each test can inspect all three.
struct Read {
    bool ok = false;
    ValidateArguments arguments;
    std::string error;
};

// Starts from a default-constructed ValidateArguments and an empty error on every call, so one
// test's reading cannot carry into another's.
Read read(const std::vector<std::string>& args)
{
    Read r;
    r.ok = validator::readValidateArguments(args, &r.arguments, &r.error);
    return r;
}

// The error for those words; "" when they are read.
std::string errorOf(const std::vector<std::string>& args)
{
    const Read r = read(args);
    return r.ok ? std::string() : r.error;
}

// Compares only the ValidatorOptions fields the reader sets; fields kept on the arguments
// themselves, such as junit and timeout, are compared by the tests directly.
void expectSameOptions(const ValidatorOptions& a, const ValidatorOptions& b)
{
    EXPECT_EQ(a.strictness, b.strictness);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.cycles, b.cycles);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.fuzzSteps, b.fuzzSteps);
    EXPECT_EQ(a.replayFile, b.replayFile);
    EXPECT_EQ(a.trace, b.trace);
}

TEST(ValidateOptionsTest, AValueAfterAnEqualsSignIsTheValueAsTheNextWord)
{
    // The same eight options, each given as the option and then its value as the next word; joined
    // gives them as option=value, and both readings must agree field by field.
    const Read spaced = read({QUORBEL_MODULE, "--seed", "5", "--strictness", "2", "--cycles", "3", "--frames", "4",
                              "--steps", "6", "--timeout", "7", "--junit", "report.xml", "--replay", "steps.txt"});
    const Read joined = read({QUORBEL_MODULE, "--seed=5", "--strictness=2", "--cycles=3", "--frames=4", "--steps=6",
                              "--timeout=7", "--junit=report.xml", "--replay=steps.txt"});
    ASSERT_TRUE(spaced.ok) << spaced.error;
    ASSERT_TRUE(joined.ok) << joined.error;
    expectSameOptions(spaced.arguments.options, joined.arguments.options);
    // Giving --seed also sets seedGiven, besides the value itself.
    EXPECT_EQ(joined.arguments.options.seed, 5u);
    EXPECT_TRUE(joined.arguments.seedGiven);
    EXPECT_EQ(joined.arguments.options.strictness, 2);
    // --steps lands in the options' fuzzSteps, while --timeout and --junit land on the arguments,
    // not on the options.
    EXPECT_EQ(joined.arguments.options.fuzzSteps, 6);
    EXPECT_EQ(joined.arguments.timeout, 7);
    EXPECT_EQ(joined.arguments.junit, "report.xml");
    EXPECT_EQ(joined.arguments.options.replayFile, "steps.txt");
    EXPECT_EQ(spaced.arguments.junit, joined.arguments.junit);
    EXPECT_EQ(spaced.arguments.timeout, joined.arguments.timeout);
}

TEST(ValidateOptionsTest, AValueIsNeverTheNextOption)
{
    // A following word that starts with '-' is not taken as the value, so each case reports the
    // option that lacked its value, not the word that followed it.
    EXPECT_EQ(errorOf({QUORBEL_MODULE, "--junit", "--list"}), "--junit needs a file");
    EXPECT_EQ(errorOf({QUORBEL_MODULE, "--strictness", "--seed", "5"}), "--strictness needs a number from 1 to 10");
    EXPECT_EQ(errorOf({QUORBEL_MODULE, "--seed", "-5"}), "--seed needs a number from 0 to 4294967295");
    EXPECT_EQ(errorOf({QUORBEL_MODULE, "--only", "--skip", "fuzz"}), "--only needs the names of checks (see --list)");
    // After '=' it may start with '-'.
    const Read r = read({QUORBEL_MODULE, "--junit=-report.xml"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.arguments.junit, "-report.xml");
}

TEST(ValidateOptionsTest, EachWrongWordHasItsError)
{
    const std::string module = QUORBEL_MODULE;
    // Each row pairs the words with the exact error expected. 4294967295 is the largest 32-bit
    // unsigned value, so 4294967296 is one past it. An empty list or options alone lack the
    // module's path, a second module path is an unexpected word, and --only and --skip naming the
    // same checks leave none to run.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{module, "--strictness", "11"}, "--strictness needs a number from 1 to 10"},
        {{module, "--strictness=0"}, "--strictness needs a number from 1 to 10"},
        {{module, "--seed", "4294967296"}, "--seed needs a number from 0 to 4294967295"},
        {{module, "--seed", "x"}, "--seed needs a number from 0 to 4294967295"},
        {{module, "--cycles", "0"}, "--cycles needs a number above 0"},
        {{module, "--frames"}, "--frames needs a number above 0"},
        {{module, "--steps", "1.5"}, "--steps needs a number above 0"},
        {{module, "--timeout", "0"}, "--timeout needs a number of seconds above 0"},
        {{module, "--junit"}, "--junit needs a file"},
        {{module, "--replay"}, "--replay needs a file"},
        {{module, "--run-check"}, "--run-check needs a check's name"},
        {{module, "--only"}, "--only needs the names of checks (see --list)"},
        {{module, "--skip", ","}, "--skip needs the names of checks (see --list)"},
        {{module, "--bogus"}, "unexpected --bogus"},
        {{module, "-x"}, "unexpected -x"},
        {{module, "-"}, "unexpected -"},
        {{module, module}, "unexpected " + module},
        {{module, "--list=yes"}, "--list takes no value"},
        {{module, "--only", "nonsense"}, "no check named 'nonsense' (see --list)"},
        {{module, "--skip=fuzz,nonsense"}, "no check named 'nonsense' (see --list)"},
        {{module, "--only", "exports", "--skip", "exports"}, "--only and --skip leave no check to run"},
        {{module, "--only=fuzz,locale", "--skip=locale,fuzz"}, "--only and --skip leave no check to run"},
        {{}, "validate needs the path of a plugin module"},
        {{"--seed", "3"}, "validate needs the path of a plugin module"},
        {{module + ".missing"}, "there is no module file at " + module + ".missing"},
    };
    // The words are joined with spaces so that a failing row prints what was read.
    for (const auto& c : cases) {
        std::string words;
        for (const std::string& w : c.first) words += " " + w;
        EXPECT_EQ(errorOf(c.first), c.second) << words;
    }
}

TEST(ValidateOptionsTest, TheNamesAfterOnlyGoUpToTheModulesPath)
{
    // The names after --only run up to the module's path even when the path comes later, and
    // "load,fuzz" splits at the comma into two names.
    const Read before = read({"--only", "exports", "load,fuzz", QUORBEL_MODULE, "--skip", "fuzz"});
    ASSERT_TRUE(before.ok) << before.error;
    EXPECT_EQ(before.arguments.only, (std::vector<std::string>{"exports", "load", "fuzz"}));
    EXPECT_EQ(before.arguments.skip, (std::vector<std::string>{"fuzz"}));
    EXPECT_EQ(before.arguments.path, QUORBEL_MODULE);

    // After the path, a repeated --only adds to the names rather than replacing them, and a comma
    // list after --skip splits the same way.
    const Read after = read({QUORBEL_MODULE, "--only", "exports", "--only=load", "--skip", "get-plugin,handles"});
    ASSERT_TRUE(after.ok) << after.error;
    EXPECT_EQ(after.arguments.only, (std::vector<std::string>{"exports", "load"}));
    EXPECT_EQ(after.arguments.skip, (std::vector<std::string>{"get-plugin", "handles"}));

    // A module that is not there, after names: the module's error (a plugin
    // of that name is looked for in the plugins folder), not a check's.
    EXPECT_EQ(errorOf({"--only", "exports", "nonsense"}),
              "no plugin module named 'nonsense' in the plugins folder  (--plugins DIR sets another)");
}

TEST(ValidateOptionsTest, HelpEndsTheReadingAndListNeedsNoModule)
{
    // --help stops the reading, so the --bogus after it is never looked at; when --bogus comes
    // first, it fails before --help is reached.
    const Read help = read({"--help", "--bogus"});
    EXPECT_TRUE(help.ok) << help.error;
    EXPECT_TRUE(help.arguments.help);
    EXPECT_TRUE(read({"-h"}).arguments.help);
    EXPECT_EQ(errorOf({"--bogus", "--help"}), "unexpected --bogus");

    // --list is accepted with no module path at all.
    const Read list = read({"--list"});
    EXPECT_TRUE(list.ok) << list.error;
    EXPECT_TRUE(list.arguments.list);
}

TEST(ValidateOptionsTest, APluginNameIsFoundAsThePluginLoaderFindsIt)
{
    // The name rule of --plugin: any case, either platform's suffix.
    const std::string module = QUORBEL_MODULE;
    // This is the folder that holds the built module; it is passed as --plugins so that the names
    // below are looked up in it.
    const std::string folder = module.substr(0, module.find_last_of('/'));
    // Each spelling (any case, with .so, .dll or no suffix) must resolve to the same module file,
    // compared as filesystem paths so that separators or a leading "./" do not matter.
    for (const char* name : {"Quorbel", "quorbel", "Quorbel.so", "Quorbel.dll", "QUORBEL.DLL", "Quorbel.Dll"}) {
        const Read r = read({name, "--plugins", folder});
        ASSERT_TRUE(r.ok) << name << ": " << r.error;
        EXPECT_EQ(std::filesystem::path(r.arguments.path), std::filesystem::path(module)) << name;
    }
    // An unknown name's error quotes the name as given and names the folder searched; with no
    // --plugins that part is empty, which leaves the two spaces seen in the earlier test.
    EXPECT_EQ(errorOf({"Nope.dll", "--plugins", folder}),
              "no plugin module named 'Nope.dll' in the plugins folder " + folder + " (--plugins DIR sets another)");
}

TEST(ValidateOptionsTest, AModuleInTheFolderIsGivenAsAPath)
{
    // A bare file name is no plugin name for validate: it is the file here.
    const std::string module = QUORBEL_MODULE;
    const std::string folder = module.substr(0, module.find_last_of('/'));
    const std::string file = module.substr(module.find_last_of('/') + 1);
    // The working directory is restored right after reading, before any ASSERT can return early,
    // so that later tests run from the original directory.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const Read r = read({file});
    std::filesystem::current_path(here);
    ASSERT_TRUE(r.ok) << r.error;
    // The bare name is read as a file in the working directory, and its path comes back with "./"
    // in front.
    EXPECT_EQ(r.arguments.path, "./" + file);
}

TEST(ValidateOptionsTest, AChildsWordsReadBackAsTheOptionsTheyWereWrittenFrom)
{
    // These values are not the defaults, and the seed is at its 32-bit maximum, so a value that
    // the child's words dropped or changed fails the comparison.
    ValidatorOptions options;
    options.strictness = 3;
    options.seed = 4294967295u;
    options.cycles = 2;
    options.frames = 9;
    options.fuzzSteps = 1234;
    for (bool trace : {false, true}) {
        options.trace = trace;
        // childArguments turns a check's name, the module and the options into the words for a
        // child process.
        std::vector<std::string> words = validator::childArguments("fuzz", QUORBEL_MODULE, options);
        // The program's own words come first: --trace, then "validate".
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words.front() == "--trace", trace);
        if (trace) words.erase(words.begin());
        ASSERT_EQ(words.front(), "validate");
        // Once the program-level words are removed, what is left is exactly what validate's reader
        // takes.
        words.erase(words.begin());
        const Read r = read(words);
        ASSERT_TRUE(r.ok) << r.error;
        ValidatorOptions back = r.arguments.options;
        back.trace = trace;  // the program's --trace, not validate's
        expectSameOptions(back, options);
        // The check name given to childArguments reads back as childCheck.
        EXPECT_EQ(r.arguments.childCheck, "fuzz");
        EXPECT_EQ(r.arguments.path, QUORBEL_MODULE);
    }
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
