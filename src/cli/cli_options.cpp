/*
 * Turns the argument list into a CliParse, and builds the usage text from the same parameter table
 * that the parser searches. Each option is looked up in that table first and then among the names
 * handled here, and its value lands as text in the parameter snapshot or in a field of CliOptions.
 * Thread bounds and forbidden combinations are settled after the loop, when the order of the
 * arguments no longer matters. List files are only recorded while parsing; read_path_list opens
 * them later, and shard_of then picks one share of the expanded files.
 */
#include "cli/cli_options.h"

#include "common/language.h"
#include "common/number_text.h"
#include "jobs/param_table.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace mirdavel::cli {

namespace {

// Builds a fresh result, so options read before the mistake are dropped and the caller gets
// defaults beside the message.
CliParse usage_error(const QString &message)
{
    CliParse parse;
    parse.kind = CliParse::Kind::UsageError;
    parse.error = message;
    return parse;
}

} // namespace

namespace {

// The column where the help texts begin.
constexpr qsizetype HELP_COLUMN = 26;

QString help_line(const QString &left, const QString &help)
{
    // Strictly less, so at least one blank separates the columns: 25 characters get one blank,
    // while 26 would touch the help text and move it to its own line.
    if (left.size() < HELP_COLUMN)
        return left.leftJustified(HELP_COLUMN) + help + QLatin1Char('\n');
    return left + QLatin1Char('\n') + QString(HELP_COLUMN, QLatin1Char(' ')) + help + QLatin1Char('\n');
}

// The rows of the parameter table that the command line sets.
QString parameter_help()
{
    QString text;
    for (const jobs::ParamRow &row : jobs::param_table()) {
        if (row.option == jobs::Option::None)
            continue;
        QString left = QStringLiteral("  ") + QString::fromUtf8(row.option_name);
        if (row.value_name)
            left += QLatin1Char(' ') + QString::fromUtf8(row.value_name);
        if (row.negated_option)
            left += QStringLiteral(" | ") + QString::fromUtf8(row.negated_option);
        QString help = QCoreApplication::translate("Params", row.help);
        // The default is dereferenced only for text options and preset combos, so such rows need a
        // non-null default_value; an empty one adds nothing.
        if ((row.option == jobs::Option::Text || row.control == jobs::Control::PresetCombo) && *row.default_value)
            help += QCoreApplication::translate("Cli", "（默认 %1）").arg(QString::fromUtf8(row.default_value));
        text += help_line(left, help);
    }
    return text;
}

const jobs::ParamRow *row_of_option(const QString &name, bool *negated)
{
    for (const jobs::ParamRow &row : jobs::param_table()) {
        if (row.option == jobs::Option::None)
            continue;
        if (name == QLatin1StringView(row.option_name)) {
            *negated = false;
            return &row;
        }
        // The negated spelling is optional, so it is tested for null before the comparison.
        if (row.negated_option && name == QLatin1StringView(row.negated_option)) {
            *negated = true;
            return &row;
        }
    }
    return nullptr;
}

QString exit_status_help()
{
    return QCoreApplication::translate("Cli", "退出码:\n"
                                              "  0    全部成功\n"
                                              "  1    有文件失败，有给出的路径无法使用，或旧片段无法移到回收站而保留\n"
                                              "  2    用法错误、参数错误或缺少 ffmpeg\n"
                                              "  129  终端已断开（SIGHUP）\n"
                                              "  130  被 Ctrl-C 中断\n"
                                              "  141  标准输出已关闭（例如接在 | head 之后）\n"
                                              "  143  被终止（SIGTERM）\n"
                                              "  129、141、143 时正在运行的 ffmpeg 立即结束，其未完成的文件被删除\n");
}

} // namespace

QString cli_usage()
{
    // Table options appear through parameter_help() by themselves, but an option that parse_cli()
    // matches by name must be added to this text by hand.
    return QCoreApplication::translate("Cli", "用法: mirdavel-cli [选项] 路径...\n"
                                              "  路径...                  文件与文件夹，按“添加文件…”/拖入的规则展开并筛选媒体文件\n")
        + parameter_help()
        + QCoreApplication::translate("Cli",
            "  --trim-only             仅裁剪头尾（不分割）\n"
            "  --dry-run               只打印将要执行的 ffmpeg 命令，不写任何文件\n"
            "  --plan-json             每个文件输出一行 JSON：时长、切点、对齐静音的移动、片段名等，不切割、不写任何文件\n"
            "  --files-from FILE       从文件读取路径，每行一个（- 为标准输入），接在参数中的路径之后\n"
            "  --null                  --files-from 的路径以 NUL 字符分隔（配合 find -print0）\n"
            "  --shard K/N             只处理展开后文件列表的第 K 份（共 N 份，K 从 1 开始）：\n"
            "                          第 K、K+N、K+2N… 个文件；各份互不重叠，合起来即整个列表\n"
            "  --lang zh|en            界面与日志的语言（默认随系统区域设置，或 MIRDAVEL_LANG）\n"
            "  --help  --version\n")
        + exit_status_help();
}

CliParse parse_cli(const QStringList &args, int cpu_count)
{
    // Keeps the upper bound for threads at one or more, even if the processor count is reported as
    // 0.
    cpu_count = std::max(1, cpu_count);
    CliParse parse;
    CliOptions &o = parse.options;
    // The window's defaults, but for opening the folder, which a script
    // asks for, and the thread count, which the processors bound.
    o.params.open_folder_var = 0;
    o.params.thread_var = QString::number(
        std::min<std::int64_t>(parse_whole_number(o.params.thread_var).value_or(1), cpu_count));
    // Options outside the table that need a value. Their branches below read *value untested,
    // which holds only because being listed here guarantees one.
    const QStringList valued = {QStringLiteral("--files-from"), QStringLiteral("--shard"), QStringLiteral("--lang")};

    bool threads_given = false;
    bool only_paths = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // A lone "-" or a single-dash word such as "-x" counts as a path. The first "--" is
        // swallowed and makes everything after it a path, a second "--" included.
        if (only_paths || !arg.startsWith(QStringLiteral("--")) || arg.size() == 2) {
            if (arg == QStringLiteral("--") && !only_paths)
                only_paths = true;
            else
                o.paths << arg;
            continue;
        }
        QString name = arg;
        std::optional<QString> value;
        // Splits at the first "=" only: "--files-from=a=b" gives the value "a=b", and
        // "--files-from=" gives an empty value that still counts as given.
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
        }
        bool negated = false;
        const jobs::ParamRow *row = row_of_option(name, &negated);
        const bool takes_value = row ? row->option == jobs::Option::Text || row->option == jobs::Option::Custom
                                     : valued.contains(name);
        if (takes_value) {
            if (!value) {
                if (i + 1 >= args.size())
                    return usage_error(QCoreApplication::translate("Cli", "选项 %1 需要一个值").arg(name));
                // The next argument is taken whatever it looks like, even with leading dashes, and
                // the index moves past it so it is not read again as a path or option.
                value = args[++i];
            }
        } else if (value) {
            return usage_error(QCoreApplication::translate("Cli", "选项 %1 不接受值").arg(name));
        }

        if (row) {
            switch (row->option) {
            case jobs::Option::Text:
                jobs::set_param_text(o.params, *row, *value);
                break;
            case jobs::Option::Switch:
                jobs::set_param_text(o.params, *row, negated ? QStringLiteral("0") : QStringLiteral("1"));
                break;
            case jobs::Option::Custom:
                // An empty string from the setter means success; other text becomes the usage
                // error.
                if (const QString error = row->set_option(o.params, *value); !error.isEmpty())
                    return usage_error(error);
                break;
            case jobs::Option::None:
                break;
            }
            // Stays true once set. Only a count the user asked for earns the hint below; the
            // default was already capped silently above.
            threads_given = threads_given || QLatin1StringView(row->name) == QLatin1StringView("thread_var");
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
        } else if (name == QStringLiteral("--trim-only")) {
            o.trim_only = true;
        } else if (name == QStringLiteral("--dry-run")) {
            o.dry_run = true;
        } else if (name == QStringLiteral("--plan-json")) {
            o.plan_json = true;
        } else if (name == QStringLiteral("--help")) {
            // Returns at once: later arguments are not examined and the checks after the loop are
            // skipped, so no path is needed. A mistake before this option is still reported.
            parse.kind = CliParse::Kind::Help;
            return parse;
        } else if (name == QStringLiteral("--version")) {
            parse.kind = CliParse::Kind::Version;
            return parse;
        } else {
            return usage_error(QCoreApplication::translate("Cli", "未知的选项：%1").arg(name));
        }
    }
    o.recursive = o.params.include_subfolders != 0;
    // The last --threads counts, and so does its hint.
    const std::int64_t threads = parse_whole_number(o.params.thread_var).value_or(1);
    // The minimum is taken in 64 bits before narrowing, so a huge count cannot overflow the int.
    // With "64" on 8 processors, threads is 64, o.threads becomes 8 and the hint names both.
    o.threads = static_cast<int>(std::min<std::int64_t>(threads, cpu_count));
    if (threads_given && threads > cpu_count) {
        o.hints << QCoreApplication::translate("Cli", "[提示] 线程数“%1”超过 CPU 核心数 %2，按 %2 个线程处理")
                       .arg(o.params.thread_var)
                       .arg(cpu_count);
    }
    // Must follow the hint, which quotes the count as typed. Afterwards the text and o.threads
    // agree.
    o.params.thread_var = QString::number(o.threads);
    if (o.null_separated && o.files_from.isEmpty())
        return usage_error(QCoreApplication::translate("Cli", "--null 只能与 --files-from 一起使用"));
    if (o.plan_json && o.trim_only)
        return usage_error(QCoreApplication::translate("Cli", "--plan-json 不能与 --trim-only 一起使用"));
    // A list file is enough here; whether it holds any path is known only once it is read.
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
    // Digits too large for an int pass the pattern but fail here. Since 1 <= index <= count, count
    // is at least 1, which shard_of() needs as its step.
    if (!index_ok || !count_ok || index < 1 || index > count)
        return std::nullopt;
    return Shard{index, count};
}

QStringList shard_of(const QStringList &files, Shard shard)
{
    QStringList share;
    // Share 2/3 of seven files takes indexes 1 and 4, the second and fifth file. An index past the
    // end gives an empty share.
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
        // Only for line lists: in a NUL-separated list a trailing carriage return belongs to the
        // name.
        if (!null_separated && entry.endsWith('\r'))
            entry.chop(1);
        // Tested after the chop, so a blank CRLF line is dropped too, as is the empty entry after
        // the final separator: "a\r\n\r\nb\n" gives a and b.
        if (!entry.isEmpty())
            paths << QFile::decodeName(entry);
    }
    return paths;
}

// Writes *error only on failure, so it must not be null. An empty list is a success and gives an
// empty QStringList, not nullopt.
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
    // readAll() returns whatever it got, without signalling failure; without this check a list cut
    // short by a read error would pass as complete.
    if (file.error() != QFileDevice::NoError) {
        *error = QCoreApplication::translate("Cli", "无法读取文件列表“%1”：%2").arg(name, file.errorString());
        return std::nullopt;
    }
    return path_list(bytes, null_separated);
}

} // namespace mirdavel::cli
