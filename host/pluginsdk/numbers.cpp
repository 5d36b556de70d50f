/*
 * Converts between floats or doubles and the console's decimal text with std::to_chars and
 * std::from_chars, which ignore the process locale. Formatting comes in a fixed six-digit form, a
 * shortest fixed form and a shortest general form, and decimalValue gives the double of a float's
 * shortest decimal. parseFloat is the strict reader under the rest: decimalOf, and through it
 * compareNumbers, accept only what it accepts, parseStoredFloat adds nan and infinity words to it,
 * and notANumberReason explains its refusals. trim, overflows and lowerEquals scan raw character
 * ranges for them.
 */
#include "numbers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <cmath>
#include <cstring>

namespace ostrevin_host {

std::string formatFixed6(double value)
{
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[400];  // the largest double in fixed notation has 309 digits
    // With a sign, a point and six decimals, the widest result is 317 characters, within the 400.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return std::string(buf, res.ptr);
}

std::string formatShortest(float value)
{
    // Unlike formatFixed6, every NaN prints as "nan", whatever its sign.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    // Fixed notation with no precision writes the shortest digits that read back as the same
    // float; if that does not fit in 64 bytes, the shortest general form is written instead.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc()) res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

double decimalValue(float value)
{
    if (!std::isfinite(value)) return double(value);
    char buf[64];
    // The float's shortest round-trip digits, "0.1" for 0.1f, are read back as a double. exact
    // starts as the widened float, which from_chars leaves in place if it reads nothing.
    const auto written = std::to_chars(buf, buf + sizeof buf, value);
    double exact = double(value);
    std::from_chars(buf, written.ptr, exact);
    return exact;
}

namespace {

struct Trimmed {
    const char* first;
    const char* last;
};

Trimmed trim(const std::string& text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // strchr finds a NUL too (the string's own end): it is no white space.
    auto space = [](char c) { return c != '\0' && std::strchr(" \t\r\n", c) != nullptr; };
    while (first < last && space(*first)) ++first;
    while (last > first && space(last[-1])) --last;
    return {first, last};
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a decimal number (checked already) that no double holds is beyond
// the largest one (true) or below the smallest (false): the power of ten of
// its first significant digit decides.
bool overflows(const char* first, const char* last)
{
    long long leading = 0;  // where the first significant digit stands
    bool seenPoint = false, significant = false;
    long long integerDigits = 0, zerosAfterPoint = 0;
    const char* p = first;
    for (; p < last && (isDigit(*p) || *p == '.'); ++p) {
        if (*p == '.') {
            seenPoint = true;
            continue;
        }
        if (!significant && *p == '0') {
            if (seenPoint) ++zerosAfterPoint;
            continue;
        }
        significant = true;
        if (!seenPoint) ++integerDigits;
    }
    // Only zeros: reported as not beyond the largest.
    if (!significant) return false;
    // leading is the power of ten when the number is written as 0.DIGITS: "123.4" gives 3, and
    // "0.004" gives -2. Adding the exponent, a positive sum means a magnitude of at least 1, so
    // "1e400" (1 + 400) is beyond the largest and "0.01e-400" (-1 - 400) is below the smallest.
    leading = integerDigits > 0 ? integerDigits : -zerosAfterPoint;
    long long exponent = 0;
    if (p < last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p < last && (*p == '+' || *p == '-')) negative = *p++ == '-';
        for (; p < last && isDigit(*p); ++p)
            if (exponent < 1000000000LL) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return leading + exponent > 0;
}

bool lowerEquals(const char* first, const char* last, const char* word)
{
    for (; first < last && *word; ++first, ++word)
        if ((*first | 0x20) != *word) return false;
    return first == last && !*word;
}

} // namespace

std::optional<float> parseFloat(const std::string& text)
{
    auto [first, last] = trim(text);
    // Empty or white-space-only text gives no value.
    if (first == last) return std::nullopt;
    bool negative = false;
    if (*first == '+' || *first == '-') {
        // The sign is taken off here and put back at the end, because from_chars reads no '+' and
        // the first-digit check below must look past the sign.
        negative = *first == '-';
        ++first;
    }
    // Digits first ("nan", "inf" and signs twice are no numbers here).
    if (first == last || !(isDigit(*first) || (*first == '.' && first + 1 < last && isDigit(first[1]))))
        return std::nullopt;
    float value = 0.0f;
    auto res = std::from_chars(first, last, value, std::chars_format::general);
    // Anything after the number, such as ",5" in "2,5" or the '-' in "1e5-", gives no value.
    if (res.ptr != last) return std::nullopt;
    // Out of range, from_chars still consumes the number but leaves value unset, so the direction
    // is found apart. A double holds "1e39", which is above 1 and gives the largest float, and
    // "1e-50", which gives 0. When even a double fails ("1e400"), overflows reads the digits.
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small for a float: the nearest bound, or 0.
        double wide = 0.0;
        auto wres = std::from_chars(first, last, wide, std::chars_format::general);
        const bool large = wres.ec == std::errc::result_out_of_range ? overflows(first, last)
                                                                     : std::fabs(wide) > 1.0;
        value = large ? std::numeric_limits<float>::max() : 0.0f;
        // A value too small reads as positive 0, even with a '-' sign.
        if (!large) return 0.0f;
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

namespace {

// A decimal number as its significant digits (no leading or trailing
// zeros; none for 0) and the power of ten before the first: 0.DIGITS x 10^power.
struct Decimal {
    bool negative = false;
    // "12.5" is digits "125" with power 2; "0.0034" is digits "34" with power -2.
    std::string digits;
    long long power = 0;
};

std::optional<Decimal> decimalOf(const std::string& text)
{
    // parseFloat's check lets the scan below assume its grammar: trimmed text, an optional sign,
    // digits with an optional point, then only 'e' or 'E', an optional sign and digits.
    // Out-of-range text passes too, and its digits are kept exactly as written.
    if (!parseFloat(text)) return std::nullopt;
    auto [p, last] = trim(text);
    Decimal d;
    if (*p == '+' || *p == '-') d.negative = *p++ == '-';
    long long integerDigits = 0;
    bool seenPoint = false;
    for (; p < last && (isDigit(*p) || *p == '.'); ++p) {
        if (*p == '.') {
            seenPoint = true;
            continue;
        }
        if (d.digits.empty() && *p == '0') {
            // Zeros between the point and the first significant digit lower the power: "0.00340"
            // gives power -2, then digits "34" once its trailing zero is dropped.
            if (seenPoint) --d.power;
            continue;
        }
        d.digits += *p;
        if (!seenPoint) ++integerDigits;
    }
    d.power += integerDigits;
    if (p < last) {  // the exponent
        ++p;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        long long exponent = 0;
        for (; p < last; ++p)
            if (exponent < 1000000000LL) exponent = exponent * 10 + (*p - '0');
        d.power += negative ? -exponent : exponent;
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    // Any form of zero ("-0", "0.0e5") becomes the default, positive with power 0, so all zeros
    // compare equal.
    if (d.digits.empty()) d = Decimal();
    return d;
}

} // namespace

std::optional<int> compareNumbers(const std::string& a, const std::string& b)
{
    const std::optional<Decimal> x = decimalOf(a), y = decimalOf(b);
    if (!x || !y) return std::nullopt;
    const int sx = x->digits.empty() ? 0 : x->negative ? -1 : 1;
    const int sy = y->digits.empty() ? 0 : y->negative ? -1 : 1;
    // Different signs, or two zeros, are decided by the sign alone.
    if (sx != sy || sx == 0) return sx < sy ? -1 : sx > sy ? 1 : 0;
    // With no leading or trailing zeros in digits, a higher power means a larger magnitude, and at
    // equal powers a string comparison works: "5" is a prefix of "50000002", so "5" ranks below
    // "5.0000002". "1e400" ranks above "1e39", though both read as the largest float. For
    // negatives, the sign factor reverses the result.
    int magnitude = x->power != y->power ? (x->power < y->power ? -1 : 1) : x->digits.compare(y->digits);
    magnitude = magnitude < 0 ? -1 : magnitude > 0 ? 1 : 0;
    return sx * magnitude;
}

std::optional<float> parseStoredFloat(const std::string& text)
{
    // Whatever parseFloat accepts is read its way; only the word forms below are added.
    if (std::optional<float> number = parseFloat(text)) return number;
    auto [first, last] = trim(text);
    bool negative = false;
    if (first < last && (*first == '+' || *first == '-')) negative = *first++ == '-';
    float value = 0.0f;
    // A '-' before "nan" gives a NaN with its sign bit set; "Inf", "INFINITY" and the like match
    // in any case.
    if (lowerEquals(first, last, "nan")) value = std::numeric_limits<float>::quiet_NaN();
    else if (lowerEquals(first, last, "inf") || lowerEquals(first, last, "infinity"))
        value = std::numeric_limits<float>::infinity();
    else return std::nullopt;
    return negative ? -value : value;
}

std::string notANumberReason(const std::string& text)
{
    auto [first, last] = trim(text);
    if (first < last && (*first == '+' || *first == '-')) ++first;
    // The checks run in order: the nan and infinity words, then a "0x" prefix with at least one
    // more character, then a comma.
    if (lowerEquals(first, last, "nan") || lowerEquals(first, last, "inf") || lowerEquals(first, last, "infinity"))
        return " (infinity and nan are no values here)";
    if (last - first > 2 && first[0] == '0' && (first[1] | 0x20) == 'x')
        return " (hexadecimal is not read: write the number in decimal)";
    const char* comma = std::find(first, last, ',');
    // Only the first comma becomes a point, and only when a digit comes before it. The hint is
    // given only if the result then reads as a number, so "2,5" suggests 2.5 while "1,000,5" gets
    // no hint.
    if (comma != last && comma > first && isDigit(comma[-1])) {
        std::string pointed(first, last);
        pointed[std::size_t(comma - first)] = '.';
        if (parseFloat(pointed)) return " (the decimal separator is a point: " + pointed + ")";
    }
    return "";
}

std::string formatCompact(float value)
{
    char buf[64];
    // With neither format nor precision, to_chars writes the shortest round-trip digits in
    // whichever of fixed or exponent form is shorter.
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

} // namespace ostrevin_host
