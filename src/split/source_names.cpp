/*
 * Decides output folders, stems and file names, and reads such names back. A source path is split
 * into base and extension, the base is shortened so that the names built from it fit the system's
 * limit, and stems that would meet in one folder are numbered apart. Builders and readers share
 * the form "<stem>_part<number>", so a change to one side has to be made on the other, or pieces
 * on disk are no longer recognised as their stem's.
 */
#include "split/source_names.h"

#include "common/error.h"
#include "outputs/temporary_outputs.h"
#include "platform/name_limits.h"
#include "platform/paths.h"
#include "split/name_pattern.h"
#include "split/split_plan.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace mirdavel::split {

SourceName source_name(const QString &path)
{
    SourceName name;
    // Backslashes become slashes only on Windows; elsewhere they are ordinary characters of a name
    // and stay.
    const QString normal = QDir::fromNativeSeparators(path);
    name.file_name = normal.mid(normal.lastIndexOf(QLatin1Char('/')) + 1);
    qsizetype lead = 0;
    while (lead < name.file_name.size() && name.file_name.at(lead) == QLatin1Char('.'))
        ++lead;
    const qsizetype dot = name.file_name.lastIndexOf(QLatin1Char('.'));
    // Leading dots start no extension: ".hidden" is all base, while "..a.MP3" gives "..a" and
    // "mp3". A name without a dot has -1 here and is all base too.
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

namespace {

// The builders and piece_extension spell this text out themselves, so it has to change there as
// well.
const QString PART = QStringLiteral("_part");

// The number of a piece never has more digits than the last one a plan may
// have ("100000").
qsizetype most_number_digits()
{
    return QString::number(PlanLimits{}.max_pieces).size();
}

// The names of a stem without it, at their longest (see stem_room).
qsizetype names_overhead(const QString &extension, OsKind os)
{
    // At least 4 is counted for the extension, since an output may be mp4 or m4a where the
    // source's own is shorter, such as "ts".
    const qsizetype extension_length = std::max<qsizetype>(4, platform::name_length(extension, os));
    return outputs::temporary_name_overhead() + PART.size() + most_number_digits() + 1 + extension_length
        + QStringLiteral(".csv").size();
}

} // namespace

qsizetype stem_room(const QString &extension, OsKind os)
{
    return platform::NAME_LIMIT - names_overhead(extension, os);
}

QString fitted_stem(const QString &base, const QString &extension, OsKind os)
{
    return platform::shortened_to(base, stem_room(extension, os), os);
}

QString own_stem(const QString &source_path, OsKind os)
{
    const SourceName name = source_name(source_path);
    return fitted_stem(name.base, name.extension, os);
}

bool is_shortened_stem(const QString &base, const QString &stem)
{
    // A twin's number does not count as shortening: "Talk (2)" still starts with "Talk", while a
    // stem cut from a longer base no longer starts with that base.
    return !stem.startsWith(base);
}

qsizetype title_room(const QString &out_dir, const QString &stem, const QString &extension,
                     std::int64_t pieces, bool fast, OsKind os)
{
    // Fast mode numbers with at least five digits; precise mode writes
    // "mp4" or "m4a" whatever the source's extension.
    const qsizetype digits = std::max<qsizetype>(fast ? 5 : 1, QString::number(pieces).size());
    const qsizetype extension_length = std::max<qsizetype>(3, platform::name_length(extension, os));
    // The two ones are the space before the title and the dot. A 20-character ASCII stem with 12
    // pieces in fast mode and "mp3" takes 20 + 5 + 5 + 1 + 1 + 3 = 35 beyond the temporary
    // overhead.
    const qsizetype name_without_title = outputs::temporary_name_overhead() + platform::name_length(stem, os)
        + PART.size() + digits + 1 + 1 + extension_length;
    const qsizetype in_name = platform::NAME_LIMIT - name_without_title;
    const qsizetype in_path =
        platform::path_limit(os) - platform::name_length(out_dir, os) - 1 - name_without_title;
    // The tighter of the two limits counts. When the name is too long even without a title, the
    // room is 0 and not negative.
    return std::max<qsizetype>(0, std::min(in_name, in_path));
}

void check_path_room(const QString &out_dir, const QString &stem, const QString &extension, OsKind os)
{
    // The folder counts here, which fitted_stem leaves out: a stem within the name limit can still
    // make a path too long, and that throws instead of shortening further. A path exactly at the
    // limit passes.
    const qsizetype longest =
        platform::name_length(out_dir, os) + 1 + platform::name_length(stem, os) + names_overhead(extension, os);
    if (longest > platform::path_limit(os)) {
        throw Error(QCoreApplication::translate("Split", "输出路径过长：“%1”中的输出文件路径将超过系统的路径长度上限（%2），本文件未处理")
                        .arg(out_dir)
                        .arg(platform::path_limit(os)));
    }
}

QString shortened_names_line(const QString &source, const QString &stem)
{
    return QCoreApplication::translate("Split", "[提示] %1 的名称或章节标题过长，输出文件名已截短以符合系统的文件名长度上限（名称“%2”）")
        .arg(source, stem);
}

std::vector<StemChoice> distinct_stems(const QStringList &sources, const QStringList &folders,
                                       OsKind os, bool names_hold_stem)
{
    // Windows and macOS file systems ignore letter case, so "Talk" and
    // "talk" collide there.
    const bool fold_case = os != OsKind::Other;
    // What the names of `stem`, of the source whose own stem is `own`, hold.
    const auto key = [fold_case, names_hold_stem](const QString &folder, const QString &stem, const QString &own) {
        // The null character cannot occur in a path, so it keeps folder and name from running
        // together. Where names leave out the stem, only the twin mark is compared, and sources
        // with different stems in one folder can then collide as well.
        const QString text = folder + QChar(0) + (names_hold_stem ? stem : twin_mark_of(stem, own));
        return fold_case ? text.toCaseFolded() : text;
    };

    // Two long names may share the beginning that their stems keep.
    QSet<QString> bases;
    // Own stems are gathered before any number is given, since a later source may own the numbered
    // name. With "Talk.mp3", "Talk.wav" and "Talk (2).mp3" in one folder, the second becomes "Talk
    // (3)" and the third keeps its name.
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString own = own_stem(sources[i], os);
        bases.insert(key(folders.value(i), own, own));
    }

    std::vector<StemChoice> choices;
    QSet<QString> used;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        // An index past the end of `folders` gives an empty folder, so sources without an entry
        // are compared as if they shared one.
        const QString folder = folders.value(i);
        const SourceName name = source_name(sources[i]);
        const QString own = fitted_stem(name.base, name.extension, os);
        StemChoice choice{own, false};
        if (used.contains(key(folder, own, own))) {
            // Skip numbers that another source's own base name already holds.
            for (int n = 2;; ++n) {
                const QString candidate = numbered_stem(name.base, name.extension, n, os);
                const QString candidate_key = key(folder, candidate, own);
                if (!used.contains(candidate_key) && !bases.contains(candidate_key)) {
                    choice = {candidate, true};
                    break;
                }
            }
        }
        // Numbered stems are recorded too, so a third twin moves on to the next number.
        used.insert(key(folder, choice.stem, own));
        choices.push_back(choice);
    }
    return choices;
}

QString numbered_stem(const QString &base, const QString &extension, int n, OsKind os)
{
    const QString number = QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    // Only the base is shortened, so the number that tells twins apart survives whole. With room
    // for 10 characters, " (2)" takes 4 and the base keeps at most 6.
    return platform::shortened_to(base, stem_room(extension, os) - platform::name_length(number, os), os)
        + number;
}

QString renamed_twin_line(const QString &source, const QString &stem)
{
    return QCoreApplication::translate("Split", "[提示] %1 与前面的文件同名且输出到同一文件夹，其输出改用名称“%2”")
        .arg(source, stem);
}

QString marked_twin_line(const QString &source, const QString &mark)
{
    // The mark starts with a space that belongs in the file name but not inside the quotes of this
    // line.
    return QCoreApplication::translate("Split", "[提示] %1 与前面的文件输出到同一文件夹，名称模板又不含 {stem}，其片段名称末尾加上“%2”")
        .arg(source, mark.trimmed());
}

QString escape_pattern_text(const QString &text)
{
    QString escaped = text;
    // A lone percent sign would be read as the start of a number field in the pattern, so "100%"
    // goes in as "100%%".
    return escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

QString piece_name(const QString &stem, std::int64_t index, const QString &extension)
{
    return stem + QStringLiteral("_part") + QString::number(index) + QLatin1Char('.') + extension;
}

QString segment_pattern_name(const QString &stem, const QString &extension)
{
    // The pattern's own field stays unescaped. It pads to at least five digits: piece 3 becomes
    // "_part00003", and piece 100000 simply takes six.
    return escape_pattern_text(stem) + QStringLiteral("_part%05d.") + escape_pattern_text(extension);
}

QString titled_piece_name(const QString &numbered_name, const QString &title)
{
    if (title.isEmpty())
        return numbered_name;
    // The title goes before the last dot, the place where piece_extension looks for it:
    // "Talk_part3.mp3" with "Intro" becomes "Talk_part3 Intro.mp3".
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
    // For the stem "a", the file "a_part1 b_part1.mp3" seems to have the title "b_part1", but it
    // is a piece of the stem "a_part1 b". "_part" needs a digit after it, so a chapter called
    // "my_part" is still a title.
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
    // isDigit also accepts digits of other scripts, while the numbers written here are ASCII; the
    // second test keeps to those.
    while (i < file_name.size() && file_name.at(i).isDigit() && file_name.at(i).unicode() < 128)
        ++i;
    if (i == digits || i >= file_name.size())
        return std::nullopt;
    // Without a title, what follows the first dot is returned whole, so "Talk_part3.tar.gz" gives
    // "tar.gz". is_piece_name_of refuses such a dotted extension, and is_output_name_of accepts
    // it.
    if (file_name.at(i) == QLatin1Char('.'))
        return file_name.mid(i + 1);
    if (file_name.at(i) != QLatin1Char(' '))
        return std::nullopt;
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    // Covers a name without a dot (-1) and one with nothing between the space and the last dot,
    // which has no title.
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
        // Letters of any script and dots pass, so "tar.gz" is accepted, while "mp3~" and "mp3 (1)"
        // are not.
        if (!c.isLetterOrNumber() && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

} // namespace

bool is_piece_name_of(const QString &stem, const QString &file_name, const QStringList &extensions)
{
    const std::optional<QString> extension = piece_extension(stem, file_name);
    // The match is case-sensitive: "MP3" does not pass for a listed "mp3".
    return extension && !extension->contains(QLatin1Char('.')) && extensions.contains(*extension);
}

bool is_output_name_of(const QString &stem, const QString &file_name)
{
    // Wider than is_piece_name_of: the extension only has to look like one, not be on a list, and
    // the trimmed file counts too.
    if (const std::optional<QString> extension = piece_extension(stem, file_name))
        return is_extension_text(*extension);
    const QString trimmed = stem + QStringLiteral("_trim.");
    return file_name.startsWith(trimmed) && is_extension_text(QStringView(file_name).mid(trimmed.size()));
}

QStringList stems_named_in(const QString &name)
{
    QStringList stems;
    const auto add_stems_of = [&stems](const QString &text) {
        // A stem may itself hold "_part" and a digit, so the search goes on after each hit and
        // gives every candidate: "a_part1 b_part2.mp3" names both "a" and "a_part1 b".
        for (qsizetype at = text.indexOf(PART); at >= 0; at = text.indexOf(PART, at + 1)) {
            const qsizetype digit = at + PART.size();
            if (digit < text.size() && text.at(digit).isDigit() && text.at(digit).unicode() < 128)
                stems << text.left(at);
        }
        const QString trim = QStringLiteral("_trim.");
        for (qsizetype at = text.indexOf(trim); at >= 0; at = text.indexOf(trim, at + 1))
            stems << text.left(at);
    };
    add_stems_of(name);
    // Where a final name can be read from this one, its stems are added as well; the two readings
    // may give the same stem, hence the removal of duplicates below.
    if (const std::optional<QString> final_name = outputs::final_name_of(name))
        add_stems_of(*final_name);
    stems.removeDuplicates();
    return stems;
}

} // namespace mirdavel::split
