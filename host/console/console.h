// The host's console: its commands, the lines and scripts it runs in the
// console language (language.h), and completion.
//
// console.cpp runs lines and scripts; the commands come from tables, the
// console's own in builtins.cpp, and the simulated game's in
// game_commands.cpp, which the Host adds (host.h), as the overlay adds
// `ui`; completion.cpp completes the words at the prompt.
//
// Blank lines and lines starting with // are skipped. After each command
// that the console runs on its own (not one that a plugin executes), the
// Execute queue runs; the game clock moves only in steps (step(), wait()),
// which run the queue and then the timers that fell due.
#pragma once

#include "plugin_manager.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrevin_host {

class Console {
public:
    Console(PluginManager& plugins, std::string pluginFolder);
    ~Console();

    /// Runs one line; false when any command of it failed.
    bool runLine(const std::string& line);
    /// Runs every line of a file; false when it cannot be read or a line
    /// failed. Only a regular file of text is run (a NUL byte in its first
    /// block means it is none), never one that is running already (exec in
    /// exec); a leading UTF-8 byte-order mark is skipped, a line longer than
    /// 1 MiB is an error. While it runs, errors start with "FILE:LINE: ".
    /// A relative path is taken from the folder the host started in.
    bool runFile(const std::string& path);

    /// Runs each of `scripts` (as exec runs a file), then each of `lines`,
    /// until one asks to stop; false when any of them failed. `starting`,
    /// when given, is told what is about to run first: "exec SCRIPT" for a
    /// script, the line itself for a line.
    bool runScriptsAndLines(const std::vector<std::string>& scripts, const std::vector<std::string>& lines,
                            const std::function<void(const std::string& what)>& starting = nullptr);

    /// "FILE:LINE: " of the script line running now, or "".
    std::string where() const;
    /// Reports an error through err (the default sink writes where() first)
    /// and returns false, for a command to return: every error of the
    /// console and its commands is reported through here.
    bool error(const std::string& message);
    /// Counts an error that was reported through another sink (the host's
    /// errors about a plugin): the line running fails, as after error().
    void countError() { ++errors_; }
    /// How many errors were reported so far. Any error fails the run: the
    /// program's status is not 0 once this is.
    std::size_t errorCount() const { return errors_; }
    /// Reports, through the sink note, something that is no failure and
    /// changes no outcome (a value clamped into its range, what an unload
    /// left behind). Only such notes go here; an error goes to error().
    void notice(const std::string& message);

    /// With echo on, each line is written to standard error before it runs,
    /// after "+ " ("++ " inside exec), as `sh -x` does.
    bool echo = false;
    /// Where this run saves the settings when it ends ("" when it keeps
    /// none, without --data); `help`, `quit` and `exit` say so.
    void setSettingsFile(const std::string& path);
    const std::string& settingsFile() const { return settingsFile_; }
    /// What happens to the settings at the end of this run, in words.
    std::string settingsFate() const;

    /// True after `quit` or `exit`: the host stops running lines and ends.
    bool quitRequested() const { return quit_; }
    /// What `quit` and `exit` do.
    void requestQuit() { quit_ = true; }
    /// True when the host should run no more lines (quit, or an ending signal).
    bool stopping() const;

    /// Called with each line of a script (exec or a SCRIPT argument) as it
    /// starts, trimmed, with how deep in scripts it runs (1 for a script's
    /// own line, 2 inside an exec of it): for a log that shows what runs.
    /// Blank lines and comments are not passed. Empty by default.
    std::function<void(const std::string&, std::size_t)> scriptLine;

    /// Output lines (standard output by default, escaped as errors are).
    std::function<void(const std::string&)> out;
    /// Error messages, without the "error: " that the default sink puts first
    /// (standard error by default).
    std::function<void(const std::string&)> err;
    /// Notes that are no failure (standard error by default, after "note: ").
    std::function<void(const std::string&)> note;

    /// A built-in command: gets its words (its name first), returns false
    /// when it failed (after reporting it through error()).
    typedef std::function<bool(const std::vector<std::string>&)> Handler;
    /// What a command's next word may be: gets the words typed before it
    /// (its name first) and the start of the word being typed, returns whole
    /// words (unquoted); those that do not start with that text are dropped.
    typedef std::function<std::vector<std::string>(const std::vector<std::string>& before,
                                                   const std::string& partial)>
        Completer;
    void addCommand(const std::string& name, const std::string& usage, const std::string& help, Handler handler,
                    Completer completer = nullptr);

    /// A row of a table of commands (the host's own in builtins.cpp, the
    /// simulated game's in game_commands.cpp, the overlay's): its name,
    /// usage and help as `help` lists them, and plain functions that run it
    /// and complete its words (`complete` may be null), given the table's
    /// context (the console itself, or what the commands act on).
    template <typename Context> struct Row {
        const char* name;
        const char* usage;
        const char* help;
        bool (*run)(Context& context, const std::vector<std::string>& words);
        std::vector<std::string> (*complete)(Context& context, const std::vector<std::string>& before,
                                             const std::string& partial);
    };
    typedef Row<Console> CommandRow;
    /// Adds the commands of a table, in its order; `context` outlives them.
    template <typename Context> void addCommands(const Row<Context>* rows, std::size_t count, Context& context)
    {
        for (std::size_t i = 0; i < count; ++i) {
            const auto run = rows[i].run;
            const auto complete = rows[i].complete;
            Completer completer;
            if (complete)
                completer = [complete, &context](const std::vector<std::string>& before, const std::string& partial) {
                    return complete(context, before, partial);
                };
            addCommand(rows[i].name, rows[i].usage, rows[i].help,
                       [run, &context](const std::vector<std::string>& words) { return run(context, words); },
                       completer);
        }
    }
    template <std::size_t N> void addCommands(const CommandRow (&rows)[N]) { addCommands(rows, N, *this); }

    /// Keeps `thing` (what a table's commands act on) for as long as the
    /// console lives.
    void keepAlive(std::shared_ptr<void> thing) { kept_.push_back(std::move(thing)); }

    /// A form of a command that has several (`plugin load NAME|PATH`, `ui
    /// click LABEL`), as a row of the command's table: the word that picks
    /// it; the words that follow, as its usage writes them (a word in
    /// brackets may be left out), against which the number of a line's
    /// words is checked; what `help NAME` says of it (lines split at '\n',
    /// null for nothing); and plain functions that run it (given the line's
    /// words, the command's name first) and complete the word after its
    /// name (null for none).
    template <typename Context> struct FormRow {
        const char* name;
        const char* arguments;
        const char* help;
        bool (*run)(Context& context, const std::vector<std::string>& words);
        std::vector<std::string> (*complete)(Context& context, const std::string& partial);
    };
    /// How a command refuses a line that is none of its forms: each form
    /// listed ("usage: plugin load NAME|PATH, plugin unload NAME, plugin
    /// list"), or its usage named ("ui needs one of its forms; usage: ui
    /// open CAPTION | close | ...").
    enum class Refusal { ListForms, NameUsage };
    /// A command made of forms. Its usage ("cvar list | remove NAME"), the
    /// refusal of a line that fits no form, the completion of the form's
    /// name and of the word after it, and the lines of `help NAME` (each
    /// form's usage and help, then `notes`) all come from the rows.
    template <typename Context> struct FormTable {
        const char* name;
        const char* help;
        std::vector<FormRow<Context>> forms;
        Refusal refusal = Refusal::ListForms;
        std::vector<std::string> notes = {};
    };
    /// What a table's rows say, without their functions.
    struct FormText {
        std::string name, arguments;
        const char* help;
    };
    template <typename Context> static std::vector<FormText> formTexts(const FormTable<Context>& table)
    {
        std::vector<FormText> texts;
        for (const FormRow<Context>& f : table.forms) texts.push_back(FormText{f.name, f.arguments, f.help});
        return texts;
    }
    /// The usage of a command of `forms`: "NAME FORM ARGUMENTS | FORM ...".
    static std::string formsUsage(const std::string& name, const std::vector<FormText>& forms);
    /// What `help NAME` adds: each form that has help, its usage and help
    /// in two columns, then `notes`.
    static std::vector<std::string> formsDetails(const std::string& name, const std::vector<FormText>& forms,
                                                 const std::vector<std::string>& notes);
    /// The refusal of a line that fits none of `forms`.
    static std::string formsRefusal(const std::string& name, const std::vector<FormText>& forms, Refusal refusal);
    /// True when `count` words after a form's name fit its `arguments`.
    static bool formFits(const std::string& arguments, std::size_t count);

    /// Runs the form of `table` that a line's words pick, when they fit it;
    /// else reports the table's refusal and fails. `table` and `context`
    /// outlive the handler.
    template <typename Context> Handler formsHandler(const FormTable<Context>& table, Context& context)
    {
        return [this, &table, &context](const std::vector<std::string>& words) {
            const std::string form = words.size() > 1 ? words[1] : "";
            for (const FormRow<Context>& f : table.forms)
                if (form == f.name && formFits(f.arguments, words.size() - 2)) return f.run(context, words);
            return error(formsRefusal(table.name, formTexts(table), table.refusal));
        };
    }
    /// Completes the forms' names, then the word after a form's name.
    template <typename Context> static Completer formsCompleter(const FormTable<Context>& table, Context& context)
    {
        return [&table, &context](const std::vector<std::string>& before, const std::string& partial) {
            std::vector<std::string> words;
            if (before.size() == 1)
                for (const FormRow<Context>& f : table.forms) words.push_back(f.name);
            if (before.size() == 2)
                for (const FormRow<Context>& f : table.forms)
                    if (before[1] == f.name && f.complete) words = f.complete(context, partial);
            return words;
        };
    }
    /// Adds a command of forms, with its usage, help and details.
    template <typename Context> void addForms(const FormTable<Context>& table, Context& context)
    {
        addForms(table, formsHandler(table, context), formsCompleter(table, context));
    }
    /// The same with the handler and completer given (made by the two above,
    /// wrapped in what the command does around every form).
    template <typename Context> void addForms(const FormTable<Context>& table, Handler handler, Completer completer)
    {
        const std::vector<FormText> texts = formTexts(table);
        addCommand(table.name, formsUsage(table.name, texts), table.help, std::move(handler), std::move(completer));
        std::vector<std::string> details = formsDetails(table.name, texts, table.notes);
        if (!details.empty()) addDetails(table.name, std::move(details));
    }

    /// A host command as the console keeps it.
    struct Builtin {
        std::string usage;
        std::string help;
        Handler handler;
        Completer completer;
        std::vector<std::string> details;  ///< what `help NAME` adds
    };
    /// The host command NAME, or nullptr when there is none.
    const Builtin* builtin(const std::string& name) const;

    /// Completion at the prompt: given the text before the cursor, the
    /// candidates for the word it ends with, sorted, each a whole word as
    /// the console reads it (in double quotes when it holds white space, ';',
    /// a quote or a backslash). completeWord (language.h) puts
    /// one into the line. The first word
    /// of a command completes to commands and variables; later words to what
    /// the command takes: its forms, plugin names, player names, variables,
    /// file paths (a folder ends with '/'), the labels of the open settings
    /// window.
    std::vector<std::string> completions(const std::string& line) const;
    /// The files and folders whose path starts with `partial` (a folder ends
    /// with '/'); the completion of a FILE.
    static std::vector<std::string> pathCompletions(const std::string& partial);
    /// The names of the modules in the plugins folders (plugin_folders.h: a
    /// name of two folders once), without their suffix.
    std::vector<std::string> availablePlugins() const;
    /// The module file for a NAME or PATH, "" with `error` saying which folder
    /// was searched. A name may end with either platform's suffix (.so or
    /// .dll): "Quorbel.dll" finds Quorbel.so on Linux.
    std::string resolvePlugin(const std::string& nameOrPath, std::string* error) const;

    /// Takes a host command away (one this build cannot run), from `help`
    /// and completion too.
    void removeCommand(const std::string& name);
    /// Lines that `help TOPIC` adds to a command's usage and help.
    void addDetails(const std::string& name, std::vector<std::string> lines);
    /// The names of the host commands, in the order `help` lists them.
    std::vector<std::string> commandNames() const { return order_; }

    PluginManager& plugins() { return plugins_; }
    const std::string& pluginFolder() const { return pluginFolder_; }

    /// Runs the Execute queue now (the host's game side).
    void runQueue();
    /// One step of the game clock: moves it on by `seconds`, runs the
    /// Execute queue, then the ExecuteAfter callables that fell due.
    void step(double seconds);
    /// `wait`: advances the game clock by `seconds` (finite, 0 or more) in
    /// steps of a sixtieth of a second, the last one shorter so that it
    /// lands exactly, each step's time reckoned from the start; each step
    /// runs as step() does. 0 is one step that does not move the clock.
    /// Stops between steps when the host is stopping (quit, an ending
    /// signal). Refused, with an error (false), inside a frame or any
    /// plugin's code: in a line that a plugin's executeCommand runs, or in
    /// what a step runs.
    bool wait(double seconds);

private:
    bool runCommand(const std::vector<std::string>& words);

    struct Place {
        std::string path;
        std::string id;  // the file's device and inode, to find exec loops
        long line = 0;
    };
    std::vector<Place> places_;  // the scripts running now, innermost last
    bool quit_ = false;
    PluginManager& plugins_;
    std::string pluginFolder_;
    std::vector<std::shared_ptr<void>> kept_;  // before the commands, so it outlives them
    std::map<std::string, Builtin> builtins_;
    std::vector<std::string> order_;  // help lists the commands as added
    int nested_ = 0;     // lines run from plugin code or from the queue
    int lineDepth_ = 0;  // lines running inside one another through exec
    std::size_t errors_ = 0;
    std::string settingsFile_;
    std::string startFolder_;  // the working folder when the console was made
};

} // namespace ostrevin_host
