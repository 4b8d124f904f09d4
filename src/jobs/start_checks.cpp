#include "jobs/start_checks.h"

#include "common/number_text.h"
#include "jobs/typed_settings.h"
#include "platform/tool_locator.h"
#include "split/split_plan.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>

namespace mirdavel::jobs {

namespace {

// x264's quality scale for 8-bit video.
constexpr double CRF_MIN = 0.0;
constexpr double CRF_MAX = 51.0;

QString quoted(const QString &typed)
{
    return QCoreApplication::translate("Jobs", "“%1”").arg(typed);
}

// Collects the problems and hints of one review, in the order the entries
// stand in the window.
class Review {
public:
    explicit Review(const ParamSnapshot &params) : m_params(params) {}

    const QString &text(QString ParamSnapshot::*field) const { return m_params.*field; }

    void refuse(QString ParamSnapshot::*field, const QString &message)
    {
        m_result.problems.push_back({field, message});
    }

    void hint(const QString &text) { m_result.hints << QCoreApplication::translate("Jobs", "[提示] %1").arg(text); }

    // The entry's number as typed, when it holds a finite one; otherwise
    // the entry is refused. Infinity reads as a number, but no length or
    // quality is infinite, and ffmpeg refuses it.
    std::optional<double> finite_number(QString ParamSnapshot::*field, const QString &name)
    {
        if (!filled(field, name))
            return std::nullopt;
        const std::optional<double> value = parse_float_text(text(field));
        if (!value || !std::isfinite(*value)) {
            refuse(field, QCoreApplication::translate("Jobs", "%1%2不是有效的数字").arg(name, quoted(text(field))));
            return std::nullopt;
        }
        return value;
    }

    // An empty entry would silently take its default.
    bool filled(QString ParamSnapshot::*field, const QString &name)
    {
        if (!text(field).trimmed().isEmpty())
            return true;
        refuse(field, QCoreApplication::translate("Jobs", "%1未填写").arg(name));
        return false;
    }

    // Seconds below zero read as 0.
    void hint_negative_seconds(QString ParamSnapshot::*field, const QString &name, double typed)
    {
        if (typed < 0.0)
            hint(QCoreApplication::translate("Jobs", "%1%2小于 0，按 0 秒处理").arg(name, quoted(text(field))));
    }

    EntryReview result() const { return m_result; }

private:
    const ParamSnapshot &m_params;
    EntryReview m_result;
};

void review_parts(Review &review)
{
    constexpr auto field = &ParamSnapshot::parts_entry;
    const QString name = QCoreApplication::translate("Jobs", "份数");
    if (!review.filled(field, name))
        return;
    const split::PartsCount parts = parts_count(review.text(field));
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
    if (parse_whole_number(review.text(field)).value_or(1) < 1)
        review.hint(QCoreApplication::translate("Jobs", "%1%2小于 1，按 1 份处理（整个文件为一段）")
                        .arg(name, quoted(review.text(field))));
}

void review_seconds(Review &review, const split::SplitSettings &read)
{
    constexpr auto field = &ParamSnapshot::seconds_entry;
    if (!review.finite_number(field, QCoreApplication::translate("Jobs", "每段秒数")))
        return;
    if (!split::interval_advances(read.seconds))
        review.refuse(field, QCoreApplication::translate("Jobs", "每段秒数必须大于 0（当前为%1）").arg(quoted(review.text(field))));
    else if (!split::piece_length_usable(read.seconds))
        review.refuse(field, QCoreApplication::translate("Jobs", "每段秒数不能短于 %1 秒（当前为%2）")
                                 .arg(fixed_text(split::PlanLimits{}.min_piece_seconds, 2), quoted(review.text(field))));
}

void review_random_range(Review &review, const split::SplitSettings &read)
{
    constexpr auto min_field = &ParamSnapshot::min_seconds_entry;
    constexpr auto max_field = &ParamSnapshot::max_seconds_entry;
    const QString min_name = QCoreApplication::translate("Jobs", "随机范围下限");
    const std::optional<double> min = review.finite_number(min_field, min_name);
    const std::optional<double> max = review.finite_number(max_field, QCoreApplication::translate("Jobs", "随机范围上限"));
    if (!min || !max)
        return;
    const QString range = quoted(review.text(min_field).trimmed() + QStringLiteral(" - ")
                                 + review.text(max_field).trimmed());
    if (!split::random_range_usable(read.min_seconds, read.max_seconds)) {
        const QString message = QCoreApplication::translate("Jobs", "随机范围%1无效，上限必须大于 0").arg(range);
        review.refuse(min_field, message);
        review.refuse(max_field, message);
        return;
    }
    if (!split::piece_length_usable(read.max_seconds)) {
        const QString message = QCoreApplication::translate("Jobs", "随机范围%1无效，上限不能短于 %2 秒")
                                    .arg(range, fixed_text(split::PlanLimits{}.min_piece_seconds, 2));
        review.refuse(max_field, message);
        return;
    }
    review.hint_negative_seconds(min_field, min_name, *min);
    if (_get_float(review.text(max_field), 0.0) < read.min_seconds)
        review.hint(QCoreApplication::translate("Jobs", "随机范围%1的上限小于下限，每段按 %2 秒处理")
                        .arg(range, default_number_text(read.min_seconds)));
}

// A radius and a minimum silence of 0 or less find nothing, and a
// threshold above full scale calls everything silence.
void review_snap(Review &review)
{
    constexpr auto radius_field = &ParamSnapshot::snap_radius_entry;
    constexpr auto db_field = &ParamSnapshot::silence_db_entry;
    constexpr auto min_field = &ParamSnapshot::silence_min_entry;
    if (const std::optional<double> radius =
            review.finite_number(radius_field, QCoreApplication::translate("Jobs", "静音搜索半径"));
        radius && !(*radius > 0.0)) {
        review.refuse(radius_field, QCoreApplication::translate("Jobs", "静音搜索半径必须大于 0 秒（当前为%1）")
                                        .arg(quoted(review.text(radius_field))));
    }
    if (const std::optional<double> db =
            review.finite_number(db_field, QCoreApplication::translate("Jobs", "静音阈值"));
        db && *db > 0.0) {
        review.refuse(db_field, QCoreApplication::translate("Jobs", "静音阈值不能高于 0 dB（当前为%1）")
                                    .arg(quoted(review.text(db_field))));
    }
    if (const std::optional<double> min =
            review.finite_number(min_field, QCoreApplication::translate("Jobs", "最短静音"));
        min && !(*min > 0.0)) {
        review.refuse(min_field, QCoreApplication::translate("Jobs", "最短静音必须大于 0 秒（当前为%1）")
                                     .arg(quoted(review.text(min_field))));
    }
}

void review_trim(Review &review)
{
    const struct {
        QString ParamSnapshot::*field;
        QString name;
    } entries[] = {
        {&ParamSnapshot::trim_head_entry, QCoreApplication::translate("Jobs", "去片头")},
        {&ParamSnapshot::trim_tail_entry, QCoreApplication::translate("Jobs", "去片尾")},
    };
    for (const auto &entry : entries) {
        if (const std::optional<double> value = review.finite_number(entry.field, entry.name))
            review.hint_negative_seconds(entry.field, entry.name, *value);
    }
}

// ffmpeg's form of a bit rate: a positive number of bits per second with an
// optional k or M (kilo and mega; ffmpeg reads a small m as milli).
bool is_bit_rate(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]+(\\.[0-9]+)?)[kKM]?$"));
    const QRegularExpressionMatch match = form.match(text);
    return match.hasMatch() && match.captured(1).toDouble() > 0.0;
}

void review_encoder(Review &review, const ParamSnapshot &params)
{
    constexpr auto crf_field = &ParamSnapshot::encode_crf_entry;
    if (const std::optional<double> crf = review.finite_number(crf_field, QStringLiteral("CRF"))) {
        if (*crf < CRF_MIN || *crf > CRF_MAX) {
            review.refuse(crf_field, QCoreApplication::translate("Jobs", "CRF 必须是 0 到 51 之间的数（当前为%1）")
                                         .arg(quoted(review.text(crf_field))));
        } else if (*crf != std::trunc(*crf)) {
            review.hint(QCoreApplication::translate("Jobs", "CRF%1不是整数，按 %2 处理")
                            .arg(quoted(review.text(crf_field)),
                                 whole_number_text(encoder_settings(params).crf)));
        }
    }
    constexpr auto bitrate_field = &ParamSnapshot::audio_bitrate_entry;
    const QString bitrate_name = QCoreApplication::translate("Jobs", "音频码率");
    if (review.filled(bitrate_field, bitrate_name) && !is_bit_rate(review.text(bitrate_field).trimmed())) {
        review.refuse(bitrate_field, QCoreApplication::translate("Jobs", "%1%2不是 ffmpeg 的码率写法（如 192k、128000）")
                                         .arg(bitrate_name, quoted(review.text(bitrate_field))));
    }
}

QString missing_tools_message(JobKind kind)
{
    if (kind == JobKind::TrimOnly)
        return QCoreApplication::translate("Jobs", "未检测到 ffmpeg/ffprobe。");
    return QCoreApplication::translate("Jobs", "未检测到 ffmpeg/ffprobe。\n已尝试：程序内置/同目录（ffmpeg\\bin 或 ffbin）、"
                          "C:\\FFmpeg\\bin、PATH、%1 缓存")
        .arg(platform::TOOL_PROVIDER_NAME);
}

void log_tool_paths(EventChannel &result_queue)
{
    try {
        const platform::ToolPaths paths = platform::get_ff_paths();
        const QString missing = QCoreApplication::translate("Jobs", "未找到");
        post_log(&result_queue, QCoreApplication::translate("Jobs", "检测到 ffmpeg: %1").arg(paths.ffmpeg.value_or(missing)));
        post_log(&result_queue, QCoreApplication::translate("Jobs", "检测到 ffprobe: %1").arg(paths.ffprobe.value_or(missing)));
    } catch (const std::exception &) {
        // Only a report: the start goes on.
    }
}

} // namespace

std::optional<StartProblem> check_tools(JobKind kind, EventChannel &result_queue)
{
    if (!platform::has_ffmpeg())
        return StartProblem{QCoreApplication::translate("Jobs", "缺少依赖"), missing_tools_message(kind)};
    if (kind == JobKind::Split)
        log_tool_paths(result_queue);
    return std::nullopt;
}

std::optional<StartProblem> check_sources(const QStringList &sources)
{
    if (sources.isEmpty())
        return StartProblem{QCoreApplication::translate("Jobs", "错误"), QCoreApplication::translate("Jobs", "请先添加或拖入媒体文件/文件夹")};
    return std::nullopt;
}

std::optional<StartProblem> EntryReview::start_problem() const
{
    if (problems.empty())
        return std::nullopt;
    QStringList lines;
    for (const EntryProblem &problem : problems) {
        // A range names both its entries with one message.
        if (!lines.contains(problem.message))
            lines << problem.message;
    }
    return StartProblem{QCoreApplication::translate("Jobs", "参数错误"), lines.join(QLatin1Char('\n'))};
}

EntryReview review_entries(JobKind kind, const ParamSnapshot &params)
{
    Review review(params);
    if (kind == JobKind::Split) {
        const split::SplitSettings read = file_settings(params).split;
        switch (params.split_method) {
        case split::SplitMethod::EqualParts:
            review_parts(review);
            break;
        case split::SplitMethod::FixedSeconds:
            review_seconds(review, read);
            break;
        case split::SplitMethod::RandomSeconds:
            review_random_range(review, read);
            break;
        case split::SplitMethod::Chapters:
            break;
        }
        if (params.snap_silence_var)
            review_snap(review);
    }
    review_trim(review);
    if (cutting_mode(params) == split::CuttingMode::Precise)
        review_encoder(review, params);
    return review.result();
}

} // namespace mirdavel::jobs
