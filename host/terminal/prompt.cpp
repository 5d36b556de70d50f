#include "prompt.h"

#include "atomic_file.h"
#include "language.h"
#include "history_file.h"
#include "line_reader.h"
#include "open_file.h"
#include "signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <vector>
#ifdef OSTREVIN_HAVE_LIBEDIT
#include <histedit.h>
#endif

namespace ostrevin_host {

namespace {

const char* const kPromptText = "ostrevin> ";

} // namespace

struct Prompt::Impl {
    Completer complete;
    ErrorSink error;
    std::string historyPath;
    std::vector<std::string> history;  // oldest first
    bool interrupted = false;
    // The line before the cursor after the last Tab that left it unfinished
    // (nothing to add, or completed as far as several candidates agree): a
    // Tab on the same text lists the candidates.
    std::string unfinishedTab;
    bool tabPending = false;
    LineReader plain{0};
#ifdef OSTREVIN_HAVE_LIBEDIT
    EditLine* el = nullptr;
    History* hist = nullptr;
    HistEvent event{};
#endif

    Impl(Completer c, ErrorSink e, std::string path)
        : complete(std::move(c)), error(std::move(e)), historyPath(std::move(path))
    {
    }

    void remember(const std::string& line)
    {
        if (!rememberLine(&history, line)) return;
#ifdef OSTREVIN_HAVE_LIBEDIT
        ::history(hist, &event, H_ENTER, line.c_str());
#endif
    }

    // A history that is no file of lines is said at once, before the first
    // line is asked for; the end says again that it was not kept.
    void loadHistory()
    {
        const std::string refused = historyRefusal(historyPath);
        if (!refused.empty()) {
            error("the history is not kept: cannot read " + historyPath + ": " + refused);
            return;
        }
        for (const std::string& line : readHistory(historyPath)) remember(line);
    }
};

#ifdef OSTREVIN_HAVE_LIBEDIT

namespace {

Prompt::Impl* implOf(EditLine* el)
{
    void* data = nullptr;
    el_get(el, EL_CLIENTDATA, &data);
    return static_cast<Prompt::Impl*>(data);
}

const char* promptText(EditLine*) { return kPromptText; }

// Reads one character for libedit. A signal ends the wait: an ending one,
// or Ctrl-C, which drops the line (el_gets returns without it).
int readChar(EditLine* el, wchar_t* out)
{
    Prompt::Impl* impl = implOf(el);
    std::mbstate_t state{};
    while (true) {
        if (takeInterrupt()) {
            impl->interrupted = true;
            return -1;
        }
        if (stopRequested()) return -1;
        char c = 0;
        const long long n = readSome(0, &c, 1);  // standard input
        if (n == 1) {
            wchar_t w = 0;
            const std::size_t r = std::mbrtowc(&w, &c, 1, &state);
            if (r == std::size_t(-2)) continue;  // more bytes of one character
            if (r == std::size_t(-1)) {
                state = std::mbstate_t{};
                w = static_cast<unsigned char>(c);
            }
            *out = w;
            return 1;
        }
        if (n == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

std::size_t characters(const std::string& text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

// Tab, as in a shell: completes the word before the cursor as far as the
// candidates agree; when that leaves it unfinished, the next Tab on the same
// text lists them (a first Tab with nothing to add only rings).
unsigned char completeAtCursor(EditLine* el, int)
{
    Prompt::Impl* impl = implOf(el);
    const LineInfo* info = el_line(el);
    const std::string before(info->buffer, info->cursor);
    const bool second = impl->tabPending && impl->unfinishedTab == before;
    impl->tabPending = false;
    const std::vector<std::string> candidates = impl->complete(before);
    if (candidates.empty()) return CC_REFRESH_BEEP;
    const bool spaceFollows = info->cursor < info->lastchar && *info->cursor == ' ';
    const CompletionEdit edit = completeWord(before, candidates, spaceFollows);
    if (edit.kind == CompletionEdit::Replace) {
        el_deletestr(el, int(characters(before.substr(edit.start))));
        el_insertstr(el, edit.text.c_str());
        if (candidates.size() > 1) {
            impl->unfinishedTab = before.substr(0, edit.start) + edit.text;
            impl->tabPending = true;
        }
        return CC_REFRESH;
    }
    if (!second) {
        impl->unfinishedTab = before;
        impl->tabPending = true;
        return CC_REFRESH_BEEP;
    }
    std::string list = "\n";
    // A candidate is a name of the disk or of a plugin: its control bytes
    // are shown escaped, never sent to the terminal to obey.
    for (const std::string& c : candidates) list += escapeText(c) + "  ";
    list += "\n";
    std::fwrite(list.data(), 1, list.size(), stdout);
    std::fflush(stdout);
    return CC_REDISPLAY;
}

} // namespace

Prompt::Prompt(Completer completer, ErrorSink error, std::string historyPath)
    : impl_(std::make_unique<Impl>(std::move(completer), std::move(error), std::move(historyPath)))
{
    impl_->hist = history_init();
    ::history(impl_->hist, &impl_->event, H_SETSIZE, int(kHistorySize));
    ::history(impl_->hist, &impl_->event, H_SETUNIQUE, 1);
    impl_->el = el_init("ostrevin-host", stdin, stdout, stderr);
    el_set(impl_->el, EL_CLIENTDATA, impl_.get());
    el_set(impl_->el, EL_EDITOR, "emacs");
    el_set(impl_->el, EL_PROMPT, promptText);
    el_set(impl_->el, EL_HIST, history, impl_->hist);
    el_set(impl_->el, EL_GETCFN, readChar);
    // The wide form keeps these texts as they are (the narrow one copies
    // them and never frees the copies).
    el_wset(impl_->el, EL_ADDFN, L"ostrevin-complete", L"completes the word before the cursor", completeAtCursor);
    el_set(impl_->el, EL_BIND, "^I", "ostrevin-complete", nullptr);
    el_source(impl_->el, nullptr);  // the user's ~/.editrc
    impl_->loadHistory();
}

Prompt::~Prompt()
{
    el_end(impl_->el);
    history_end(impl_->hist);
}

Prompt::Result Prompt::read(std::string* line)
{
    while (true) {
        takeInterrupt();  // a Ctrl-C from before the prompt was shown
        setAtPrompt(true);
        int count = 0;
        const char* text = el_gets(impl_->el, &count);
        setAtPrompt(false);
        if (text && count > 0) {
            line->assign(text);
            while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
            // The space a completion leaves after its word runs with the
            // line, but the history keeps the line without it.
            std::string kept = *line;
            while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t')) kept.pop_back();
            impl_->remember(kept);
            impl_->tabPending = false;
            return Line;
        }
        if (impl_->interrupted) {
            impl_->interrupted = false;
            std::fputs("^C\n", stdout);  // the line is dropped; the next prompt follows
            std::fflush(stdout);
            continue;
        }
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return stopRequested() ? Stopped : End;
    }
}

#else

Prompt::Prompt(Completer completer, ErrorSink error, std::string historyPath)
    : impl_(std::make_unique<Impl>(std::move(completer), std::move(error), std::move(historyPath)))
{
    impl_->loadHistory();
}

Prompt::~Prompt() = default;

Prompt::Result Prompt::read(std::string* line)
{
    while (true) {
        std::fputs(kPromptText, stdout);
        std::fflush(stdout);
        const LineReader::Status got = impl_->plain.next(line);
        if (got == LineReader::Line) {
            impl_->remember(*line);
            return Line;
        }
        if (got == LineReader::TooLong) {
            impl_->error("the line is longer than 1 MiB; it is skipped");
            continue;
        }
        std::fputc('\n', stdout);
        return got == LineReader::Stopped ? Stopped : End;
    }
}

#endif

bool Prompt::editsLines()
{
#ifdef OSTREVIN_HAVE_LIBEDIT
    return true;
#else
    return false;
#endif
}

const std::string& Prompt::historyPath() const
{
    return impl_->historyPath;
}

bool Prompt::saveHistory(std::string* error)
{
    return writeHistory(impl_->historyPath, impl_->history, error);
}

} // namespace ostrevin_host
