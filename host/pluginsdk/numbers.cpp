#include "numbers.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace ostrevin {

std::string formatFixed6(double value)
{
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[400];  // the largest double in fixed notation has 309 digits
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return std::string(buf, res.ptr);
}

std::string formatShortest(float value)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc()) res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string quoteText(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::optional<float> parseFloat(const std::string& text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && std::strchr(" \t\r\n", *first)) ++first;
    while (last > first && std::strchr(" \t\r\n", last[-1])) --last;
    if (first == last) return std::nullopt;
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
        if (first == last || *first == '+' || *first == '-') return std::nullopt;
    }
    float value = 0.0f;
    auto res = std::from_chars(first, last, value);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small for a float: read it as the nearest one.
        double wide = 0.0;
        auto wres = std::from_chars(first, last, wide);
        if (wres.ptr != last) return std::nullopt;
        value = static_cast<float>(wide);
        if (wres.ec == std::errc::result_out_of_range) value = std::isinf(static_cast<float>(wide)) ? value : 0.0f;
    } else if (res.ec != std::errc() || res.ptr != last) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

} // namespace ostrevin
