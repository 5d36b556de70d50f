// The JUnit XML report of a run (--junit FILE): one test case a check, its
// failure's text as the report gives it.
#pragma once

#include "runner.h"

#include <string>
#include <vector>

namespace ostrevin_host {
namespace validator {

/// The report of the checks of the module at `path`, as JUnit XML: one
/// test case a check; an unfinished check (Verdict::unfinished) is an
/// error, a check that did not run a skipped case with the reason.
std::string junitReport(const std::string& path, const ValidatorOptions& options,
                        const std::vector<Verdict>& verdicts);

/// Where a run's report goes, made sure of before the checks run, so that
/// a path that cannot take it is refused at once (status 2), not after
/// minutes of checks: an empty path, a folder, a file whose folder does not
/// exist, a FIFO that no one reads (an open for writing that would wait).
/// A device, a pipe or a FIFO with a reader (/dev/stdout, a shell's
/// `>(...)`) is opened at once and kept open until the report is written
/// there; a file is written at the end as a whole (a reader sees the old
/// file or the whole new one).
class ReportFile {
public:
    ReportFile() = default;
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    /// False, with the reason for the user, when `file` cannot take a report.
    bool open(const std::string& file, std::string* error);
    /// Writes `contents` (once); false, with the error, when it could not.
    bool write(const std::string& contents, std::string* error);

private:
    std::string file_;
    int fd_ = -1;  // a device's, a pipe's or a FIFO's, open since open()
};

/// Opens `file` and writes the report there (junitReport); false, with the
/// error for the user, when it cannot.
bool writeJUnit(const std::string& file, const std::string& path, const ValidatorOptions& options,
                const std::vector<Verdict>& verdicts, std::string* error);

} // namespace validator
} // namespace ostrevin_host
