/*
 * Converts between numbers and text independently of the C locale, on top of std::from_chars and
 * std::to_chars. Reading goes in stages: the text becomes plain ASCII, its sign is taken off, and
 * a shared position then moves through the digits. A number in digits is accepted only if that
 * position ends at the end of the text, so trailing characters make it unreadable. Writing starts
 * from either fixed notation or the shortest scientific form, which is rearranged where positional
 * text is wanted.
 */
#include "common/number_text.h"

#include "common/error.h"

#include <QChar>
#include <QCoreApplication>
#include <QList>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace mirdavel {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Strips Unicode white space and maps every Unicode decimal digit to its
// ASCII digit. Other non-ASCII characters make the text unreadable.
std::optional<std::string> to_ascii_number(const QString &text)
{
    // Whole code points are needed because some decimal digits lie outside the 16-bit range and
    // take two QChars.
    const QList<uint> points = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = points.size();
    while (first < last && QChar::isSpace(points[first]))
        ++first;
    while (last > first && QChar::isSpace(points[last - 1]))
        --last;

    std::string out;
    out.reserve(static_cast<std::size_t>(last - first));
    for (qsizetype i = first; i < last; ++i) {
        const uint cp = points[i];
        // ASCII passes unchecked, an inner space included; the parsers refuse what does not belong
        // in a number.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (QChar::category(cp) == QChar::Number_DecimalDigit) {
            // The Arabic-Indic three (U+0663) has digit value 3 and becomes '3'.
            out.push_back(static_cast<char>('0' + QChar::digitValue(cp)));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Consumes digits with single underscores between them; returns the digits
// without underscores, or nothing when no digit stands at `pos` or an
// underscore is not followed by a digit.
std::optional<std::string> take_digits(const std::string &s, std::size_t &pos)
{
    if (pos >= s.size() || !is_ascii_digit(s[pos]))
        return std::nullopt;
    std::string digits;
    while (pos < s.size()) {
        if (is_ascii_digit(s[pos])) {
            digits.push_back(s[pos++]);
        } else if (s[pos] == '_' && pos + 1 < s.size() && is_ascii_digit(s[pos + 1])) {
            // Skips the underscore alone; the next turn takes the digit. "1_000" gives "1000",
            // while "1__0" stops at the first underscore, and the caller refuses the text because
            // `pos` is not at its end.
            ++pos;
        } else {
            break;
        }
    }
    return digits;
}

// An optional leading sign; true for minus.
bool take_sign(const std::string &s, std::size_t &pos)
{
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
        return s[pos++] == '-';
    return false;
}

std::optional<double> special_value(const std::string &s, std::size_t pos, bool negative)
{
    // The whole rest is compared, so "info" is not taken for "inf".
    std::string word;
    for (std::size_t i = pos; i < s.size(); ++i)
        word.push_back(ascii_lower(s[i]));
    if (word == "inf" || word == "infinity")
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    if (word == "nan")
        return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

// Decimal exponent of the leading significant digit, for telling overflow
// from underflow when the value does not fit a double.
long long leading_digit_exponent(const std::string &int_digits, const std::string &frac_digits,
                                 long long exponent)
{
    // With exponent 0, "0012" has its first significant digit at index 2, giving 4 - 2 - 1 = 1, as
    // in 1.2e1.
    const std::size_t int_start = int_digits.find_first_not_of('0');
    if (int_start != std::string::npos)
        return exponent + static_cast<long long>(int_digits.size() - int_start) - 1;
    // A fraction of "005" gives 0 - 2 - 1 = -3, as in 5e-3. Some digit must be nonzero here; the
    // caller asks only about values out of range, which zero never is.
    const std::size_t frac_start = frac_digits.find_first_not_of('0');
    return exponent - static_cast<long long>(frac_start) - 1;
}

// A number's text in ASCII with its sign read; nothing for an empty text or
// one with characters no number has.
struct SignedText {
    std::string ascii;
    std::size_t pos = 0; // after the sign
    bool negative = false;
};

std::optional<SignedText> signed_text(const QString &text)
{
    std::optional<std::string> ascii = to_ascii_number(text);
    // Empty here also means nothing but white space. A lone sign gets through and is refused later
    // for want of digits.
    if (!ascii || ascii->empty())
        return std::nullopt;
    SignedText number{std::move(*ascii)};
    number.negative = take_sign(number.ascii, number.pos);
    return number;
}

} // namespace

std::optional<double> parse_float_text(const QString &text)
{
    const std::optional<SignedText> number = signed_text(text);
    if (!number)
        return std::nullopt;
    const auto &[s, after_sign, negative] = *number;
    std::size_t pos = after_sign;
    // Only the special words may start with anything but a digit or a point, so "+-1" ends here as
    // unreadable.
    if (pos < s.size() && !is_ascii_digit(s[pos]) && s[pos] != '.')
        return special_value(s, pos, negative);

    std::string int_digits;
    std::string frac_digits;
    if (auto digits = take_digits(s, pos))
        int_digits = *digits;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        if (auto digits = take_digits(s, pos))
            frac_digits = *digits;
    }
    // One side of the point is enough: "5." and ".5" are numbers, "." is not.
    if (int_digits.empty() && frac_digits.empty())
        return std::nullopt;

    std::string exponent_text;
    long long exponent = 0;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        std::string sign;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
            sign = s[pos++];
        auto digits = take_digits(s, pos);
        if (!digits)
            return std::nullopt;
        exponent_text = "e" + sign + *digits;
        // Only the magnitude matters past this point; keep it from overflowing.
        const std::string &d = *digits;
        // The capped value serves only to tell overflow from underflow; from_chars gets all the
        // digits through `exponent_text`.
        for (char c : d) {
            exponent = exponent * 10 + (c - '0');
            if (exponent > 1'000'000'000)
                break;
        }
        if (sign == "-")
            exponent = -exponent;
    }
    if (pos != s.size())
        return std::nullopt;

    // "+1_0.e2" is rebuilt as "10.0e2". The sign is left out, since from_chars refuses a plus, and
    // is applied at the end, which also keeps the minus of "-0".
    const std::string normal = (int_digits.empty() ? "0" : int_digits) + "."
        + (frac_digits.empty() ? "0" : frac_digits) + exponent_text;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports overflow and underflow with the same error and leaves `value` alone.
        // "1e999" has magnitude 999 and becomes infinity; "1e-999" has -999 and becomes 0.0.
        const long long magnitude = leading_digit_exponent(int_digits, frac_digits, exponent);
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != normal.data() + normal.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

double _get_float(const QString &text, double default_value)
{
    const std::optional<double> value = parse_float_text(text);
    if (!value)
        return default_value;
    // Negative infinity becomes 0.0 as well, while positive infinity is returned as read.
    return *value < 0.0 ? 0.0 : *value;
}

std::optional<std::int64_t> parse_whole_number(const QString &text)
{
    const std::optional<SignedText> number = signed_text(text);
    if (!number)
        return std::nullopt;
    const auto &[s, after_sign, negative] = *number;
    std::size_t pos = after_sign;
    const std::optional<std::string> digits = take_digits(s, pos);
    if (!digits || pos != s.size())
        return std::nullopt;

    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (char c : *digits) {
        const int d = c - '0';
        // Tests before multiplying, since signed overflow is undefined. At 922337203685477580 a
        // next digit 7 still fits exactly, but 8 lowers the limit to 922337203685477579 and the
        // result saturates.
        if (value > (max - d) / 10)
            return negative ? std::numeric_limits<std::int64_t>::min() : max;
        value = value * 10 + d;
    }
    return negative ? -value : value;
}

QString fixed_text(double value, int decimals)
{
    // Large enough for the longest double in fixed notation with its decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

double round6(double value)
{
    if (!std::isfinite(value))
        return value;
    // Rounding goes through text because multiplying by a million would add a rounding error of
    // its own. 12.3456789 becomes "12.345679", which is read back as the nearest double.
    const QByteArray text = fixed_text(value, 6).toLatin1();
    double rounded = 0.0;
    std::from_chars(text.constData(), text.constData() + text.size(), rounded);
    return rounded;
}

QString default_number_text(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");

    // Without a precision, to_chars writes the fewest digits that read back as the same double;
    // the positional form below reuses exactly those digits.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific);
    const std::string sci(buffer, result.ptr);
    const std::size_t e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    const int exponent = std::stoi(sci.substr(e + 1));

    if (value == 0.0 || (exponent >= -4 && exponent < 16)) {
        const bool negative = mantissa.front() == '-';
        std::string digits;
        for (char c : mantissa) {
            if (is_ascii_digit(c))
                digits.push_back(c);
        }
        std::string out;
        // 0.00015 is "1.5e-04": digits "15", point -3, so three zeros follow "0.". 1500 has point
        // 4, so two zeros and ".0" are appended. 12.5 has digits "125" and point 2, which splits
        // them as "12" and "5".
        const int point = exponent + 1; // digits before the decimal point
        if (value == 0.0) {
            // Negative zero still gets its minus below and reads "-0.0".
            out = "0.0";
        } else if (point <= 0) {
            out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
        } else if (static_cast<std::size_t>(point) >= digits.size()) {
            out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, static_cast<std::size_t>(point)) + "."
                + digits.substr(static_cast<std::size_t>(point));
        }
        return QString::fromLatin1(negative ? "-" + out : out);
    }
    return QString::fromLatin1(sci);
}

QString whole_number_text(double value)
{
    if (!std::isfinite(value))
        throw Error(QCoreApplication::translate("Common", "无法转换为整数：%1").arg(default_number_text(value)));
    const double whole = std::trunc(value);
    // Cutting -0.5 gives negative zero, which would print as "-0"; it is replaced by plain zero.
    return fixed_text(whole == 0.0 ? 0.0 : whole, 0);
}

} // namespace mirdavel
