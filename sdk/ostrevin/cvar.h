// Console variables and the console: CVarWrapper and CVarManagerWrapper.
#pragma once

#include "export.h"
#include "handle.h"

#include <functional>
#include <string>
#include <vector>

class CVarWrapper;

/// The host's console service as one plugin sees it. The host gives every
/// plugin a CVarManagerWrapper of its own (through OstrevinPlugin::cvars), so
/// that it knows which plugin registered which command and can drop exactly
/// those when the plugin is unloaded.
class OSTREVIN_SDK_API CVarManagerWrapper {
public:
    /// Host use: wraps a console service handle that the host acquired.
    explicit CVarManagerWrapper(Ostrevin::HandleId handle);
    CVarManagerWrapper(const CVarManagerWrapper& other);
    CVarManagerWrapper(CVarManagerWrapper&& other) noexcept;
    CVarManagerWrapper& operator=(const CVarManagerWrapper& other);
    CVarManagerWrapper& operator=(CVarManagerWrapper&& other) noexcept;
    ~CVarManagerWrapper();

    /// Registers a console variable and returns a handle to it.
    /// A name that exists already returns the existing variable unchanged
    /// (its value, default and bounds stay as they are), so a plugin that is
    /// loaded again finds the values the player set.
    /// A new variable starts with `defaultValue` as its text. When
    /// `hasMin`/`hasMax` are set, every later write is clamped to
    /// [`min`, `max`], and a write that is not a finite number is refused.
    /// `searchable` lists the variable in the console's help; `saveToCfg`
    /// asks the host to keep its value between runs.
    CVarWrapper registerCvar(std::string name, std::string defaultValue,
                             std::string description = "", bool searchable = true,
                             bool hasMin = false, float min = 0.0f,
                             bool hasMax = false, float max = 0.0f,
                             bool saveToCfg = true);

    /// Registers a console command. `callback` runs, on the host's thread,
    /// every time a console line runs the command (a script, -c, the prompt,
    /// or any plugin's executeCommand, inside that call), with the
    /// command's words (the name first). The host keeps its own copy of the
    /// callable until the plugin is unloaded. The plugin's own name again
    /// replaces the callable; a name of another plugin's command is refused
    /// with an error ("command "NAME" belongs to another plugin; not
    /// registered"); a console built-in of that name runs instead of it.
    /// A throw of `callback` is reported ("command "NAME" threw: ...") and
    /// fails the line. `permissions` is reserved; pass 0.
    void registerNotifier(std::string name,
                          std::function<void(std::vector<std::string>)> callback,
                          std::string description, unsigned char permissions);

    /// Looks a variable up by name; the result converts to false when there
    /// is no such variable.
    CVarWrapper getCvar(std::string name);

    /// Runs `command` as a line of the host's console, at once, before this
    /// call returns: ';' separates its commands, double quotes keep a word
    /// whole, a line that starts with "//" is a comment. Its commands run as
    /// they do when typed, plugins' commands and hooks included, nested in
    /// this call: it may be called from any plugin code that the host runs,
    /// its own command's too. Execute callables do not run inside it (see
    /// GameWrapper::Execute for when they do), except after a frame that
    /// the line draws: `ui frame`, `ui click`, `ui set`, `ui type`, `ui
    /// drag`, `ui hover`, `ui scroll`, `ui mouse`, `ui text` and
    /// `screenshot` draw the overlay, and each of their frames steps the
    /// game clock (the queue, then the timers that fell due), nested in
    /// this call too.
    /// A `wait` in the line is refused with an error: the game clock steps
    /// only at the console's own lines. The line's errors are the
    /// console's, and fail the line that this call is part of; a line
    /// nested more than 32 deep is not run, with an error. The host records
    /// `log` in its trace and does nothing else with it (the line is not
    /// echoed).
    void executeCommand(std::string command, bool log = true);

    /// Writes one line to the host's console, exactly as given, at once.
    void log(std::string text);

    Ostrevin::HandleId handle() const { return handle_; }

private:
    Ostrevin::HandleId handle_;
};

/// One console variable. Reads return the last value written; the value is
/// kept as text and read as a number where a number is asked for.
class OSTREVIN_SDK_API CVarWrapper {
public:
    /// Host use: adopts a handle that the host acquired for the caller.
    explicit CVarWrapper(Ostrevin::HandleId handle);
    CVarWrapper(const CVarWrapper& other);
    CVarWrapper(CVarWrapper&& other) noexcept;
    CVarWrapper& operator=(const CVarWrapper& other);
    CVarWrapper& operator=(CVarWrapper&& other) noexcept;
    ~CVarWrapper();

    /// False when the handle refers to no variable.
    explicit operator bool() const;

    /// The name, description and default text the variable was registered
    /// with; empty for a wrapper that refers to no variable.
    std::string getCVarName();
    std::string getDescription();
    std::string getDefaultValue();

    /// The value's text as it stands.
    std::string getStringValue();
    /// The value read as a number (decimal point, whatever the locale); a
    /// text that is not a number reads as 0.
    float getFloatValue();
    /// The number truncated toward zero.
    int getIntValue();
    /// True when getIntValue() is not 0.
    bool getBoolValue();

    /// Writes the value, clamped to the variable's bounds that are on.
    void setValue(int value);
    void setValue(float value);
    /// Writes a text. For a variable with bounds, a text that is not a
    /// finite number is refused and the value stays; a number is clamped.
    void setValue(std::string value);

    /// Runs `callback`, on the host's thread, each time the variable's
    /// stored text changed, just after the write that changed it, with the
    /// text it had before and a handle to the variable, which the host
    /// releases after the call: a write of the console (a line typed,
    /// scripted, given with -c or run by executeCommand, or a value of
    /// config.cfg given after the variable was registered, by running the
    /// file with exec), of the panel, or of any plugin's setValue. A value
    /// of config.cfg that a new variable starts with is no write. A handle
    /// that names no variable keeps nothing. A write that leaves the stored
    /// text as it was (the same text, or one clamped back to it, or one
    /// refused) calls nothing. A write to the variable while its callbacks
    /// run (from one of them, or from a callback or command they cause) is
    /// stored and calls none of them again; those that ran already are not
    /// told of it. Callbacks run
    /// in the order they were added, those of every plugin that added one.
    /// The host keeps its own copy of the callable until the plugin that
    /// added it is unloaded (the variable itself stays). A throw is
    /// reported ("change callback of "NAME" threw: ...") and fails the
    /// console line that made the write, if there is one; the value stays
    /// written and the other callbacks still run.
    void addChangeCallback(std::function<void(std::string oldValue, CVarWrapper cvar)> callback);

    Ostrevin::HandleId handle() const { return handle_; }

private:
    Ostrevin::HandleId handle_;
};
