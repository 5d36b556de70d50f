/*
 * Turns the checks' verdicts into one JUnit XML document and puts it where the user asked.
 * junitReport counts failures, errors and skips, then emits one testcase per verdict, passing free
 * text through xmlEscape, which uses decodeAt to keep only well-formed UTF-8. ReportFile must be
 * opened before write: open refuses a bad path at once and, for a device, pipe or FIFO, keeps a
 * descriptor until write. A regular or missing file is instead written whole by write through
 * writeFileAtomically. writeJUnit does both steps in a row.
 */
#include "junit.h"

#include "atomic_file.h"
#include "language.h"
#include "write_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace ostrevin_host {
namespace validator {

namespace {

// The character that a UTF-8 sequence at `i` encodes, and its length in
// `len`; 0 for bytes that are no valid UTF-8 (a bad length, a byte that is
// no continuation, an over-long form, a surrogate, beyond U+10FFFF).
std::uint32_t decodeAt(const std::string& text, std::size_t i, std::size_t* len)
{
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Lead bytes C2–DF start two bytes, E0–EF three and F0–F4 four; C0 and C1 could only give
    // over-long forms, F5 and up only code points beyond U+10FFFF, and a continuation byte as lead
    // gives 0.
    const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    // 0x7F >> n keeps the lead byte's payload bits: for "é" (C3 A9), n = 2, C3 & 0x1F = 3, and (3
    // << 6) | 0x29 = 0xE9.
    std::uint32_t code = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char d = static_cast<unsigned char>(text[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        code = (code << 6) | (d & 0x3F);
    }
    // Three- and four-byte over-long forms are caught here, as E0 80 80 decoding to 0 < 0x800;
    // two-byte ones cannot reach this point. Since only bytes from 0x80 come here, 0 never stands
    // for a real character.
    if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    *len = n;
    return code;
}

// A text as XML 1.0 takes it in an attribute or an element: the markup's
// characters as entities; a byte that is no valid UTF-8, and a character
// that XML 1.0 forbids (controls but tab, newline and CR; U+FFFE, U+FFFF),
// as '?'.
std::string xmlEscape(const std::string& text)
{
    const char replacement = '?';
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // XML 1.0 has no way to write these controls, not even as character references, so
                // they become '?'.
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                    out += replacement;
                else
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        std::size_t n = 0;
        const std::uint32_t code = decodeAt(text, i, &n);
        // On invalid UTF-8 decodeAt leaves n at 0, so only the lead byte is replaced and each
        // stray continuation byte after it becomes its own '?'. U+FFFE and U+FFFF set n to 3, so
        // all three bytes go.
        if (code == 0 || code == 0xFFFE || code == 0xFFFF) {
            out += replacement;
            i += n ? n : 1;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

} // namespace

std::string junitReport(const std::string& path, const ValidatorOptions& options,
                        const std::vector<Verdict>& verdicts)
{
    int failures = 0, errors = 0, skipped = 0;
    double total = 0;
    for (const Verdict& v : verdicts) {
        // An unfinished verdict counts as an error and never also as a failure; skipped counts by
        // outcome alone.
        errors += v.unfinished;
        failures += v.result.outcome == CheckResult::Failed && !v.unfinished;
        skipped += v.result.outcome == CheckResult::Skipped;
        total += v.seconds;
    }
    // The suite's name is the module's file name without its last extension: "/tmp/x/foo.so" gives
    // "foo"; dot > 0 keeps ".so" whole.
    std::string stem = path;
    const std::size_t slash = stem.find_last_of("/\\");
    if (slash != std::string::npos) stem = stem.substr(slash + 1);
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
    char seconds[32];
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::snprintf(seconds, sizeof seconds, "%.3f", total);
    // The one suite carries the same totals as the whole report.
    const std::string counts = "tests=\"" + std::to_string(verdicts.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
                               "\" skipped=\"" + std::to_string(skipped) + "\" time=\"" + seconds + "\"";
    x << "<testsuites name=\"ostrevin-host validate\" " << counts << ">\n";
    x << "  <testsuite name=\"validate." << xmlEscape(stem) << "\" " << counts << ">\n";
    x << "    <properties>\n"
      << "      <property name=\"module\" value=\"" << xmlEscape(path) << "\"/>\n"
      << "      <property name=\"strictness\" value=\"" << options.strictness << "\"/>\n"
      << "      <property name=\"seed\" value=\"" << options.seed << "\"/>\n"
      << "    </properties>\n";
    for (const Verdict& v : verdicts) {
        std::snprintf(seconds, sizeof seconds, "%.3f", v.seconds);
        x << "    <testcase classname=\"validate." << xmlEscape(stem) << "\" name=\"" << v.check->info.name
          << "\" time=\"" << seconds << "\"";
        // A clean pass is a self-closing testcase with no body.
        if (v.result.outcome == CheckResult::Passed && v.result.warnings.empty()) {
            x << "/>\n";
            continue;
        }
        x << ">\n";
        if (!v.result.warnings.empty()) {
            std::string text;
            for (const std::string& w : v.result.warnings) text += "warning: " + w + "\n";
            x << "      <system-out>" << xmlEscape(text) << "</system-out>\n";
        }
        // A pass with warnings gets only the system-out written above.
        if (v.result.outcome == CheckResult::Passed) {
        } else if (v.result.outcome == CheckResult::Skipped) {
            x << "      <skipped message=\"" << xmlEscape(v.result.why) << "\"/>\n";
        } else {
            std::string text = v.check->info.purpose + std::string(": ") + v.result.why;
            for (const std::string& d : v.result.details) text += "\n    " + d;
            // Unfinished checks become error elements and finished failures become failure
            // elements, matching the two counts above.
            const char* element = v.unfinished ? "error" : "failure";
            x << "      <" << element << " message=\"" << xmlEscape(v.result.why) << "\">" << xmlEscape(text) << "</"
              << element << ">\n";
        }
        x << "    </testcase>\n";
    }
    x << "  </testsuite>\n</testsuites>\n";
    return x.str();
}

ReportFile::~ReportFile()
{
    int ignored = 0;
    // Closes a device's descriptor left open when write never ran; its close error has no one to
    // report to.
    if (fd_ >= 0) closeWritten(fd_, &ignored);
}

bool ReportFile::open(const std::string& file, std::string* error)
{
    file_ = file;
    if (file.empty()) {
        *error = "--junit needs a file";
        return false;
    }
    // What the path names, every link followed (/dev/stdout, /dev/fd/63
    // of a shell's >(...) included).
    const SaveTarget target = examineSaveTarget(file);
    const std::string shown = quoteText(file);
    // A file is written whole at the end, through a new file beside it:
    // its folder must take one (not /proc, say), which is tried now.
    auto folderTakesIt = [&] {
        std::string reason;
        std::filesystem::path folder = std::filesystem::path(saveFolderOf(file));
        if (folder.empty()) folder = ".";
        if (folderWritable(folder.string(), &reason)) return true;
        *error = "cannot write the JUnit report " + shown + ": its folder " + quoteText(folder.string()) +
                 " takes no new file (" + reason + ")";
        return false;
    };
    switch (target.kind) {
    // A regular file is replaced at the end, so only its folder is tried now.
    case SaveTarget::Regular: return folderTakesIt();
    case SaveTarget::Folder: *error = "the JUnit report " + shown + " is a folder"; return false;
    case SaveTarget::Failed:
        *error = "cannot write the JUnit report " + shown + ": " + reasonOf(target.error);
        return false;
    // The folder must exist; a bare name has an empty parent, which is the current folder.
    case SaveTarget::Missing: {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        if (folder.empty() || std::filesystem::is_directory(folder, ec)) return folderTakesIt();
        *error = "cannot write the JUnit report " + shown + ": its folder " + quoteText(folder.string()) +
                 " does not exist";
        return false;
    }
    // A device, pipe or FIFO is opened in place now and written through that descriptor.
    case SaveTarget::Other: break;
    }
    int failure = 0;
    fd_ = openInPlace(file, &failure);
    if (fd_ >= 0) return true;
    *error = failure == ENXIO ? "cannot write the JUnit report " + shown + ": it is a FIFO that no one reads"
                              : "cannot write the JUnit report " + shown + ": " + reasonOf(failure);
    return false;
}

bool ReportFile::write(const std::string& contents, std::string* error)
{
    // No descriptor means a regular or missing file, written whole through a new file beside it.
    if (fd_ < 0) return writeFileAtomically(file_, contents, error, FolderLocking::None);
    int failure = 0;
    bool ok = writeAll(fd_, contents, &failure);
    const int fd = fd_;
    // Clearing fd_ before closing keeps the destructor from closing it again and makes a second
    // write go down the file path.
    fd_ = -1;
    int closing = 0;
    // A close error is reported only when the writes went through, so the first failure's reason
    // is the one shown.
    if (!closeWritten(fd, &closing) && ok) {
        failure = closing;
        ok = false;
    }
    if (!ok) *error = "cannot write the JUnit report " + quoteText(file_) + ": " + reasonOf(failure);
    return ok;
}

bool writeJUnit(const std::string& file, const std::string& path, const ValidatorOptions& options,
                const std::vector<Verdict>& verdicts, std::string* error)
{
    ReportFile out;
    // When open fails, no report is built and open's reason stays in error.
    return out.open(file, error) && out.write(junitReport(path, options, verdicts), error);
}

} // namespace validator
} // namespace ostrevin_host
