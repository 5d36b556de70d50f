// Numbers and texts as the console writes them. Numbers are the same under
// every process locale: the console always writes and reads a decimal point.
#pragma once

#include <ostrevin/export.h>

#include <optional>
#include <string>

namespace ostrevin {

/// "%f"-like: fixed, six digits after the point ("1.000000", "nan", "inf").
OSTREVIN_SDK_API std::string formatFixed6(double value);

/// The shortest text that reads back as the same float ("2.5", "0.1", "5").
OSTREVIN_SDK_API std::string formatShortest(float value);

/// A text in double quotes as the console reads it back: " and \ get a \.
OSTREVIN_SDK_API std::string quoteText(const std::string& text);

/// A whole text read as a number: optional white space around it, an
/// optional sign, digits with an optional point and exponent, or "nan" and
/// "inf". Anything else, or nothing, gives no value.
OSTREVIN_SDK_API std::optional<float> parseFloat(const std::string& text);

} // namespace ostrevin
