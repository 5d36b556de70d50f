#include "junit.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace ostrevin {
namespace validator {

namespace {

std::string xmlEscape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                out += '?';
            } else if (c >= 0x80) {
                // Whole UTF-8 sequences only; anything else is no XML.
                const std::size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
                bool whole = n > 0 && i + n <= text.size();
                for (std::size_t k = 1; whole && k < n; ++k)
                    whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
                if (whole) {
                    out.append(text, i, n);
                    i += n - 1;
                } else {
                    out += '?';
                }
            } else {
                out += static_cast<char>(c);
            }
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
        if (v.result.outcome == CheckResult::Passed) {
            x << "/>\n";
            continue;
        }
        x << ">\n";
        if (v.result.outcome == CheckResult::Skipped) {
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
} // namespace ostrevin
