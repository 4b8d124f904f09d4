/*
 * Judges the entries of a ParamSnapshot before a job reads them, gathering problems that stop the
 * start and hints that do not. The two review functions at the end each build one Review and run
 * the rules of the parameter table's rows on it in table order, which is also the order of the
 * results. A rule looks at the typed text for emptiness, form and quoting, and often at the job's
 * own reading of it, made once in the constructor, for the plan's guards. Rules only append to the
 * Review, so one bad entry does not hide the next.
 */
#include "jobs/entry_review.h"

#include "common/number_text.h"
#include "jobs/param_table.h"
#include "split/size_limit.h"
#include "split/split_plan.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>

namespace mirdavel::jobs {

namespace {

// x264's quality scale for 8-bit video.
constexpr double CRF_MIN = 0.0;
constexpr double CRF_MAX = 51.0;

// silencedetect takes a minimum silence of at most a day, and a number
// below 0.0001 reaches its filter text in exponent form, which ffmpeg's
// time reading refuses.
constexpr double SILENCE_MIN_LEAST = 0.0001;
// Both ends are allowed values themselves; silence_min refuses only what lies outside them.
constexpr double SILENCE_MIN_MOST = 86400.0;

// ffmpeg reads a bare number as bits per second, and warns below this.
constexpr double BARE_BIT_RATE_HINT_BELOW = 1000.0;

QString quoted(const QString &typed)
{
    return QCoreApplication::translate("Jobs", "“%1”").arg(typed);
}

// ffmpeg's form of a bit rate: a positive number of bits per second with an
// optional k or M (kilo and mega; ffmpeg reads a small m as milli).
bool is_bit_rate(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]+(\\.[0-9]+)?)[kKM]?$"));
    const QRegularExpressionMatch match = form.match(text);
    return match.hasMatch() && match.captured(1).toDouble() > 0.0;
}

// A negative trim is no problem, only a hint, because the job reads it as 0. An empty or
// unreadable entry has already been refused by finite_number, so nothing more is said of it.
void trim_seconds(Review &review, Review::TextField field, const QString &name)
{
    if (const std::optional<double> value = review.finite_number(field, name))
        review.hint_negative_seconds(field, name, *value);
}

} // namespace

// The snapshot is kept by reference and must outlive the Review; the job's reading of it is taken
// here and does not change afterwards.
Review::Review(const ParamSnapshot &params) : m_params(params), m_read(job_settings(params)) {}

void Review::refuse(TextField field, const QString &message)
{
    // Only records the problem. The rule goes on running, so it must return or branch by itself
    // where later checks make no sense.
    m_result.problems.push_back({field, message});
}

void Review::hint(const QString &text)
{
    m_result.hints << QCoreApplication::translate("Jobs", "[提示] %1").arg(text);
}

std::optional<double> Review::finite_number(TextField field, const QString &name)
{
    // Tested before parsing, so an empty entry gets the message that it is not filled in, and not
    // a second one about a bad number.
    if (!filled(field, name))
        return std::nullopt;
    const std::optional<double> value = parse_float_text(text(field));
    if (!value || !std::isfinite(*value)) {
        refuse(field, QCoreApplication::translate("Jobs", "%1%2不是有效的数字").arg(name, quoted(text(field))));
        return std::nullopt;
    }
    return value;
}

bool Review::filled(TextField field, const QString &name)
{
    // Spaces alone count as empty.
    if (!text(field).trimmed().isEmpty())
        return true;
    refuse(field, QCoreApplication::translate("Jobs", "%1未填写").arg(name));
    return false;
}

void Review::hint_negative_seconds(TextField field, const QString &name, double typed)
{
    // Strictly below zero: a typed 0 is kept as it is and needs no hint.
    if (typed < 0.0)
        hint(QCoreApplication::translate("Jobs", "%1%2小于 0，按 0 秒处理").arg(name, quoted(text(field))));
}

namespace rules {

void parts(Review &review)
{
    constexpr auto field = &ParamSnapshot::parts_entry;
    const QString name = QCoreApplication::translate("Jobs", "份数");
    if (!review.filled(field, name))
        return;
    // The error comes from the job's own reading of the count, so its text is shown unchanged. The
    // value is used only once that error is known to be empty.
    const split::PartsCount parts = review.read().file.split.parts;
    if (!parts.error.isEmpty()) {
        review.refuse(field, parts.error);
        return;
    }
    const std::int64_t limit = split::PlanLimits{}.max_pieces;
    if (parts.value > limit) {
        review.refuse(field, QCoreApplication::translate("Jobs", "%1%2超过单个文件的上限 %3 段，请减少份数")
                                 .arg(name, quoted(review.text(field)))
                                 .arg(limit));
        return;
    }
    // Asks the typed number, as the reading has already raised it: "0" or "-3" gives the hint.
    // Text that this parser cannot read falls back to 1 and so stays silent.
    if (parse_whole_number(review.text(field)).value_or(1) < 1)
        review.hint(QCoreApplication::translate("Jobs", "%1%2小于 1，按 1 份处理（整个文件为一段）")
                        .arg(name, quoted(review.text(field))));
}

void seconds(Review &review)
{
    constexpr auto field = &ParamSnapshot::seconds_entry;
    const split::SplitSettings &read = review.read().file.split;
    // Only the check of the typed text matters here; the number itself is dropped, and the guards
    // below judge the value the job would use.
    if (!review.finite_number(field, QCoreApplication::translate("Jobs", "每段秒数")))
        return;
    // The guards run from the plainest fault to the finest, and the chain stops at the first that
    // fails. A typed 0 is thus told that it must be above 0, not that it is shorter than the least
    // length.
    if (!split::interval_advances(read.seconds))
        review.refuse(field, QCoreApplication::translate("Jobs", "每段秒数必须大于 0（当前为%1）").arg(quoted(review.text(field))));
    else if (!split::piece_length_usable(read.seconds))
        review.refuse(field, QCoreApplication::translate("Jobs", "每段秒数不能短于 %1 秒（当前为%2）")
                                 .arg(fixed_text(split::PlanLimits{}.min_piece_seconds, 2), quoted(review.text(field))));
    else if (!split::piece_length_within_limit(read.seconds))
        review.refuse(field, QCoreApplication::translate("Jobs", "每段秒数不能超过 %1 秒（当前为%2）")
                                 .arg(fixed_text(split::PlanLimits{}.max_piece_seconds, 0), quoted(review.text(field))));
}

void max_size(Review &review)
{
    constexpr auto field = &ParamSnapshot::max_size_entry;
    const QString name = QCoreApplication::translate("Jobs", "片段大小上限");
    if (!review.filled(field, name))
        return;
    // No value means the text is no size at all, which gets a message with examples; a readable
    // size that is too small gets the one naming the least size.
    const std::optional<std::int64_t> bytes = split::parse_byte_size(review.text(field));
    if (!bytes) {
        review.refuse(field, QCoreApplication::translate("Jobs", "%1%2不是有效的大小（如 25M、700K、1.5G 或字节数）")
                                 .arg(name, quoted(review.text(field))));
    } else if (*bytes < split::MIN_SIZE_LIMIT) {
        review.refuse(field, QCoreApplication::translate("Jobs", "%1不能小于 %2（当前为%3）")
                                 .arg(name, split::byte_size_text(split::MIN_SIZE_LIMIT), quoted(review.text(field))));
    }
}

void random_range(Review &review)
{
    constexpr auto min_field = &ParamSnapshot::min_seconds_entry;
    constexpr auto max_field = &ParamSnapshot::max_seconds_entry;
    const split::SplitSettings &read = review.read().file.split;
    const QString min_name = QCoreApplication::translate("Jobs", "随机范围下限");
    // Both ends are read before either is tested, so two bad entries are reported in one go. The
    // comparisons below need both numbers.
    const std::optional<double> min = review.finite_number(min_field, min_name);
    const std::optional<double> max = review.finite_number(max_field, QCoreApplication::translate("Jobs", "随机范围上限"));
    if (!min || !max)
        return;
    const QString range = quoted(review.text(min_field).trimmed() + QStringLiteral(" - ")
                                 + review.text(max_field).trimmed());
    // The reading would quietly draw the minimum for every piece: a range
    // typed the wrong way round is far likelier than meant.
    if (*min > *max) {
        // Both entries are refused with the same text, since either could be the wrong one: "20 -
        // 10" marks two fields, and messages() shows the line once.
        const QString message = QCoreApplication::translate("Jobs", "随机范围%1无效，下限不能大于上限").arg(range);
        review.refuse(min_field, message);
        review.refuse(max_field, message);
        return;
    }
    // A range such as "0 - 0" passes the order test above, as 0 is not greater than 0, and has to
    // be caught here.
    if (!split::random_range_usable(read.min_seconds, read.max_seconds)) {
        const QString message = QCoreApplication::translate("Jobs", "随机范围%1无效，上限必须大于 0").arg(range);
        review.refuse(min_field, message);
        review.refuse(max_field, message);
        return;
    }
    // From here on only the upper end is at fault, so only its entry is refused.
    if (!split::piece_length_usable(read.max_seconds)) {
        const QString message = QCoreApplication::translate("Jobs", "随机范围%1无效，上限不能短于 %2 秒")
                                    .arg(range, fixed_text(split::PlanLimits{}.min_piece_seconds, 2));
        review.refuse(max_field, message);
        return;
    }
    if (!split::piece_length_within_limit(read.max_seconds)) {
        review.refuse(max_field, QCoreApplication::translate("Jobs", "随机范围%1无效，上限不能超过 %2 秒")
                                     .arg(range, fixed_text(split::PlanLimits{}.max_piece_seconds, 0)));
        return;
    }
    // Reached only when the range is otherwise accepted: "-5 - 10" starts the job, with a hint
    // that the lower end counts as 0.
    review.hint_negative_seconds(min_field, min_name, *min);
}

// A radius and a minimum silence of 0 or less find nothing, and a
// threshold above full scale calls everything silence.
void snap_radius(Review &review)
{
    constexpr auto field = &ParamSnapshot::snap_radius_entry;
    if (const std::optional<double> radius =
            review.finite_number(field, QCoreApplication::translate("Jobs", "静音搜索半径"));
        radius && !(*radius > 0.0)) {
        review.refuse(field, QCoreApplication::translate("Jobs", "静音搜索半径必须大于 0 秒（当前为%1）")
                                 .arg(quoted(review.text(field))));
    }
}

void silence_db(Review &review)
{
    constexpr auto field = &ParamSnapshot::silence_db_entry;
    // Exactly 0 dB is still accepted; only a value above it is refused.
    if (const std::optional<double> db = review.finite_number(field, QCoreApplication::translate("Jobs", "静音阈值"));
        db && *db > 0.0) {
        review.refuse(field, QCoreApplication::translate("Jobs", "静音阈值不能高于 0 dB（当前为%1）")
                                 .arg(quoted(review.text(field))));
    }
}

void silence_min(Review &review)
{
    constexpr auto field = &ParamSnapshot::silence_min_entry;
    if (const std::optional<double> min = review.finite_number(field, QCoreApplication::translate("Jobs", "最短静音"));
        min) {
        // Zero and below get a message of their own. A positive value such as 0.00005 goes on to
        // the range test and is told both limits.
        if (!(*min > 0.0)) {
            review.refuse(field, QCoreApplication::translate("Jobs", "最短静音必须大于 0 秒（当前为%1）")
                                     .arg(quoted(review.text(field))));
        } else if (*min < SILENCE_MIN_LEAST || *min > SILENCE_MIN_MOST) {
            review.refuse(field, QCoreApplication::translate("Jobs", "最短静音必须在 %1 到 %2 秒之间（当前为%3）")
                                     .arg(fixed_text(SILENCE_MIN_LEAST, 4), fixed_text(SILENCE_MIN_MOST, 0),
                                          quoted(review.text(field))));
        }
    }
}

void name_pattern(Review &review)
{
    constexpr auto field = &ParamSnapshot::name_pattern_entry;
    // There is no filled() check here: an empty text goes to the pattern reader too, and whatever
    // problem the reader reports becomes the message.
    const split::PatternReading reading = split::read_name_pattern(review.text(field));
    if (!reading.pattern)
        review.refuse(field, reading.problem);
}

void trim_head(Review &review)
{
    trim_seconds(review, &ParamSnapshot::trim_head_entry, QCoreApplication::translate("Jobs", "去片头"));
}

void trim_tail(Review &review)
{
    trim_seconds(review, &ParamSnapshot::trim_tail_entry, QCoreApplication::translate("Jobs", "去片尾"));
}

void crf(Review &review)
{
    constexpr auto field = &ParamSnapshot::encode_crf_entry;
    const std::optional<double> crf = review.finite_number(field, QStringLiteral("CRF"));
    if (!crf)
        return;
    // The message below spells out 0 and 51 as text, so it has to change together with CRF_MIN and
    // CRF_MAX.
    if (*crf < CRF_MIN || *crf > CRF_MAX) {
        review.refuse(field, QCoreApplication::translate("Jobs", "CRF 必须是 0 到 51 之间的数（当前为%1）")
                                 .arg(quoted(review.text(field))));
    } else if (*crf != std::trunc(*crf)) {
        // Shows the number from the job's own reading, so the hint cannot differ from what the
        // encoder settings hold. An entry of 22.5 gets here, as its truncation is 22; 51.5 was
        // already refused above.
        review.hint(QCoreApplication::translate("Jobs", "CRF%1不是整数，按 %2 处理")
                        .arg(quoted(review.text(field)), whole_number_text(review.read().encoder.crf)));
    }
}

void audio_bitrate(Review &review)
{
    constexpr auto field = &ParamSnapshot::audio_bitrate_entry;
    const QString name = QCoreApplication::translate("Jobs", "音频码率");
    if (!review.filled(field, name))
        return;
    // The form is tested on the trimmed text, while the refusal quotes the entry as typed.
    const QString typed = review.text(field).trimmed();
    if (!is_bit_rate(typed)) {
        review.refuse(field, QCoreApplication::translate("Jobs", "%1%2不是 ffmpeg 的码率写法（如 192k、128000）")
                                 .arg(name, quoted(review.text(field))));
    } else if (typed.back().isDigit() && typed.toDouble() < BARE_BIT_RATE_HINT_BELOW) {
        // Most likely kilobits meant: 192 bit/s is no audible rate.
        review.hint(QCoreApplication::translate("Jobs", "%1%2没有单位，按每秒 %3 比特处理；是否想写 %3k？")
                        .arg(name, quoted(review.text(field)), typed));
    }
}

} // namespace rules

std::optional<StartProblem> EntryReview::start_problem() const
{
    if (problems.empty())
        return std::nullopt;
    // Hints are left out: on their own they never make a start problem.
    return StartProblem{QCoreApplication::translate("Jobs", "参数错误"), messages().join(QLatin1Char('\n'))};
}

QStringList EntryReview::messages() const
{
    QStringList lines;
    for (const EntryProblem &problem : problems) {
        // A range names both its entries with one message.
        if (!lines.contains(problem.message))
            lines << problem.message;
    }
    return lines;
}

EntryReview review_every_entry(const ParamSnapshot &params)
{
    Review review(params);
    for (const ParamRow &row : param_table()) {
        // A row without a rule is skipped. Its read_by is not asked, so entries of methods that
        // are not chosen are judged as well.
        if (row.review)
            row.review(review);
    }
    return review.result();
}

EntryReview review_entries(JobKind kind, const ParamSnapshot &params)
{
    Review review(params);
    for (const ParamRow &row : param_table()) {
        // A row without read_by is reviewed for every kind of job. Otherwise its rule runs only if
        // this kind reads the entry with these values, so a bad number in an unused entry does not
        // block the start.
        if (row.review && (!row.read_by || row.read_by(kind, params)))
            row.review(review);
    }
    return review.result();
}

} // namespace mirdavel::jobs
