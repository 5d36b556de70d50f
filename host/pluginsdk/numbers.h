// Numbers as the console writes and reads them. Numbers are the same under
// every process locale: the console always writes and reads a decimal point.
#pragma once

#include <ostrevin/export.h>

#include <optional>
#include <string>

namespace ostrevin_host {

/// "%f"-like: fixed, six digits after the point ("1.000000", "nan", "inf").
OSTREVIN_SDK_API std::string formatFixed6(double value);

/// The shortest text that reads back as the same float ("2.5", "0.1", "5").
OSTREVIN_SDK_API std::string formatShortest(float value);

/// The float as the double nearest to the shortest decimal that reads back
/// as it (formatShortest's): 0.1f gives 0.1, not 0.100000001490116. Seconds
/// given as a float (ExecuteAfter's, `wait`'s) are taken so, and a timer
/// of 0.1 s falls due at `wait 0.1`. Infinity and NaN stay what they are.
OSTREVIN_SDK_API double decimalValue(float value);

/// A whole text read as a number: optional white space around it, an
/// optional sign, decimal digits with an optional point and exponent
/// ("2.5", "-.5", "3e38"). A number beyond a float's range reads as the
/// nearest bound (the largest float, with its sign); one closer to 0 than
/// the smallest float reads as 0. Anything else gives no value: nothing,
/// "nan", "inf", a decimal comma ("2,5"), hexadecimal ("0x10"), words.
OSTREVIN_SDK_API std::optional<float> parseFloat(const std::string& text);

/// Two texts that parseFloat reads, compared as the decimal numbers they
/// write, before a float rounds them: -1, 0 or 1 as `a` is below, equal to
/// or above `b` ("5.0000002" is above "5"); no value when either is no
/// number.
OSTREVIN_SDK_API std::optional<int> compareNumbers(const std::string& a, const std::string& b);

/// A variable's stored text as a float, as the game reads it: a number as
/// parseFloat reads it, or "nan" and "inf" (with a sign, any case) as those
/// values; anything else gives no value.
OSTREVIN_SDK_API std::optional<float> parseStoredFloat(const std::string& text);

/// Why parseFloat read no number from `text`, as the end of a sentence that
/// starts "'TEXT' is not a number": "" for a plain non-number, else e.g.
/// " (the decimal separator is a point: 2.5)".
OSTREVIN_SDK_API std::string notANumberReason(const std::string& text);

/// The shortest text that reads back as the same float, in exponent form
/// when that is shorter ("2.5", "3.4028235e+38"): what a player types.
OSTREVIN_SDK_API std::string formatCompact(float value);

} // namespace ostrevin_host
