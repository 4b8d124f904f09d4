/*
 * Parses a typed name pattern into parts, renders those parts into a piece's file name, and builds
 * an expression that recognises such names again. Parsing refuses a bad pattern with a message, so
 * rendering can rely on known fields and checked literal text. Rendering and the expression walk
 * the same parts in the same order. A change to how a field is written, or to which separators an
 * empty title drops, must therefore be made in both, or names made here stop matching.
 */
#include "split/name_pattern.h"

#include "common/number_text.h"
#include "outputs/temporary_outputs.h"
#include "platform/name_limits.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace mirdavel::split {

using Field = NamePattern::Field;

bool NamePattern::has(Field field) const
{
    return std::any_of(parts.cbegin(), parts.cend(), [field](const Part &part) { return part.field == field; });
}

bool NamePattern::names_stem() const
{
    return has(Field::Stem);
}

namespace {

QString quoted(const QString &typed)
{
    return QCoreApplication::translate("Split", "“%1”").arg(typed);
}

// Gives the part for the text between two braces, or nothing when no field has that name. Names
// match exactly, case included. Padding takes one digit from 1 to 9 after the zero, so "n:03"
// gives width 3, while "n:0", "n:3" and "n:10" are unknown fields.
std::optional<NamePattern::Part> field_named(const QString &name)
{
    static const struct {
        const char *name;
        Field field;
    } FIELDS[] = {
        {"stem", Field::Stem},   {"n", Field::Number},        {"count", Field::Count},
        {"title", Field::Title}, {"start", Field::Start},     {"end", Field::End},
        {"start_s", Field::StartSeconds}, {"end_s", Field::EndSeconds}, {"ext", Field::Extension},
    };
    for (const auto &known : FIELDS) {
        if (name == QLatin1StringView(known.name))
            return NamePattern::Part{known.field, {}, 0};
    }
    static const QRegularExpression padded(QStringLiteral("^n:0([1-9])$"));
    if (const QRegularExpressionMatch match = padded.match(name); match.hasMatch())
        return NamePattern::Part{Field::Number, {}, match.captured(1).toInt()};
    return std::nullopt;
}

// Characters that Windows refuses in a name (and that other systems take
// badly when the pieces are copied there), control characters among them.
bool refused_character(QChar c)
{
    // The slash and backslash are not in this list because read_name_pattern turns them down
    // earlier, with a message about leaving the folder.
    return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"<>:\"|?*").contains(c);
}

// What an empty title takes along beside it.
bool is_separator(QChar c)
{
    return QStringView(u" -_.–—·~").contains(c);
}

} // namespace

// The first problem found ends the reading, and `pattern` then stays unset. Text that is blank
// after trimming is no problem: it gives a pattern without parts, which stands for the default
// names.
PatternReading read_name_pattern(const QString &typed)
{
    PatternReading reading;
    const QString text = typed.trimmed();
    NamePattern pattern;
    // Neighbouring literal characters gather in one Text part. The drive check needs this to see
    // "C:" whole, and so does the trimming of separators around an empty title.
    const auto add_text = [&pattern](QChar c) {
        if (pattern.parts.empty() || pattern.parts.back().field != Field::Text)
            pattern.parts.push_back({Field::Text, {}, 0});
        pattern.parts.back().text += c;
    };
    const QString fields = QStringLiteral("{stem}、{n}、{n:02}、{count}、{title}、{start}、{end}、{start_s}、{end_s}、{ext}");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Doubled braces are tested before single ones, so "{{n}}" becomes the literal text "{n}"
        // and not a field between stray braces. The extra step skips the second brace of the pair.
        if ((c == QLatin1Char('{') || c == QLatin1Char('}')) && i + 1 < text.size() && text.at(i + 1) == c) {
            add_text(c);
            ++i;
            continue;
        }
        if (c == QLatin1Char('}')) {
            reading.problem = QCoreApplication::translate("Split", "名称模板%1中的花括号不成对（花括号本身请写 {{ 或 }}）")
                                  .arg(quoted(typed));
            return reading;
        }
        if (c != QLatin1Char('{')) {
            add_text(c);
            continue;
        }
        const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
        const qsizetype next_open = text.indexOf(QLatin1Char('{'), i + 1);
        // An opening brace that comes before the next closing one means the first was never
        // closed, as in "{n {count}".
        if (close < 0 || (next_open >= 0 && next_open < close)) {
            reading.problem = QCoreApplication::translate("Split", "名称模板%1中的花括号不成对（花括号本身请写 {{ 或 }}）")
                                  .arg(quoted(typed));
            return reading;
        }
        const QString name = text.mid(i + 1, close - i - 1);
        const std::optional<NamePattern::Part> part = field_named(name);
        if (!part) {
            reading.problem = QCoreApplication::translate("Split", "名称模板%1中的字段%2无法识别（可用 %3）")
                                  .arg(quoted(typed), quoted(QLatin1Char('{') + name + QLatin1Char('}')), fields);
            return reading;
        }
        pattern.parts.push_back(*part);
        // Continues from the closing brace; the loop's own increment then steps past it.
        i = close;
    }
    // Fields other than Text hold no text, so only literals can fail here. A drive counts only at
    // the very start of the name. This test precedes the one for refused characters, which would
    // also stop "C:" at its colon but with a less telling message.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    for (const NamePattern::Part &part : pattern.parts) {
        if (part.text.contains(QLatin1Char('/')) || part.text.contains(QLatin1Char('\\'))
            || (&part == &pattern.parts.front() && drive.match(part.text).hasMatch())) {
            reading.problem = QCoreApplication::translate("Split", "名称模板%1会把片段写到输出文件夹之外：不能含有 /、\\ 或盘符")
                                  .arg(quoted(typed));
            return reading;
        }
    }
    for (const NamePattern::Part &part : pattern.parts) {
        const auto refused = std::find_if(part.text.cbegin(), part.text.cend(), refused_character);
        if (refused != part.text.cend()) {
            // A control character would be invisible in the message, so its code is shown instead:
            // a tab inside the pattern reads "U+0009".
            const QString shown = refused->unicode() < 0x20 || refused->unicode() == 0x7f
                ? QStringLiteral("U+%1").arg(refused->unicode(), 4, 16, QLatin1Char('0')).toUpper()
                : quoted(QString(*refused));
            reading.problem = QCoreApplication::translate("Split", "名称模板%1含有系统不允许用在文件名中的字符%2")
                                  .arg(quoted(typed), shown);
            return reading;
        }
    }
    if (!pattern.parts.empty() && pattern.parts.front().field == Field::Text
        && pattern.parts.front().text.startsWith(QLatin1Char('.'))) {
        reading.problem = QCoreApplication::translate("Split", "名称模板%1不能以“.”开头（这样的片段是隐藏文件）").arg(quoted(typed));
        return reading;
    }
    // The stem, count, title and extension may be the same for two pieces, so one of the other
    // fields must be present. This does not rule out equal names altogether, as times are rounded;
    // steps::pattern_names compares the finished names.
    if (!pattern.empty() && !pattern.has(Field::Number) && !pattern.has(Field::Start) && !pattern.has(Field::End)
        && !pattern.has(Field::StartSeconds) && !pattern.has(Field::EndSeconds)) {
        reading.problem = QCoreApplication::translate("Split", "名称模板%1可能让两个片段得到同一个文件名：请加入 {n}、{start} 或 {end}")
                              .arg(quoted(typed));
        return reading;
    }
    reading.pattern = std::move(pattern);
    return reading;
}

QString clock_field(double seconds, bool hours)
{
    // Rounding comes before the split into minutes and seconds, so 59.6 gives "01m00s" and never
    // "00m60s". Negative times count as zero. Without hours the minutes run on past 59: 3700 gives
    // "61m40s", and with hours "1h01m40s".
    const auto whole = static_cast<std::int64_t>(std::llround(std::max(0.0, seconds)));
    const std::int64_t minutes = hours ? whole / 60 % 60 : whole / 60;
    QString text = QStringLiteral("%1m%2s").arg(minutes, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
    if (hours)
        text.prepend(QString::number(whole / 3600) + QLatin1Char('h'));
    return text;
}

QString seconds_field(double seconds)
{
    // Zeros go first and the bare point after them. The point stops the loop, so "90.000" becomes
    // "90." and then "90", keeping the zero that belongs to the number.
    QString text = fixed_text(std::max(0.0, seconds), 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

namespace {

// Writes the name part by part. The title comes as its own argument, so that pattern_piece_name
// can try a shortened or empty one with the other fields unchanged.
QString rendered(const NamePattern &pattern, const PieceFields &fields, const QString &title)
{
    QString name;
    bool strip_leading = false;
    qsizetype text_start = -1; // where the literal text just written begins
    for (const NamePattern::Part &part : pattern.parts) {
        if (part.field == Field::Text) {
            QString text = part.text;
            if (strip_leading) {
                while (!text.isEmpty() && is_separator(text.front()))
                    text.remove(0, 1);
                strip_leading = false;
            }
            text_start = name.size();
            name += text;
            continue;
        }
        // Taken and cleared at each field, so an empty title trims only literal text written
        // directly before it.
        const qsizetype before = text_start;
        text_start = -1;
        switch (part.field) {
        case Field::Text:
            break;
        case Field::Stem:
            name += fields.stem;
            break;
        case Field::Number:
            // The width is a minimum: with width 2, piece 3 gives "03" and piece 100 still gives
            // "100".
            name += QStringLiteral("%1").arg(fields.number, part.width, 10, QLatin1Char('0'));
            break;
        case Field::Count:
            name += QString::number(fields.count);
            break;
        case Field::Title:
            if (!title.isEmpty()) {
                name += title;
            } else if (name.isEmpty()) {
                // Nothing stands before the title to trim, so the next literal text loses its
                // leading separators instead: "{title} - {n}" gives "1" for an untitled first
                // piece.
                strip_leading = true;
            } else if (before >= 0) {
                // Stops where the literal text began, so separators that end the field before it
                // survive. For "{n} - {title}" the name shrinks from "1 - " to "1".
                while (name.size() > before && is_separator(name.back()))
                    name.chop(1);
            }
            break;
        case Field::Start:
            name += clock_field(fields.start, fields.hours);
            break;
        case Field::End:
            name += clock_field(fields.end, fields.hours);
            break;
        case Field::StartSeconds:
            name += seconds_field(fields.start);
            break;
        case Field::EndSeconds:
            name += seconds_field(fields.end);
            break;
        case Field::Extension:
            name += fields.extension;
            break;
        }
    }
    // Without the stem in the name, nothing else would tell a twin's pieces from those of the
    // other source.
    if (!pattern.names_stem())
        name += fields.twin_mark;
    return name + QLatin1Char('.') + fields.extension;
}

} // namespace

std::optional<QString> pattern_piece_name(const NamePattern &pattern, const PieceFields &fields, OsKind os)
{
    // The piece is also written under a longer temporary name, so the limit is lowered by what
    // that name adds.
    const qsizetype limit = platform::NAME_LIMIT - outputs::temporary_name_overhead();
    QString name = rendered(pattern, fields, fields.title);
    const qsizetype over = platform::name_length(name, os) - limit;
    if (over <= 0)
        return name;
    if (!pattern.has(Field::Title) || fields.title.isEmpty())
        return std::nullopt;
    // Only the title gives way. If the limit were 200, a name of 210 with a title of 30 would
    // leave the title 20. With no room left the title is dropped whole, and its separators go with
    // it.
    const qsizetype room = platform::name_length(fields.title, os) - over;
    name = rendered(pattern, fields, room > 0 ? platform::shortened_to(fields.title, room, os) : QString());
    // Measured again because the rest of the name may be too long even without a title.
    if (platform::name_length(name, os) > limit)
        return std::nullopt;
    return name;
}

bool matches_pattern_name(const NamePattern &pattern, const QString &stem, const QString &twin_mark,
                          const QString &file_name, const QStringList &extensions)
{
    return pattern_name_form(pattern, stem, twin_mark, extensions).match(file_name).hasMatch();
}

// Mirrors `rendered`, with the stem, literals and twin mark fixed and the other fields open. For
// "{n} - {title}" and mp3 it amounts to "^[0-9]+(?: - )?.*\.(?:mp3)$", leaving aside the escapes.
QRegularExpression pattern_name_form(const NamePattern &pattern, const QString &stem, const QString &twin_mark,
                                     const QStringList &extensions)
{
    // Hours are optional since the expression cannot know whether the set reached an hour, and
    // minutes may take more than two digits as clock_field lets them run on.
    const QString clock = QStringLiteral("(?:[0-9]+h)?[0-9]{2,}m[0-9]{2}s");
    const QString seconds = QStringLiteral("[0-9]+(?:\\.[0-9]+)?");
    QStringList escaped_extensions;
    for (const QString &extension : extensions)
        escaped_extensions << QRegularExpression::escape(extension);
    const QString any_extension = QStringLiteral("(?:") + escaped_extensions.join(QLatin1Char('|')) + QLatin1Char(')');
    QString form = QStringLiteral("^");
    for (std::size_t i = 0; i < pattern.parts.size(); ++i) {
        const NamePattern::Part &part = pattern.parts[i];
        switch (part.field) {
        case Field::Text: {
            // Separators beside a title go with an empty one.
            const bool title_before = i > 0 && pattern.parts[i - 1].field == Field::Title;
            const bool title_after = i + 1 < pattern.parts.size() && pattern.parts[i + 1].field == Field::Title;
            QString text = part.text;
            QString leading;
            QString trailing;
            // Separators touching a title are split off the literal and made optional as one
            // group, because `rendered` may drop them when the title is empty. What remains of the
            // text must be there.
            while (title_before && !text.isEmpty() && is_separator(text.front())) {
                leading += text.front();
                text.remove(0, 1);
            }
            while (title_after && !text.isEmpty() && is_separator(text.back())) {
                trailing.prepend(text.back());
                text.chop(1);
            }
            if (!leading.isEmpty())
                form += QStringLiteral("(?:") + QRegularExpression::escape(leading) + QStringLiteral(")?");
            form += QRegularExpression::escape(text);
            if (!trailing.isEmpty())
                form += QStringLiteral("(?:") + QRegularExpression::escape(trailing) + QStringLiteral(")?");
            break;
        }
        case Field::Stem:
            form += QRegularExpression::escape(stem);
            break;
        case Field::Number:
        case Field::Count:
            form += QStringLiteral("[0-9]+");
            break;
        case Field::Title:
            form += QStringLiteral(".*");
            break;
        case Field::Start:
        case Field::End:
            form += clock;
            break;
        case Field::StartSeconds:
        case Field::EndSeconds:
            form += seconds;
            break;
        case Field::Extension:
            form += any_extension;
            break;
        }
    }
    if (!pattern.names_stem())
        form += QRegularExpression::escape(twin_mark);
    form += QStringLiteral("\\.") + any_extension + QLatin1Char('$');
    return QRegularExpression(form, QRegularExpression::DontCaptureOption);
}

QString twin_mark_of(const QString &stem, const QString &own_stem)
{
    // Compared first because a source may itself be called "Talk (2)"; that ending is then part of
    // its own name and no mark.
    if (stem == own_stem)
        return {};
    static const QRegularExpression mark(QStringLiteral(" \\([0-9]+\\)$"));
    const QRegularExpressionMatch match = mark.match(stem);
    return match.hasMatch() ? match.captured(0) : QString();
}

} // namespace mirdavel::split
