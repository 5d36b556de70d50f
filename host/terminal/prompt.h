// The interactive prompt: where a player types console lines at a terminal.
//
// With libedit (BSD licence; POSIX builds): line editing, history (Up and
// Down, kept between runs in a file), completion of the word before the
// cursor with Tab, Ctrl-L to clear the screen.
// Ctrl-C drops the line being typed and asks for the next. Without it (the
// Windows build), plain line reading after a printed prompt.
#pragma once

#include "history_file.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrevin_host {

class Prompt {
public:
    /// True when this build edits the line (libedit: arrows, history, Tab
    /// completion); else lines are read plainly.
    static bool editsLines();

    /// The candidates for the word that the text before the cursor ends
    /// with, each a whole word as the console reads it, sorted
    /// (Console::completions).
    typedef std::function<std::vector<std::string>(const std::string& beforeCursor)> Completer;
    /// Reports a line that cannot be taken (Console::error).
    typedef std::function<void(const std::string& message)> ErrorSink;

    /// `historyPath`: the file the history is read from and written to; ""
    /// keeps none.
    Prompt(Completer complete, ErrorSink error, std::string historyPath);
    ~Prompt();
    Prompt(const Prompt&) = delete;
    Prompt& operator=(const Prompt&) = delete;

    enum Result { Line, End, Stopped };
    /// Waits for a line. End: Ctrl-D on an empty line, or the input ended.
    /// Stopped: an ending signal came.
    Result read(std::string* line);

    /// Writes the history file whole (writeFileAtomically: a temporary file
    /// and a rename, every write checked); false, with the reason, when that
    /// failed (the old file is kept then).
    bool saveHistory(std::string* error);
    const std::string& historyPath() const;

    struct Impl;  // the line editor's state (its callbacks reach it)

private:
    std::unique_ptr<Impl> impl_;
};


} // namespace ostrevin_host
