/*
 * Keeps the job settings in one static table, whose rows tie a ParamSnapshot field to its default
 * text and, where it has them, its control, stored key, command-line option, check and reader.
 * Text enters a snapshot through set_param_text(), which the constructor and ParamStore::set()
 * share, or through a row's set_option function, which returns an error text or an empty string
 * for success. The read functions then carry the snapshot's fields over into JobSettings. They
 * must run in table order, because the upper end of the random range is compared with the lower
 * end already stored there.
 */
#include "jobs/param_table.h"

#include "common/number_text.h"
#include "jobs/entry_review.h"
#include "jobs/typed_settings.h"
#include "split/size_limit.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace mirdavel::jobs {

namespace {

using S = ParamSnapshot;
using split::SplitMethod;

// A row's default as a number, for the lenient readings.
double default_number(const ParamRow &row)
{
    // The 0.0 applies only when a default is not a number, so a row read through this function
    // should have a numeric default.
    return parse_float_text(QString::fromUtf8(row.default_value)).value_or(0.0);
}

// Works only for rows whose field is a TextField: std::get throws std::bad_variant_access for a
// flag or method row. The fallback number comes from the table, so changing a row's default_value
// changes what its reader falls back on too.
double seconds_of(const ParamSnapshot &params, const ParamRow &row)
{
    return _get_float(params.*std::get<ParamRow::TextField>(row.field), default_number(row));
}

// The text itself, or the row's default when it is empty, without
// surrounding white space.
QString text_or_default(const QString &text, const ParamRow &row)
{
    return (text.isEmpty() ? QString::fromUtf8(row.default_value) : text).trimmed();
}

// Guards the read_by tests of the rows that matter to cutting into pieces. In a TrimOnly job they
// answer false, whatever split method or snap flag the snapshot still holds.
bool splitting(JobKind kind) { return kind == JobKind::Split; }

// Asks cutting_mode(), as the reader of the fast_mode_var row does, so the encoder fields count as
// read in just the snapshots whose job gets the Precise mode. The job kind plays no part.
bool precise(JobKind, const ParamSnapshot &p) { return cutting_mode(p) == split::CuttingMode::Precise; }

// set_mode() picks these by index, so their order is fixed: 0 is fast, 1 is normal, 2 is precise.
// Moving one would make a name set another mode's flags.
const char *const MODE_NAMES[] = {"fast", "normal", "precise"};

// Matches the command line's spelling of a method, the option member, while method_named() matches
// the stored one. The two differ: the option list offers equal where the table's default is
// equal_parts. An unknown name leaves the snapshot as it was.
QString set_method(ParamSnapshot &p, const QString &value)
{
    for (const MethodName &method : METHODS) {
        if (value == QLatin1StringView(method.option)) {
            p.split_method = method.method;
            return {};
        }
    }
    return QCoreApplication::translate("Cli", "未知的分割方式：%1（可用 equal、fixed、random、chapters、cue、size）").arg(value);
}

// Each accepted name writes both flags, so nothing of an earlier mode remains. Starting from the
// defaults, fast 1 and precise 0, the name precise gives 0 and 1, and normal gives 0 and 0. An
// unknown name changes neither flag.
QString set_mode(ParamSnapshot &p, const QString &value)
{
    if (value == QLatin1StringView(MODE_NAMES[0])) {
        p.fast_mode_var = 1;
        p.precise_mode_var = 0;
    } else if (value == QLatin1StringView(MODE_NAMES[1])) {
        p.fast_mode_var = 0;
        p.precise_mode_var = 0;
    } else if (value == QLatin1StringView(MODE_NAMES[2])) {
        p.fast_mode_var = 0;
        p.precise_mode_var = 1;
    } else {
        return QCoreApplication::translate("Cli", "未知的处理模式：%1（可用 fast、normal、precise）").arg(value);
    }
    return {};
}

QString set_preset(ParamSnapshot &p, const QString &value)
{
    // The preset must equal a list entry exactly. The message passes both texts to one arg() call,
    // which fills the markers in a single pass; with chained calls, a typed value that holds a
    // marker such as %2 would be filled in itself.
    if (!tools::X264_PRESETS.contains(value))
        return QCoreApplication::translate("Cli", "未知的编码预设：%1（可用 %2）")
            .arg(value, tools::X264_PRESETS.join(QStringLiteral("、")));
    p.encode_preset_var = value;
    return {};
}

QString set_threads(ParamSnapshot &p, const QString &value)
{
    // Zero, negative numbers and text that does not parse as a whole number are refused here,
    // before the snapshot is touched.
    const std::optional<std::int64_t> n = parse_whole_number(value);
    if (!n || *n < 1)
        return QCoreApplication::translate("Cli", "线程数必须是正整数：%1").arg(value);
    // The text is kept rather than the number, because the field is a text field; the row's reader
    // parses it again.
    p.thread_var = value;
    return {};
}

// The silence limit in seconds: a number of at least 0, where 0 turns the
// watch off.
std::optional<double> silence_seconds(const QString &text)
{
    const std::optional<double> seconds = parse_float_text(text);
    // The finite test is needed beside the comparison: a NaN is not below 0.0 and would pass, and
    // an infinite limit could not be turned into milliseconds. Zero passes, -1 does not.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0.0)
        return std::nullopt;
    return seconds;
}

// Uses the same test as the row's reader, so a value accepted here is also the one the job gets,
// up to the reader's cap. The option reports a bad value, where the reader falls back on the
// default.
QString set_tool_silence(ParamSnapshot &p, const QString &value)
{
    if (!silence_seconds(value))
        return QCoreApplication::translate("Cli", "工具无输出时限必须是不小于 0 的秒数：%1").arg(value);
    p.tool_silence_entry = value;
    return {};
}

// Sets two fields, so naming a size is enough to split by size. Since set_method() writes
// split_method as well, whichever of the two is applied last decides the method. The size itself
// is stored unchecked, and the row names rules::max_size for its review.
QString set_max_size(ParamSnapshot &p, const QString &value)
{
    p.split_method = SplitMethod::MaxSize;
    p.max_size_entry = value;
    return {};
}

// One option fills two rows: it turns snapping on and stores the radius as typed. The
// snap_radius_entry row therefore has no option of its own, but it does have the review of the
// number.
QString set_snap(ParamSnapshot &p, const QString &value)
{
    p.snap_silence_var = 1;
    p.snap_radius_entry = value;
    return {};
}

} // namespace

// The rows are a function-local static, built on the first call, so a ParamSnapshot can be
// constructed even while other static objects are being initialised. The span, and pointers to its
// rows, stay valid from then on. A new row has to be placed with care, since its position also
// decides when its reader runs.
std::span<const ParamRow> param_table()
{
    // In the order the window lays them out, which is the order their
    // values at start are written, the review names problems and
    // settings.json keeps them.
    static const ParamRow rows[] = {
        {.name = "out_entry", .field = &S::out_entry, .default_value = "", .control = Control::LineEdit,
         .settings_key = "output_folder", .option = Option::Text, .option_name = "--out", .value_name = "DIR",
         .help = QT_TRANSLATE_NOOP("Params", "输出目录（为空则输出到各源文件旁）"),
         .read = [](const ParamRow &, const S &p, JobSettings &s) { s.file.out_folder = output_folder(p.out_entry); }},
        {.name = "include_subfolders", .field = &S::include_subfolders, .default_value = "0",
         .control = Control::CheckBox, .written_at_start = false, .settings_key = "include_subfolders",
         .option = Option::Switch, .option_name = "--recursive",
         .help = QT_TRANSLATE_NOOP("Params", "递归搜索子文件夹（包含子文件夹）"),
         .read = [](const ParamRow &, const S &p, JobSettings &s) { s.include_subfolders = p.include_subfolders != 0; }},
        {.name = "split_method", .field = &S::split_method, .default_value = "equal_parts",
         .control = Control::MethodGroup, .settings_key = "split_method", .option = Option::Custom,
         .option_name = "--method", .value_name = "equal|fixed|random|chapters|cue|size",
         .help = QT_TRANSLATE_NOOP("Params", "分割方式（默认 equal；chapters 按章节；cue 按同名或指定的 CUE 文件分轨；size 按文件大小）"), .set_option = set_method,
         .read = [](const ParamRow &, const S &p, JobSettings &s) { s.file.split.method = p.split_method; }},
        {.name = "parts_entry", .field = &S::parts_entry, .default_value = "2", .control = Control::LineEdit,
         .settings_key = "parts", .option = Option::Text, .option_name = "--parts", .value_name = "T",
         .help = QT_TRANSLATE_NOOP("Params", "均等份数"),
         .read_by = [](JobKind k, const S &p) { return splitting(k) && p.split_method == SplitMethod::EqualParts; },
         .review = rules::parts,
         .read = [](const ParamRow &, const S &p, JobSettings &s) { s.file.split.parts = parts_count(p.parts_entry); }},
        {.name = "seconds_entry", .field = &S::seconds_entry, .default_value = "10", .control = Control::LineEdit,
         .settings_key = "seconds", .option = Option::Text, .option_name = "--seconds", .value_name = "T",
         .help = QT_TRANSLATE_NOOP("Params", "每段秒数"),
         .read_by = [](JobKind k, const S &p) { return splitting(k) && p.split_method == SplitMethod::FixedSeconds; },
         .review = rules::seconds,
         .read = [](const ParamRow &row, const S &p, JobSettings &s) { s.file.split.seconds = seconds_of(p, row); }},
        // The range is reviewed as a whole, with the lower end.
        {.name = "min_seconds_entry", .field = &S::min_seconds_entry, .default_value = "5",
         .control = Control::LineEdit, .settings_key = "random_min", .option = Option::Text, .option_name = "--min",
         .value_name = "T", .help = QT_TRANSLATE_NOOP("Params", "随机范围下限（秒）"),
         .read_by = [](JobKind k, const S &p) { return splitting(k) && p.split_method == SplitMethod::RandomSeconds; },
         .review = rules::random_range,
         .read = [](const ParamRow &row, const S &p, JobSettings &s) { s.file.split.min_seconds = seconds_of(p, row); }},
        // A maximum below the minimum draws the minimum; a not-a-number maximum
        // never wins the comparison.
        {.name = "max_seconds_entry", .field = &S::max_seconds_entry, .default_value = "15",
         .control = Control::LineEdit, .settings_key = "random_max", .option = Option::Text, .option_name = "--max",
         .value_name = "T", .help = QT_TRANSLATE_NOOP("Params", "随机范围上限（秒）"),
         .read = [](const ParamRow &row, const S &p, JobSettings &s) {
             // Needs min_seconds from the row above, which must have been read into the same
             // settings first. With 5 and 15 the upper end is 15; with 20 and 15 it becomes 20, so
             // the range never ends below its start.
             const double max = seconds_of(p, row);
             s.file.split.max_seconds = max > s.file.split.min_seconds ? max : s.file.split.min_seconds;
         }},
        // The limit is read in bytes; --max-size also chooses the method.
        {.name = "max_size_entry", .field = &S::max_size_entry, .default_value = "25M",
         .control = Control::LineEdit, .settings_key = "max_size", .option = Option::Custom,
         .option_name = "--max-size", .value_name = "N",
         .help = QT_TRANSLATE_NOOP("Params", "按文件大小分割：每个片段不超过 N（单位 K、M、G 按 1024 进位，不带单位为字节，如 25M）"),
         .set_option = set_max_size,
         .read_by = [](JobKind k, const S &p) { return splitting(k) && p.split_method == SplitMethod::MaxSize; },
         .review = rules::max_size,
         .read = [](const ParamRow &row, const S &p, JobSettings &s) {
             // The argument of value_or() is evaluated even when the typed size parsed, so the
             // row's default must itself be a size that parse_byte_size() accepts; dereferencing
             // an empty optional is undefined. The default of 25M comes to 25 * 1024 * 1024 =
             // 26214400 bytes.
             s.file.split.max_size = split::parse_byte_size(p.max_size_entry)
                                         .value_or(*split::parse_byte_size(QString::fromUtf8(row.default_value)));
         }},
        {.name = "keep_last", .field = &S::keep_last, .default_value = "1", .control = Control::CheckBox,
         .settings_key = "keep_last", .option = Option::Switch, .option_name = "--keep-last",
         .negated_option = "--no-keep-last", .help = QT_TRANSLATE_NOOP("Params", "保留最后不足时长的片段（默认保留）"),
         .read = [](const ParamRow &, const S &p, JobSettings &s) { s.file.split.keep_last = p.keep_last != 0; }},
        {.name = "snap_silence_var", .field = &S::snap_silence_var, .default_value = "0", .control = Control::CheckBox,
         .settings_key = "snap_silence", .option = Option::Custom, .option_name = "--snap-silence", .value_name = "W",
         .help = QT_TRANSLATE_NOOP("Params", "切点对齐静音：每个切点移到前后 W 秒内最近一段静音的中点"),
         .set_option = set_snap,
         .read = [](const ParamRow &, const S &p, JobSettings &s) { s.file.split.snap.on = p.snap_silence_var != 0; }},
        {.name = "snap_radius_entry", .field = &S::snap_radius_entry, .default_value = "5",
         .control = Control::LineEdit, .settings_key = "snap_radius",
         .read_by = [](JobKind k, const S &p) { return splitting(k) && p.snap_silence_var != 0; },
         .review = rules::snap_radius,
         .read = [](const ParamRow &row, const S &p, JobSettings &s) { s.file.split.snap.radius = seconds_of(p, row); }},
        // A threshold is a level below full scale: negative, and read as typed.
        {.name = "silence_db_entry", .field = &S::silence_db_entry, .default_value = "-35",
         .control = Control::LineEdit, .settings_key = "silence_db", .option = Option::Text,
         .option_name = "--silence-db", .value_name = "DB", .help = QT_TRANSLATE_NOOP("Params", "静音阈值（dB）"),
         .read_by = [](JobKind k, const S &p) { return splitting(k) && p.snap_silence_var != 0; },
         .review = rules::silence_db,
         .read = [](const ParamRow &row, const S &p, JobSettings &s) {
             // Calls parse_float_text() directly instead of going through seconds_of(). The
             // default of -35 comes in only when the text is not a number.
             s.file.split.snap.threshold_db = parse_float_text(p.silence_db_entry).value_or(default_number(row));
         }},
        {.name = "silence_min_entry", .field = &S::silence_min_entry, .default_value = "0.4",
         .control = Control::LineEdit, .settings_key = "silence_min", .option = Option::Text,
         .option_name = "--silence-min", .value_name = "S", .help = QT_TRANSLATE_NOOP("Params", "最短静音秒数"),
         .read_by = [](JobKind k, const S &p) { return splitting(k) && p.snap_silence_var != 0; },
         .review = rules::silence_min,
         .read = [](const ParamRow &row, const S &p, JobSettings &s) { s.file.split.snap.min_silence = seconds_of(p, row); }},
        {.name = "piece_report_var", .field = &S::piece_report_var, .default_value = "0", .control = Control::CheckBox,
         .written_at_start = false, .settings_key = "piece_report", .option = Option::Switch,
         .option_name = "--report", .help = QT_TRANSLATE_NOOP("Params", "生成片段清单：在片段旁写出 <名称>_pieces.csv"),
         .read = [](const ParamRow &, const S &p, JobSettings &s) { s.file.piece_report = p.piece_report_var != 0; }},
        {.name = "piece_tags_var", .field = &S::piece_tags_var, .default_value = "1", .control = Control::CheckBox,
         .settings_key = "piece_tags", .option = Option::Switch, .option_name = "--tags", .negated_option = "--no-tags",
         .help = QT_TRANSLATE_NOOP("Params", "为片段写入标签：音轨号 n/N、标题（章节或音轨的标题，否则为片段名），"
                                             "按CUE分轨时还有专辑、艺术家（默认写入）"),
         .read = [](const ParamRow &, const S &p, JobSettings &s) { s.file.piece_tags = p.piece_tags_var != 0; }},
        // Empty gives each mode's own names.
        {.name = "name_pattern_entry", .field = &S::name_pattern_entry, .default_value = "",
         .control = Control::LineEdit, .settings_key = "name_pattern", .option = Option::Text,
         .option_name = "--name-pattern", .value_name = "P",
         .help = QT_TRANSLATE_NOOP("Params", "片段名称模板（为空则用默认名称）：{stem} 源文件名、{n} 或 {n:02} 序号、"
                                             "{count} 片段数、{title} 章节标题、{start}/{end} 起止时间（如 01m30s）、"
                                             "{start_s}/{end_s} 起止秒数、{ext} 扩展名"),
         .read_by = [](JobKind k, const S &) { return splitting(k); }, .review = rules::name_pattern,
         .read = [](const ParamRow &, const S &p, JobSettings &s) {
             // Text that yields no pattern is replaced by a default-constructed NamePattern, so
             // this reader reports no error; problems with the template are for the row's review
             // to name.
             s.file.name_pattern = split::read_name_pattern(p.name_pattern_entry).pattern.value_or(split::NamePattern{});
         }},
        // The trims are not kept: a head cut remembered from an earlier batch
        // would silently shorten the next one.
        {.name = "trim_head_entry", .field = &S::trim_head_entry, .default_value = "0", .control = Control::LineEdit,
         .option = Option::Text, .option_name = "--head", .value_name = "T",
         .help = QT_TRANSLATE_NOOP("Params", "去片头秒数"), .review = rules::trim_head,
         .read = [](const ParamRow &row, const S &p, JobSettings &s) { s.file.head = seconds_of(p, row); }},
        {.name = "trim_tail_entry", .field = &S::trim_tail_entry, .default_value = "0", .control = Control::LineEdit,
         .option = Option::Text, .option_name = "--tail", .value_name = "T",
         .help = QT_TRANSLATE_NOOP("Params", "去片尾秒数"), .review = rules::trim_tail,
         .read = [](const ParamRow &row, const S &p, JobSettings &s) { s.file.tail = seconds_of(p, row); }},
        {.name = "thread_var", .field = &S::thread_var, .default_value = "4", .control = Control::ThreadCombo,
         .settings_key = "threads", .option = Option::Custom, .option_name = "--threads", .value_name = "N",
         .help = QT_TRANSLATE_NOOP("Params", "工作线程数（默认与窗口相同，不超过 CPU 核心数）"),
         .set_option = set_threads,
         .read = [](const ParamRow &, const S &p, JobSettings &s) { s.threads = parse_whole_number(p.thread_var); }},
        {.name = "open_folder_var", .field = &S::open_folder_var, .default_value = "1", .control = Control::CheckBox,
         .settings_key = "open_folder", .option = Option::Switch, .option_name = "--open",
         .help = QT_TRANSLATE_NOOP("Params", "完成后打开输出文件夹"),
         .read = [](const ParamRow &, const S &p, JobSettings &s) { s.file.open_folder = p.open_folder_var != 0; }},
        {.name = "precise_mode_var", .field = &S::precise_mode_var, .default_value = "0",
         .control = Control::CheckBox, .settings_key = "precise_mode"},
        {.name = "encode_preset_var", .field = &S::encode_preset_var, .default_value = "fast",
         .control = Control::PresetCombo, .settings_key = "encode_preset", .option = Option::Custom,
         .option_name = "--preset", .value_name = "P", .help = QT_TRANSLATE_NOOP("Params", "精确模式的编码预设"),
         .set_option = set_preset,
         .read = [](const ParamRow &row, const S &p, JobSettings &s) {
             // An empty field gives the row's default, fast.
             s.encoder.preset = text_or_default(p.encode_preset_var, row);
         }},
        {.name = "encode_crf_entry", .field = &S::encode_crf_entry, .default_value = "23", .control = Control::LineEdit,
         .settings_key = "encode_crf", .option = Option::Text, .option_name = "--crf", .value_name = "T",
         .help = QT_TRANSLATE_NOOP("Params", "精确模式的 CRF"), .read_by = precise, .review = rules::crf,
         .read = [](const ParamRow &row, const S &p, JobSettings &s) {
             // The CRF is read as a floating-point number and cut to a whole one towards zero, so
             // 23.9 becomes 23.
             const double crf = _get_float(p.encode_crf_entry, default_number(row));
             // An infinite or NaN value leaves encoder.crf as it was and sets encoder_error
             // instead. The message quotes the text as typed, since the number would no longer
             // show what was entered.
             if (!std::isfinite(crf))
                 s.encoder_error = QCoreApplication::translate("Jobs", "CRF 不是有效数字：%1").arg(p.encode_crf_entry);
             else
                 s.encoder.crf = std::trunc(crf);
         }},
        {.name = "audio_bitrate_entry", .field = &S::audio_bitrate_entry, .default_value = "192k",
         .control = Control::LineEdit, .settings_key = "audio_bitrate", .option = Option::Text,
         .option_name = "--audio-bitrate", .value_name = "T", .help = QT_TRANSLATE_NOOP("Params", "精确模式的音频码率"),
         .read_by = precise, .review = rules::audio_bitrate,
         .read = [](const ParamRow &row, const S &p, JobSettings &s) {
             // The bitrate stays text with its unit, and an empty field gives 192k.
             s.encoder.audio_bitrate = text_or_default(p.audio_bitrate_entry, row);
         }},
        // Precise wins over fast; the command line sets both with one option.
        {.name = "fast_mode_var", .field = &S::fast_mode_var, .default_value = "1", .control = Control::CheckBox,
         .settings_key = "fast_mode", .option = Option::Custom, .option_name = "--mode",
         .value_name = "fast|normal|precise", .help = QT_TRANSLATE_NOOP("Params", "极速 / 普通 / 精确模式（默认 fast）"),
         .set_option = set_mode,
         .read = [](const ParamRow &, const S &p, JobSettings &s) { s.file.mode = cutting_mode(p); }},
        // Not in the window: a hung tool is rare, and the limit a setting
        // to reach for only on very slow media. A stored value that is no
        // such number leaves the default.
        {.name = "tool_silence_entry", .field = &S::tool_silence_entry, .default_value = "300",
         .control = Control::None, .settings_key = "tool_silence_seconds", .option = Option::Custom,
         .option_name = "--tool-timeout", .value_name = "S",
         .help = QT_TRANSLATE_NOOP("Params", "ffmpeg 或 ffprobe 连续 S 秒没有任何输出即被结束（默认 300；0 为不限）"),
         .set_option = set_tool_silence,
         .read = [](const ParamRow &row, const S &p, JobSettings &s) {
             // Text that silence_seconds() refuses, such as a negative number, gives the default
             // of 300 seconds; 0 is accepted and stays 0.
             const double seconds = silence_seconds(p.tool_silence_entry).value_or(default_number(row));
             // Capping at 1e9 seconds keeps the product at 1e12, well within what llround() and
             // the millisecond count can hold. 300 becomes 300000 ms, and 0.5 becomes 500 ms.
             s.tool_silence_limit = std::chrono::milliseconds(std::llround(std::min(seconds, 1e9) * 1000.0));
         }},
    };
    return rows;
}

// Searches by the row's name, not by its settings key or option name. The pointer refers into the
// static table and must not be deleted; it is null for an unknown name, so callers have to test
// it.
const ParamRow *param_row(const QString &name)
{
    for (const ParamRow &row : param_table()) {
        if (name == QLatin1StringView(row.name))
            return &row;
    }
    return nullptr;
}

// Takes the starting values from the table, so a default is written down in one place. The result
// of set_param_text() is not looked at: a flag row's default must be 0 or 1, and the method row's
// a stored method name, or the field would not be set here.
ParamSnapshot::ParamSnapshot()
{
    for (const ParamRow &row : param_table())
        set_param_text(*this, row, QString::fromUtf8(row.default_value));
}

// The empty braces run the constructor above, so the result holds the table's defaults and not
// zeros or empty texts.
ParamSnapshot default_params()
{
    return {};
}

// The counterpart of set_param_text(): what it returns for a flag of 0 or 1, or for a method
// listed in METHODS, can be set again unchanged. A text field comes back exactly as it was typed.
QString param_text(const ParamSnapshot &params, const ParamRow &row)
{
    // The field is a variant of member pointers. get_if gives a pointer to the one it holds, so
    // the first star reaches the member pointer and the second applies it to params.
    if (const auto *text = std::get_if<ParamRow::TextField>(&row.field))
        return params.**text;
    if (const auto *flag = std::get_if<ParamRow::FlagField>(&row.field))
        return QString::number(params.**flag);
    // Writes the stored spelling, the one method_named() looks up, and not the command line's.
    return QString::fromUtf8(method_name(params.*std::get<ParamRow::MethodField>(row.field)).stored);
}

// Returns false, with the snapshot unchanged, when the text does not suit the field's type. Only
// flags and methods can be refused: a text field takes whatever it is given, even letters where a
// number is meant, and leaves judging it to the review and read functions.
bool set_param_text(ParamSnapshot &params, const ParamRow &row, const QString &text)
{
    if (const auto *field = std::get_if<ParamRow::TextField>(&row.field)) {
        params.**field = text;
        return true;
    }
    if (const auto *flag = std::get_if<ParamRow::FlagField>(&row.field)) {
        // Just these two spellings count, so an empty text, true or 2 is refused and the flag
        // keeps its value.
        if (text != QLatin1StringView("0") && text != QLatin1StringView("1"))
            return false;
        params.**flag = text == QLatin1StringView("1") ? 1 : 0;
        return true;
    }
    // The remaining case is the method field. Its lookup comes before the write, so an unknown
    // name cannot disturb the method already chosen.
    const MethodName *method = method_named(text);
    if (!method)
        return false;
    params.*std::get<ParamRow::MethodField>(row.field) = method->method;
    return true;
}

// Holds param_lock through the whole change, so code that takes the same lock cannot meet a
// half-written text. It passes on the verdict of set_param_text(), and a false means that the
// stored snapshot is as before.
bool ParamStore::set(const ParamRow &row, const QString &text)
{
    std::lock_guard lock(param_lock);
    return set_param_text(m_snapshot, row, text);
}

// The comparison is exact, with regard to case. The result points into METHODS, so the caller does
// not own it, and null stands for an unknown name.
const MethodName *method_named(const QString &stored)
{
    for (const MethodName &method : METHODS) {
        if (stored == QLatin1StringView(method.stored))
            return &method;
    }
    return nullptr;
}

const MethodName &method_name(split::SplitMethod method)
{
    for (const MethodName &name : METHODS) {
        if (name.method == method)
            return name;
    }
    // Reached only for a method that METHODS does not list. The function returns a reference and
    // has no way to report a miss, so it answers with the first entry; METHODS must therefore not
    // be empty, and a new SplitMethod needs an entry there, or param_text() would write it under
    // the first one's name.
    return METHODS[0];
}

} // namespace mirdavel::jobs
