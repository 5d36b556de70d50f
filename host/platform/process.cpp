/*
 * Runs a child the same way on every platform: spawnChild starts it, watchChild waits on it and
 * reapChild settles it, with the platform files doing the system work. ChildOutput splits each of
 * the two streams into lines, and only report lines that the caller's report accepts reset the
 * silence clock that watchChild reads through idleSeconds. reapChild joins how the watch stopped
 * with the exit status that collectChild returns.
 */
#include "process.h"

#include "process_platform.h"
#include "signals.h"

namespace ostrevin_host {

namespace {

// Hands `to` a line without the "\r" before its end, where the platform's
// lines end in "\r\n".
template <typename Sink>
auto passLine(const Sink& to, const std::string& line)
{
    // On Windows "ok\r" reaches `to` as "ok"; elsewhere the line passes unchanged, any "\r"
    // included.
    if (childLinesEndInCrLf() && !line.empty() && line.back() == '\r') return to(line.substr(0, line.size() - 1));
    return to(line);
}

} // namespace

std::string ChildEnd::describe() const
{
    switch (how) {
    case Exited: return describeExit(code);
    case Crashed: return describeCrash(code);
    case Hung: return "no progress";
    case Interrupted: return describeStop(static_cast<int>(code));
    case NotStarted: return error;
    }
    // Reached only by a value outside the enum.
    return std::string();
}

ChildOutput::ChildOutput(const std::function<bool(const std::string&)>& report,
                         const std::function<void(const std::string&)>& console)
    : lastProgress_(std::chrono::steady_clock::now()),
      report_(kChildLineCap,
              [this, report](const std::string& l) {
                  // Console lines never touch lastProgress_, so a child that prints only there is
                  // judged hung after silenceSeconds.
                  if (passLine(report, l)) lastProgress_ = std::chrono::steady_clock::now();
              }),
      console_(kChildLineCap, [console](const std::string& l) { passLine(console, l); })
{
}

void ChildOutput::add(int which, const char* data, std::size_t size)
{
    (which == 0 ? report_ : console_).add(data, size);
}

void ChildOutput::finish()
{
    report_.finish();
    console_.finish();
}

double ChildOutput::idleSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - lastProgress_).count();
}

std::size_t ChildOutput::cut() const
{
    return report_.cut() + console_.cut();
}

ChildEnd reapChild(Child& child, ChildOutput& output, Watched watched)
{
    const ExitStatus status = collectChild(child, output, watched);
    // After collectChild, which may still add the last bytes it read, so a final line with no
    // newline is given out once all output is in.
    output.finish();
    ChildEnd end;
    end.cutBytes = output.cut();
    switch (watched) {
    case Watched::Interrupted:
        end.how = ChildEnd::Interrupted;
        // The child's own status is not used here: collectChild killed it for the stop signal.
        end.code = static_cast<unsigned long>(stopSignal());
        break;
    case Watched::Hung: end.how = ChildEnd::Hung; break;
    case Watched::Ended:
        end.how = status.crashed ? ChildEnd::Crashed : ChildEnd::Exited;
        end.code = status.code;
        break;
    }
    return end;
}

ChildEnd runChild(const std::string& program, const std::vector<std::string>& args, double silenceSeconds,
                  const std::function<bool(const std::string&)>& report,
                  const std::function<void(const std::string&)>& console)
{
    ChildOptions options;
    options.program = program;
    options.args = args;
    return runChild(options, silenceSeconds, report, console);
}

ChildEnd runChild(const ChildOptions& options, double silenceSeconds,
                  const std::function<bool(const std::string&)>& report,
                  const std::function<void(const std::string&)>& console)
{
    // The output's reader first: once the child runs, nothing may throw
    // before the watch and the reap take it over.
    ChildOutput output(report, console);
    Child child;
    ChildEnd end;
    // On failure `end` keeps how = NotStarted and the error spawnChild wrote, which describe()
    // returns.
    if (!spawnChild(options, &child, &end.error)) return end;
    const Watched watched = watchChild(child, output, silenceSeconds);
    return reapChild(child, output, watched);
}

} // namespace ostrevin_host
