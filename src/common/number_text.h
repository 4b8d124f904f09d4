#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Every conversion between numbers and the texts users type or tools read.
namespace mirdavel {

// Reads a decimal floating-point number the lenient way users expect: any
// Unicode white space around it, any Unicode decimal digits, single
// underscores between digits, inf/infinity/nan in any case. Returns nothing
// for anything else (units, commas, hexadecimal, full-width points or signs).
std::optional<double> parse_float_text(const QString &text);

// A number typed into an entry: the default when the text is not a number,
// 0.0 for values below zero (negative zero and not-a-number come back as read).
double _get_float(const QString &text, double default_value);

// A whole decimal number (no point, no exponent) by the same lenient rules.
// Values beyond the 64-bit range saturate, which every caller bounds anyway.
std::optional<std::int64_t> parse_whole_number(const QString &text);

// Fixed-point text with exactly `decimals` decimals, rounded from the exact
// value of the double, as C's printf does ("12.346" for 12.3456 and 3).
QString fixed_text(double value, int decimals);

// The double nearest to `value` rounded to six decimals (ties to even digit).
double round6(double value);

// The shortest text that reads back as the same double: positional with at
// least one decimal for 0 and for magnitudes in [1e-4, 1e16), otherwise the
// exponent form with a sign and two or more digits ("1e-05", "1.5e+20").
QString default_number_text(double value);

// The value cut toward zero, in plain decimal digits ("23" for 23.9).
// Throws mirdavel::Error for infinity and not-a-number.
QString whole_number_text(double value);

} // namespace mirdavel
