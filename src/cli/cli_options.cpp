#include "cli/cli_options.h"

#include "common/language.h"
#include "common/number_text.h"
#include "tools/command_lines.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace mirdavel::cli {

namespace {

CliParse usage_error(const QString &message)
{
    CliParse parse;
    parse.kind = CliParse::Kind::UsageError;
    parse.error = message;
    return parse;
}

} // namespace

QString cli_usage()
{
    return QCoreApplication::translate("Cli",
        "用法: mirdavel-cli [选项] 路径...\n"
        "  路径...                  文件与文件夹，按“添加文件…”/拖入的规则展开并筛选媒体文件\n"
        "  --recursive             递归搜索子文件夹（包含子文件夹）\n"
        "  --out DIR               输出目录（为空则输出到各源文件旁）\n"
        "  --method equal|fixed|random|chapters   分割方式（默认 equal；chapters 按章节）\n"
        "  --parts T  --seconds T  --min T  --max T  --head T  --tail T\n"
        "                          与窗口中输入框相同的文本（默认 2、10、5、15、0、0）\n"
        "  --keep-last | --no-keep-last  保留最后不足时长的片段（默认保留）\n"
        "  --snap-silence W        切点对齐静音：每个切点移到前后 W 秒内最近一段静音的中点\n"
        "  --silence-db DB  --silence-min S   静音阈值（dB）与最短静音秒数（默认 -35、0.4）\n"
        "  --report                生成片段清单：在片段旁写出 <名称>_pieces.csv\n"
        "  --mode fast|normal|precise    极速 / 普通 / 精确模式（默认 fast）\n"
        "  --preset P  --crf T  --audio-bitrate T   精确模式编码设置（默认 fast、23、192k）\n"
        "  --threads N             工作线程数（默认与窗口相同，不超过 CPU 核心数）\n"
        "  --trim-only             仅裁剪头尾（不分割）\n"
        "  --open                  完成后打开输出文件夹\n"
        "  --dry-run               只打印将要执行的 ffmpeg 命令，不写任何文件\n"
        "  --files-from FILE       从文件读取路径，每行一个（- 为标准输入），接在参数中的路径之后\n"
        "  --null                  --files-from 的路径以 NUL 字符分隔（配合 find -print0）\n"
        "  --shard K/N             只处理展开后文件列表的第 K 份（共 N 份，K 从 1 开始）：\n"
        "                          第 K、K+N、K+2N… 个文件；各份互不重叠，合起来即整个列表\n"
        "  --lang zh|en            界面与日志的语言（默认随系统区域设置，或 MIRDAVEL_LANG）\n"
        "  --help  --version\n"
        "退出码: 0 全部成功，1 有文件失败，2 用法错误、参数错误或缺少 ffmpeg，130 被 Ctrl-C 中断\n");
}

CliParse parse_cli(const QStringList &args, int cpu_count)
{
    cpu_count = std::max(1, cpu_count);
    CliParse parse;
    CliOptions &o = parse.options;
    o.threads = std::min(4, cpu_count);
    o.params.open_folder_var = 0;
    o.params.thread_var = QString::number(o.threads);

    const QHash<QString, QString jobs::ParamSnapshot::*> entry_options = {
        {QStringLiteral("--out"), &jobs::ParamSnapshot::out_entry},
        {QStringLiteral("--parts"), &jobs::ParamSnapshot::parts_entry},
        {QStringLiteral("--seconds"), &jobs::ParamSnapshot::seconds_entry},
        {QStringLiteral("--min"), &jobs::ParamSnapshot::min_seconds_entry},
        {QStringLiteral("--max"), &jobs::ParamSnapshot::max_seconds_entry},
        {QStringLiteral("--head"), &jobs::ParamSnapshot::trim_head_entry},
        {QStringLiteral("--tail"), &jobs::ParamSnapshot::trim_tail_entry},
        {QStringLiteral("--silence-db"), &jobs::ParamSnapshot::silence_db_entry},
        {QStringLiteral("--silence-min"), &jobs::ParamSnapshot::silence_min_entry},
        {QStringLiteral("--crf"), &jobs::ParamSnapshot::encode_crf_entry},
        {QStringLiteral("--audio-bitrate"), &jobs::ParamSnapshot::audio_bitrate_entry},
    };
    const QStringList valued = QStringList(entry_options.keys())
        << QStringLiteral("--method") << QStringLiteral("--mode") << QStringLiteral("--preset")
        << QStringLiteral("--threads") << QStringLiteral("--files-from") << QStringLiteral("--shard")
        << QStringLiteral("--lang") << QStringLiteral("--snap-silence");

    // The last --threads counts, and so does its hint.
    QString thread_hint;
    bool only_paths = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (only_paths || !arg.startsWith(QStringLiteral("--")) || arg.size() == 2) {
            if (arg == QStringLiteral("--") && !only_paths)
                only_paths = true;
            else
                o.paths << arg;
            continue;
        }
        QString name = arg;
        std::optional<QString> value;
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
        }
        if (valued.contains(name)) {
            if (!value) {
                if (i + 1 >= args.size())
                    return usage_error(QCoreApplication::translate("Cli", "选项 %1 需要一个值").arg(name));
                value = args[++i];
            }
        } else if (value) {
            return usage_error(QCoreApplication::translate("Cli", "选项 %1 不接受值").arg(name));
        }

        if (entry_options.contains(name)) {
            o.params.*entry_options.value(name) = *value;
        } else if (name == QStringLiteral("--snap-silence")) {
            o.params.snap_silence_var = 1;
            o.params.snap_radius_entry = *value;
        } else if (name == QStringLiteral("--method")) {
            static const QHash<QString, split::SplitMethod> methods = {
                {QStringLiteral("equal"), split::SplitMethod::EqualParts},
                {QStringLiteral("fixed"), split::SplitMethod::FixedSeconds},
                {QStringLiteral("random"), split::SplitMethod::RandomSeconds},
                {QStringLiteral("chapters"), split::SplitMethod::Chapters},
            };
            if (!methods.contains(*value))
                return usage_error(QCoreApplication::translate("Cli", "未知的分割方式：%1（可用 equal、fixed、random、chapters）").arg(*value));
            o.params.split_method = methods.value(*value);
        } else if (name == QStringLiteral("--mode")) {
            if (*value == QStringLiteral("fast")) {
                o.params.fast_mode_var = 1;
                o.params.precise_mode_var = 0;
            } else if (*value == QStringLiteral("normal")) {
                o.params.fast_mode_var = 0;
                o.params.precise_mode_var = 0;
            } else if (*value == QStringLiteral("precise")) {
                o.params.fast_mode_var = 0;
                o.params.precise_mode_var = 1;
            } else {
                return usage_error(QCoreApplication::translate("Cli", "未知的处理模式：%1（可用 fast、normal、precise）").arg(*value));
            }
        } else if (name == QStringLiteral("--preset")) {
            if (!tools::X264_PRESETS.contains(*value))
                return usage_error(QCoreApplication::translate("Cli", "未知的编码预设：%1（可用 %2）")
                                       .arg(*value, tools::X264_PRESETS.join(QStringLiteral("、"))));
            o.params.encode_preset_var = *value;
        } else if (name == QStringLiteral("--threads")) {
            const std::optional<std::int64_t> n = parse_whole_number(*value);
            if (!n || *n < 1)
                return usage_error(QCoreApplication::translate("Cli", "线程数必须是正整数：%1").arg(*value));
            o.threads = static_cast<int>(std::min<std::int64_t>(*n, cpu_count));
            o.params.thread_var = QString::number(o.threads);
            thread_hint = *n > cpu_count
                ? QCoreApplication::translate("Cli", "[提示] 线程数“%1”超过 CPU 核心数 %2，按 %2 个线程处理").arg(*value).arg(cpu_count)
                : QString();
        } else if (name == QStringLiteral("--files-from")) {
            o.files_from << *value;
        } else if (name == QStringLiteral("--null")) {
            o.null_separated = true;
        } else if (name == QStringLiteral("--shard")) {
            o.shard = parse_shard(*value);
            if (!o.shard)
                return usage_error(QCoreApplication::translate("Cli", "分片“%1”无效：应为 K/N，N 为正整数，K 从 1 到 N").arg(*value));
        } else if (name == QStringLiteral("--lang")) {
            // main() has already put the language in place.
            if (!common::language_from_name(*value))
                return usage_error(QCoreApplication::translate("Cli", "未知的语言：%1（可用 zh、en）").arg(*value));
        } else if (name == QStringLiteral("--recursive")) {
            o.recursive = true;
            o.params.include_subfolders = 1;
        } else if (name == QStringLiteral("--keep-last")) {
            o.params.keep_last = 1;
        } else if (name == QStringLiteral("--no-keep-last")) {
            o.params.keep_last = 0;
        } else if (name == QStringLiteral("--report")) {
            o.params.piece_report_var = 1;
        } else if (name == QStringLiteral("--trim-only")) {
            o.trim_only = true;
        } else if (name == QStringLiteral("--open")) {
            o.params.open_folder_var = 1;
        } else if (name == QStringLiteral("--dry-run")) {
            o.dry_run = true;
        } else if (name == QStringLiteral("--help")) {
            parse.kind = CliParse::Kind::Help;
            return parse;
        } else if (name == QStringLiteral("--version")) {
            parse.kind = CliParse::Kind::Version;
            return parse;
        } else {
            return usage_error(QCoreApplication::translate("Cli", "未知的选项：%1").arg(name));
        }
    }
    if (!thread_hint.isEmpty())
        o.hints << thread_hint;
    if (o.null_separated && o.files_from.isEmpty())
        return usage_error(QCoreApplication::translate("Cli", "--null 只能与 --files-from 一起使用"));
    if (o.paths.isEmpty() && o.files_from.isEmpty())
        return usage_error(QCoreApplication::translate("Cli", "请给出至少一个文件或文件夹"));
    return parse;
}

std::optional<Shard> parse_shard(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]+)/([0-9]+)$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool index_ok = false;
    bool count_ok = false;
    const int index = match.captured(1).toInt(&index_ok);
    const int count = match.captured(2).toInt(&count_ok);
    if (!index_ok || !count_ok || index < 1 || index > count)
        return std::nullopt;
    return Shard{index, count};
}

QStringList shard_of(const QStringList &files, Shard shard)
{
    QStringList share;
    for (qsizetype i = shard.index - 1; i < files.size(); i += shard.count)
        share << files[i];
    return share;
}

QStringList path_list(QByteArray bytes, bool null_separated)
{
    // A list saved by an editor that marks UTF-8.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringList paths;
    for (QByteArray entry : bytes.split(null_separated ? '\0' : '\n')) {
        if (!null_separated && entry.endsWith('\r'))
            entry.chop(1);
        if (!entry.isEmpty())
            paths << QFile::decodeName(entry);
    }
    return paths;
}

std::optional<QStringList> read_path_list(const QString &name, bool null_separated, QString *error)
{
    QFile file;
    const bool opened = name == QStringLiteral("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                    : (file.setFileName(name), file.open(QIODevice::ReadOnly));
    if (!opened) {
        *error = QCoreApplication::translate("Cli", "无法读取文件列表“%1”：%2").arg(name, file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = QCoreApplication::translate("Cli", "无法读取文件列表“%1”：%2").arg(name, file.errorString());
        return std::nullopt;
    }
    return path_list(bytes, null_separated);
}

} // namespace mirdavel::cli
