// The JUnit XML report of a run (--junit FILE): one test case a check, its
// failure's text as the report gives it.
#pragma once

#include "runner.h"

#include <string>
#include <vector>

namespace ostrevin_host {
namespace validator {

/// Writes the report of the checks of the module at `path` to `file`;
/// false, with the error for the user, when it cannot.
bool writeJUnit(const std::string& file, const std::string& path, const ValidatorOptions& options,
                const std::vector<Verdict>& verdicts, std::string* error);

} // namespace validator
} // namespace ostrevin_host
