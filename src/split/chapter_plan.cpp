/*
 * Turns a source's chapters into a cutting plan and the names of its pieces. build_chapter_plan
 * clips chapters to the window, makes their titles fit for file names and fills lists that share
 * one index per kept piece. fit_titles shortens those titles in place and chapter_piece_name reads
 * them by the same index, so titles must be fitted before names are built. The plan leaves here
 * with number_width at 0, which keeps the mode's own numbering.
 */
#include "split/chapter_plan.h"

#include "common/error.h"
#include "common/number_text.h"
#include "platform/name_limits.h"
#include "split/source_names.h"

#include <QCoreApplication>

#include <algorithm>

namespace mirdavel::split {

namespace {

// The characters that Windows refuses in names ("/" and ":" also divide
// paths on the other systems).
bool forbidden_in_names(char32_t c)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    // The ASCII test comes first because a QChar holds 16 bits: U+1002F cut down to them would
    // pass for "/".
    return c < 0x80 && forbidden.contains(QChar(c));
}

// Windows drops trailing dots and spaces from names.
void chop_trailing_dots_and_spaces(QString &text)
{
    while (!text.isEmpty() && (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(' '))))
        text.chop(1);
}

} // namespace

QString safe_title(const QString &title, std::int64_t number, bool *cut)
{
    const QString safe = safe_title_text(title, cut);
    if (safe.isEmpty())
        return QCoreApplication::translate("Split", "章节 %1").arg(number);
    return safe;
}

QString safe_title_text(const QString &title, bool *cut)
{
    QString safe;
    // A blank is only remembered, and written before the next visible character. So a run gives
    // one space, and leading or trailing blanks give none: "\tA\n\nB " becomes "A B".
    bool space = false;
    for (const char32_t c : title.toUcs4()) {
        // Control characters (line breaks, tabs) read as spaces; the
        // characters some system refuses become "_".
        const bool blank = c < 0x20 || (c >= 0x7f && c < 0xa0) || QChar::isSpace(c);
        if (blank) {
            space = true;
            continue;
        }
        if (space && !safe.isEmpty())
            safe += QLatin1Char(' ');
        space = false;
        if (forbidden_in_names(c))
            safe += QLatin1Char('_');
        else
            safe += QString::fromUcs4(&c, 1);
    }
    const QList<uint> points = safe.toUcs4();
    if (cut)
        *cut = points.size() > MAX_TITLE_CHARS;
    if (points.size() > MAX_TITLE_CHARS) {
        const QList<uint> kept = points.first(MAX_TITLE_CHARS);
        safe = QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
    }
    // Must follow the cut, which can leave a space or dot as the last character.
    chop_trailing_dots_and_spaces(safe);
    return safe;
}

ChapterPlan build_chapter_plan(bool fast, const std::vector<tools::Chapter> &chapters,
                               const TrimWindow &window, const PlanLimits &limits, bool name_untitled)
{
    if (chapters.empty())
        throw Error(QCoreApplication::translate("Split", "文件中没有章节，无法按章节分割"));
    ChapterPlan result;
    SplitPlan &plan = result.plan;
    if (fast && window.is_empty()) {
        plan.form = SplitPlan::Form::Skip;
        return result;
    }
    const double ws = window.start;
    const double we = window.end.value_or(ws);
    std::vector<Segment> kept;
    std::int64_t number = 0;
    for (const tools::Chapter &chapter : chapters) {
        // Counted before the filter, so a chapter left out still uses up its place: with the first
        // one dropped, the next is number 2.
        ++number;
        const double start = std::max(ws, chapter.start);
        const double end = std::min(we, chapter.end);
        // For a window of 10 to 100, a chapter at 95–130 leaves 5 seconds; one at 0–8 gives 8 - 10
        // = -2.
        if (end - start < limits.min_piece_seconds)
            continue;
        if (static_cast<std::int64_t>(kept.size()) >= limits.max_pieces) {
            throw Error(QCoreApplication::translate("Split", "切割段数过多：约 %1 段，超过单个文件的上限 %2 段，请增大每段秒数或减少份数")
                            .arg(chapters.size())
                            .arg(limits.max_pieces));
        }
        // From here on nothing skips the chapter, so every list gets one entry and the indexes
        // stay aligned.
        kept.push_back({round6(start), round6(end)});
        bool cut = false;
        const QString title = safe_title(chapter.title, number, &cut);
        result.titles.push_back(name_untitled || !safe_title_text(chapter.title).isEmpty() ? title : QString());
        result.numbers.push_back(chapter.number > 0 ? chapter.number : number);
        result.tag_titles.push_back(chapter.title.simplified());
        result.performers.push_back(chapter.performer.simplified());
        result.titles_cut = result.titles_cut || cut;
    }
    if (kept.empty()) {
        if (window.is_empty()) {
            plan.form = SplitPlan::Form::Segments;
            return result;
        }
        throw Error(QCoreApplication::translate("Split", "去除片头片尾后的范围内没有章节，无法按章节分割"));
    }
    // Read before `kept` is moved from below.
    plan.parts = static_cast<std::int64_t>(kept.size());
    if (fast) {
        plan.form = SplitPlan::Form::Boundaries;
        // Starts at 1, so n pieces give n - 1 boundaries: starts 10, 70 and 130 with the window at
        // 10 give 60 and 120. The time of a chapter left out falls to the piece before it, or to
        // the first piece.
        for (std::size_t i = 1; i < kept.size(); ++i)
            plan.boundaries.push_back(round6(kept[i].start - ws));
    } else {
        plan.form = SplitPlan::Form::Segments;
        plan.segments = std::move(kept);
    }
    return result;
}

QString chapter_piece_name(const ChapterPlan &chapters, std::size_t at, const QString &numbered_name,
                           const QString &stem)
{
    const QString title = at < chapters.titles.size() ? chapters.titles[at] : QString();
    if (chapters.number_width <= 0 || at >= chapters.numbers.size())
        return titled_piece_name(numbered_name, title);
    const SourceName numbered = source_name(numbered_name);
    // The width pads but never truncates: at width 2, 7 gives "07" and 123 stays "123".
    const QString number =
        QStringLiteral("%1").arg(chapters.numbers[at], chapters.number_width, 10, QLatin1Char('0'));
    return titled_piece_name(stem + QStringLiteral("_part") + number + QLatin1Char('.') + numbered.extension, title);
}

int cue_number_width(const std::vector<tools::Chapter> &tracks)
{
    std::int64_t largest = 0;
    for (const tools::Chapter &track : tracks)
        largest = std::max(largest, track.number);
    // No tracks, or none numbered, still gives 2; a largest number of 120 gives 3.
    return std::max<int>(2, static_cast<int>(QString::number(largest).size()));
}

void fit_titles(ChapterPlan &chapters, qsizetype room, OsKind os)
{
    for (QString &title : chapters.titles) {
        if (platform::name_length(title, os) <= room)
            continue;
        // A title may end up empty, but its entry stays, so the other lists still match by index.
        title = platform::shortened_to(title, room, os);
        chop_trailing_dots_and_spaces(title);
        chapters.titles_cut = true;
    }
}

} // namespace mirdavel::split
