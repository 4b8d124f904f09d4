#include "split/source_names.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace mirdavel::split {

SourceName source_name(const QString &path)
{
    SourceName name;
    const QString normal = QDir::fromNativeSeparators(path);
    name.file_name = normal.mid(normal.lastIndexOf(QLatin1Char('/')) + 1);
    qsizetype lead = 0;
    while (lead < name.file_name.size() && name.file_name.at(lead) == QLatin1Char('.'))
        ++lead;
    const qsizetype dot = name.file_name.lastIndexOf(QLatin1Char('.'));
    if (dot < lead) {
        name.base = name.file_name;
    } else {
        name.base = name.file_name.left(dot);
        name.extension = name.file_name.mid(dot + 1).toLower();
    }
    return name;
}

QString output_base_folder(const QString &out_folder, const QString &source)
{
    return out_folder.isEmpty() ? platform::parent_folder(source) : out_folder;
}

QString split_output_folder(const QString &out_folder, const QString &source)
{
    return platform::native_join(output_base_folder(out_folder, source), QStringLiteral("split_output"));
}

std::vector<StemChoice> distinct_stems(const QStringList &sources, const QStringList &folders,
                                       OsKind os)
{
    // Windows and macOS file systems ignore letter case, so "Talk" and
    // "talk" collide there.
    const bool fold_case = os != OsKind::Other;
    const auto key = [fold_case](const QString &folder, const QString &stem) {
        const QString text = folder + QChar(0) + stem;
        return fold_case ? text.toCaseFolded() : text;
    };

    QSet<QString> bases;
    for (qsizetype i = 0; i < sources.size(); ++i)
        bases.insert(key(folders.value(i), source_name(sources[i]).base));

    std::vector<StemChoice> choices;
    QSet<QString> used;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString folder = folders.value(i);
        const QString base = source_name(sources[i]).base;
        StemChoice choice{base, false};
        if (used.contains(key(folder, base))) {
            // Skip numbers that another source's own base name already holds.
            for (int n = 2;; ++n) {
                const QString candidate =
                    base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
                const QString candidate_key = key(folder, candidate);
                if (!used.contains(candidate_key) && !bases.contains(candidate_key)) {
                    choice = {candidate, true};
                    break;
                }
            }
        }
        used.insert(key(folder, choice.stem));
        choices.push_back(choice);
    }
    return choices;
}

QString renamed_twin_line(const QString &source, const QString &stem)
{
    return QCoreApplication::translate("Split", "[提示] %1 与前面的文件同名且输出到同一文件夹，其输出改用名称“%2”")
        .arg(source, stem);
}

QString escape_pattern_text(const QString &text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

QString piece_name(const QString &stem, std::int64_t index, const QString &extension)
{
    return stem + QStringLiteral("_part") + QString::number(index) + QLatin1Char('.') + extension;
}

QString segment_pattern_name(const QString &stem, const QString &extension)
{
    return escape_pattern_text(stem) + QStringLiteral("_part%05d.") + escape_pattern_text(extension);
}

QString titled_piece_name(const QString &numbered_name, const QString &title)
{
    const qsizetype dot = numbered_name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return numbered_name + QLatin1Char(' ') + title;
    return numbered_name.left(dot) + QLatin1Char(' ') + title + numbered_name.mid(dot);
}

QString report_name(const QString &stem)
{
    return stem + QStringLiteral("_pieces.csv");
}

QString trim_name(const QString &stem, const QString &extension)
{
    return stem + QStringLiteral("_trim.") + extension;
}

namespace {

// A title that names another source's output rather than a chapter: the
// title then holds the rest of that source's stem ("b_part1", "b_trim",
// "b_pieces").
bool names_other_output(QStringView title)
{
    static const QRegularExpression other(QStringLiteral("_part[0-9]|_trim$|_pieces$"));
    return other.match(title).hasMatch();
}

// "<number>.<extension>" or "<number> <title>.<extension>" after
// "<stem>_part": the extension (after the last dot).
std::optional<QString> piece_extension(const QString &stem, const QString &file_name)
{
    const QString head = stem + QStringLiteral("_part");
    if (!file_name.startsWith(head))
        return std::nullopt;
    qsizetype i = head.size();
    const qsizetype digits = i;
    while (i < file_name.size() && file_name.at(i).isDigit() && file_name.at(i).unicode() < 128)
        ++i;
    if (i == digits || i >= file_name.size())
        return std::nullopt;
    if (file_name.at(i) == QLatin1Char('.'))
        return file_name.mid(i + 1);
    if (file_name.at(i) != QLatin1Char(' '))
        return std::nullopt;
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    if (dot <= i + 1)
        return std::nullopt;
    if (names_other_output(QStringView(file_name).mid(i + 1, dot - i - 1)))
        return std::nullopt;
    return file_name.mid(dot + 1);
}

bool is_extension_text(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

} // namespace

bool is_piece_name_of(const QString &stem, const QString &file_name, const QStringList &extensions)
{
    const std::optional<QString> extension = piece_extension(stem, file_name);
    return extension && !extension->contains(QLatin1Char('.')) && extensions.contains(*extension);
}

bool is_output_name_of(const QString &stem, const QString &file_name)
{
    if (const std::optional<QString> extension = piece_extension(stem, file_name))
        return is_extension_text(*extension);
    const QString trimmed = stem + QStringLiteral("_trim.");
    return file_name.startsWith(trimmed) && is_extension_text(QStringView(file_name).mid(trimmed.size()));
}

} // namespace mirdavel::split
