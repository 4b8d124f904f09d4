#include "sources/source_files.h"

#include "common/printable.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace mirdavel::sources {

namespace {

const QStringList MEDIA_EXTS = {
    QStringLiteral(".mp3"),  QStringLiteral(".wav"),  QStringLiteral(".ogg"),
    QStringLiteral(".flac"), QStringLiteral(".m4a"),  QStringLiteral(".aac"),
    QStringLiteral(".wma"),  QStringLiteral(".aiff"), QStringLiteral(".aif"),
    QStringLiteral(".ac3"),  QStringLiteral(".opus"), QStringLiteral(".mka"),
    QStringLiteral(".amr"),  QStringLiteral(".caf"),  QStringLiteral(".mp4"),
    QStringLiteral(".mkv"),  QStringLiteral(".mov"),  QStringLiteral(".avi"),
    QStringLiteral(".wmv"),  QStringLiteral(".m4v"),  QStringLiteral(".ts"),
    QStringLiteral(".webm"), QStringLiteral(".mpg"),  QStringLiteral(".mpeg"),
    QStringLiteral(".m2ts"), QStringLiteral(".mts"),  QStringLiteral(".3gp"),
    QStringLiteral(".3g2"),  QStringLiteral(".vob"),  QStringLiteral(".m4b"),
    QStringLiteral(".oga"),  QStringLiteral(".flv"),
};

const QStringList OUTPUT_FOLDERS = {QStringLiteral("split_output"), QStringLiteral("trim_output")};

QStringList without_repeats(const QStringList &paths)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &path : paths) {
        if (!seen.contains(path)) {
            seen.insert(path);
            out.append(path);
        }
    }
    return out;
}

QString joined(const QString &dir, const QString &name)
{
    return dir.endsWith(QLatin1Char('/')) || dir.endsWith(QDir::separator()) ? dir + name
                                                                              : dir + QLatin1Char('/') + name;
}

constexpr QDir::Filters ALL_ENTRIES = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// A run of decimal digits starting at `pos`, any script's digits: its end,
// and its value's digits without leading zeros.
struct DigitRun {
    qsizetype end;
    QString significant;
};

DigitRun digit_run(const QString &text, qsizetype pos)
{
    DigitRun run{pos, {}};
    while (run.end < text.size() && text.at(run.end).isDigit()) {
        const int value = text.at(run.end).digitValue();
        if (value != 0 || !run.significant.isEmpty())
            run.significant += QChar(u'0' + value);
        ++run.end;
    }
    return run;
}

// Compares runs of digits by value and other characters without regard to
// case; the first difference in leading zeros goes to `zeros_tie`.
int compare_runs(const QString &a, const QString &b, int &zeros_tie)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            const DigitRun x = digit_run(a, i);
            const DigitRun y = digit_run(b, j);
            if (x.significant.size() != y.significant.size())
                return x.significant.size() < y.significant.size() ? -1 : 1;
            if (const int c = x.significant.compare(y.significant); c != 0)
                return c < 0 ? -1 : 1;
            if (zeros_tie == 0 && x.end - i != y.end - j)
                zeros_tie = x.end - i < y.end - j ? -1 : 1;
            i = x.end;
            j = y.end;
            continue;
        }
        const char16_t x = a.at(i).toCaseFolded().unicode();
        const char16_t y = b.at(j).toCaseFolded().unicode();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return 0;
}

QString unrepresentable_line(const QString &path)
{
    return QCoreApplication::translate("Sources", "[跳过] %1: 名称含有本系统编码无法表示的字符").arg(printable(path));
}

QString missing_line(const QString &path)
{
    return QCoreApplication::translate("Sources", "[跳过] %1: 文件或文件夹不存在").arg(printable(path));
}

QString not_regular_line(const QString &path)
{
    return QCoreApplication::translate("Sources", "[跳过] %1: 不是普通文件").arg(printable(path));
}

// Bytes that are not valid in the system's encoding come through as
// replacement characters, and the name made of them names nothing.
bool unrepresentable(const QString &path)
{
    return path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path);
}

// Why a walk does not take an entry named as media.
QString walk_skip_line(const QFileInfo &info, const QString &path)
{
    return info.exists() ? not_regular_line(path) : missing_line(path);
}

struct Walk {
    bool recursive = false;
    QStringList *files = nullptr;
    QStringList *skip_lines = nullptr;

    void skip(const QString &line) const
    {
        if (skip_lines && !line.isEmpty() && !skip_lines->contains(line))
            skip_lines->append(line);
    }
};

struct Entry {
    QString name;
    QFileInfo info;
    // A name whose bytes are no text: only its kind is known.
    bool untranslatable = false;
    bool untranslatable_dir = false;
};

// The names in `dir` whose bytes do not come back from text unchanged. Qt's
// listing leaves them out without a word, so they are read from the system
// itself. Windows names are UTF-16 and always text.
void add_untranslatable_entries(const QString &dir, QList<Entry> &entries)
{
#ifndef Q_OS_WIN
    const QByteArray raw_dir = QFile::encodeName(dir);
    DIR *listing = ::opendir(raw_dir.constData());
    if (!listing)
        return;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (QFile::encodeName(QFile::decodeName(name)) == name)
            continue;
        struct stat status = {};
        const bool is_dir = ::lstat((raw_dir + '/' + name).constData(), &status) == 0 && S_ISDIR(status.st_mode);
        entries.append({QFile::decodeName(name), {}, true, is_dir});
    }
    ::closedir(listing);
#else
    Q_UNUSED(dir);
    Q_UNUSED(entries);
#endif
}

// One folder's entries in natural name order.
void list_folder(const QString &dir, const Walk &walk, QStringList *subdirs)
{
    QList<Entry> entries;
    QDirIterator it(dir, ALL_ENTRIES);
    while (it.hasNext()) {
        it.next();
        entries.append({it.fileName(), it.fileInfo()});
    }
    if (walk.skip_lines)
        add_untranslatable_entries(dir, entries);
    // File systems list in an order of their own (on Linux, by hash): a
    // series would be cut and logged out of order.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return natural_compare(a.name, b.name) < 0;
    });
    for (const Entry &entry : entries) {
        const QFileInfo &info = entry.info;
        const QString path = joined(dir, entry.name);
        const bool media = _is_media(path);
        if (entry.untranslatable) {
            if (media || (subdirs && entry.untranslatable_dir))
                walk.skip(unrepresentable_line(path));
            continue;
        }
        if (info.isDir()) {
            // The program's own output folders hold pieces, not sources: a
            // walk that took them would cut earlier pieces again. A trash
            // folder holds pieces a rerun replaced.
            if (subdirs && !info.isSymLink() && !OUTPUT_FOLDERS.contains(info.fileName())
                && !is_trash_folder(info.fileName()))
                subdirs->append(path);
            else if (media)
                walk.skip(walk_skip_line(info, path));
            continue;
        }
        if (info.isFile() && media)
            walk.files->append(normalized_path(path));
        else if (media)
            walk.skip(walk_skip_line(info, path));
    }
}

void walk_folder(const QString &dir, const Walk &walk)
{
    QStringList subdirs;
    list_folder(dir, walk, walk.recursive ? &subdirs : nullptr);
    for (const QString &sub : subdirs)
        walk_folder(sub, walk);
}

} // namespace

int natural_compare(const QString &a, const QString &b)
{
    // Base names first, so "ep1.mp3" comes before "ep1 extra.mp3" as it
    // does in file managers. Ties that the natural reading leaves (leading
    // zeros, letter case) are broken last, so the order is total and the
    // same everywhere.
    const auto split_name = [](const QString &name) {
        qsizetype lead = 0;
        while (lead < name.size() && name.at(lead) == QLatin1Char('.'))
            ++lead;
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        return dot > lead ? std::pair{name.left(dot), name.mid(dot)} : std::pair{name, QString()};
    };
    const auto [base_a, ext_a] = split_name(a);
    const auto [base_b, ext_b] = split_name(b);
    int zeros_tie = 0;
    if (const int c = compare_runs(base_a, base_b, zeros_tie); c != 0)
        return c;
    if (const int c = compare_runs(ext_a, ext_b, zeros_tie); c != 0)
        return c;
    if (zeros_tie != 0)
        return zeros_tie;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

const QStringList &_media_exts()
{
    return MEDIA_EXTS;
}

bool _is_media(const QString &path)
{
    QString name = path;
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')),
                                     name.lastIndexOf(QDir::separator()));
    name = name.mid(slash + 1);
    qsizetype lead = 0;
    while (lead < name.size() && name.at(lead) == QLatin1Char('.'))
        ++lead;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < lead)
        return false;
    return MEDIA_EXTS.contains(name.mid(dot).toLower());
}

bool is_cue_sheet_path(const QString &path)
{
    return path.endsWith(QStringLiteral(".cue"), Qt::CaseInsensitive);
}

QString normalized_path(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

bool is_trash_folder(const QString &name, OsKind os)
{
    if (name.compare(QStringLiteral("$RECYCLE.BIN"), os == OsKind::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
        return true;
    if (name == QStringLiteral(".Trash") || name == QStringLiteral(".Trashes"))
        return true;
    const QString prefix = QStringLiteral(".Trash-");
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return false;
    return std::all_of(name.begin() + prefix.size(), name.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QStringList _expand_dirs(const QStringList &dirs, bool recursive, QStringList *skip_lines)
{
    QStringList files;
    const Walk walk{recursive, &files, skip_lines};
    for (const QString &dir : dirs) {
        if (!QFileInfo(dir).isDir())
            continue;
        walk_folder(dir, walk);
    }
    return without_repeats(files);
}

QStringList _expand_to_files(const QStringList &paths, bool recursive, QStringList *skip_lines)
{
    QStringList files;
    const auto skip = [skip_lines](const QString &line) {
        if (skip_lines && !skip_lines->contains(line))
            skip_lines->append(line);
    };
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isFile()) {
            if (_is_media(path) || is_cue_sheet_path(path))
                files.append(normalized_path(path));
        } else if (info.isDir()) {
            const QStringList found = _expand_dirs({path}, recursive, skip_lines);
            if (found.isEmpty())
                skip(QCoreApplication::translate("Sources", "[跳过] %1: 文件夹中没有媒体文件").arg(printable(path)));
            files.append(found);
        } else if (info.exists()) {
            // A FIFO would block the probe, a device would be read for ever.
            skip(not_regular_line(path));
        }
    }
    return without_repeats(files);
}

QStringList missing_paths_lines(const QStringList &paths)
{
    QStringList lines;
    for (const QString &path : paths) {
        if (QFileInfo::exists(path))
            continue;
        lines << (unrepresentable(path) ? unrepresentable_line(path) : missing_line(path));
    }
    return lines;
}

std::optional<QStringList> split_list_form(const QString &text)
{
    // Items are separated by white space; braces or double quotes group an
    // item that holds white space. Backslashes are kept as they stand, so
    // Windows paths arrive whole.
    QStringList items;
    const qsizetype n = text.size();
    const auto at_separator = [&](qsizetype pos) { return pos >= n || text.at(pos).isSpace(); };
    qsizetype i = 0;
    while (true) {
        while (i < n && text.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        QString item;
        const QChar first = text.at(i);
        if (first == QLatin1Char('{')) {
            int depth = 1;
            qsizetype j = i + 1;
            for (; j < n && depth > 0; ++j) {
                if (text.at(j) == QLatin1Char('{'))
                    ++depth;
                else if (text.at(j) == QLatin1Char('}'))
                    --depth;
            }
            if (depth != 0 || !at_separator(j))
                return std::nullopt;
            item = text.mid(i + 1, j - i - 2);
            i = j;
        } else if (first == QLatin1Char('"')) {
            const qsizetype close = text.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0 || !at_separator(close + 1))
                return std::nullopt;
            item = text.mid(i + 1, close - i - 1);
            i = close + 1;
        } else {
            qsizetype j = i;
            while (j < n && !text.at(j).isSpace())
                ++j;
            item = text.mid(i, j - i);
            i = j;
        }
        if (!item.isEmpty())
            items.append(item);
    }
    return items;
}

QStringList _parse_dnd_paths(const std::optional<QString> &text)
{
    if (text) {
        if (std::optional<QStringList> items = split_list_form(*text))
            return *items;
    }
    QString rest = text.value_or(QString());
    rest.remove(QLatin1Char('\r'));
    rest.replace(QLatin1Char('\n'), QLatin1Char(';'));
    QStringList paths;
    for (const QString &piece : rest.split(QLatin1Char(';'))) {
        QString trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            continue;
        const auto is_wrapper = [](QChar c) {
            return c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char('"');
        };
        qsizetype start = 0;
        qsizetype end = trimmed.size();
        while (start < end && is_wrapper(trimmed.at(start)))
            ++start;
        while (end > start && is_wrapper(trimmed.at(end - 1)))
            --end;
        paths.append(trimmed.mid(start, end - start));
    }
    return paths;
}

} // namespace mirdavel::sources
