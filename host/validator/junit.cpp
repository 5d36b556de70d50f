#include "junit.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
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
    const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    std::uint32_t code = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char d = static_cast<unsigned char>(text[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        code = (code << 6) | (d & 0x3F);
    }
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

bool writeJUnit(const std::string& file, const std::string& path, const ValidatorOptions& options,
                const std::vector<Verdict>& verdicts, std::string* error)
{
    int failures = 0, skipped = 0;
    double total = 0;
    for (const Verdict& v : verdicts) {
        failures += v.result.outcome == CheckResult::Failed;
        skipped += v.result.outcome == CheckResult::Skipped;
        total += v.seconds;
    }
    std::string stem = path;
    const std::size_t slash = stem.find_last_of("/\\");
    if (slash != std::string::npos) stem = stem.substr(slash + 1);
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
    char seconds[32];
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::snprintf(seconds, sizeof seconds, "%.3f", total);
    x << "<testsuites name=\"ostrevin-host validate\" tests=\"" << verdicts.size() << "\" failures=\"" << failures
      << "\" errors=\"0\" skipped=\"" << skipped << "\" time=\"" << seconds << "\">\n";
    x << "  <testsuite name=\"validate." << xmlEscape(stem) << "\" tests=\"" << verdicts.size() << "\" failures=\""
      << failures << "\" errors=\"0\" skipped=\"" << skipped << "\" time=\"" << seconds << "\">\n";
    x << "    <properties>\n"
      << "      <property name=\"module\" value=\"" << xmlEscape(path) << "\"/>\n"
      << "      <property name=\"strictness\" value=\"" << options.strictness << "\"/>\n"
      << "      <property name=\"seed\" value=\"" << options.seed << "\"/>\n"
      << "    </properties>\n";
    for (const Verdict& v : verdicts) {
        std::snprintf(seconds, sizeof seconds, "%.3f", v.seconds);
        x << "    <testcase classname=\"validate." << xmlEscape(stem) << "\" name=\"" << v.check->info.name
          << "\" time=\"" << seconds << "\"";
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
        if (v.result.outcome == CheckResult::Passed) {
        } else if (v.result.outcome == CheckResult::Skipped) {
            x << "      <skipped message=\"" << xmlEscape(v.result.why) << "\"/>\n";
        } else {
            std::string text = v.check->info.purpose + std::string(": ") + v.result.why;
            for (const std::string& d : v.result.details) text += "\n    " + d;
            x << "      <failure message=\"" << xmlEscape(v.result.why) << "\">" << xmlEscape(text) << "</failure>\n";
        }
        x << "    </testcase>\n";
    }
    x << "  </testsuite>\n</testsuites>\n";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << x.str();
    out.close();
    if (!out) {
        *error = "cannot write the JUnit report " + file;
        return false;
    }
    return true;
}

} // namespace validator
} // namespace ostrevin_host
