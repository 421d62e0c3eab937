// Numbers written for files and stdout with a decimal point whatever the process's locale:
// std::to_chars writes as printf does in the C locale, and never reads the locale.
#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace korvel {

namespace detail {
// A text that shows zero ("-0", "-0.000") carries no sign.
inline std::string WithoutNegativeZero(const char* first, const char* last)
{
    std::string text(first, last);
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}
}  // namespace detail

// `value` as printf's "%.<significantDigits>g" writes it in the C locale, except that a
// zero is never "-0" and every NaN is "nan"; infinities are "inf" and "-inf".
// significantDigits: 1 … 17.
inline std::string GeneralDecimal(double value, int significantDigits)
{
    if (std::isnan(value))
        return "nan";
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, significantDigits);
    return detail::WithoutNegativeZero(text, written.ptr);
}

// `value` as printf's "%.<decimals>f" writes it in the C locale, except that a value that
// shows as zero has no sign ("0.000", never "-0.000") and every NaN is "nan".
// decimals: 0 … 100.
inline std::string FixedDecimal(double value, int decimals)
{
    if (std::isnan(value))
        return "nan";
    char text[512];  // the largest double has 309 digits before the point
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return detail::WithoutNegativeZero(text, written.ptr);
}

}  // namespace korvel
