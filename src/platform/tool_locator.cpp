/*
 * Finds ffmpeg, ffprobe and ffplay by walking an ordered series of candidate folders: the roots
 * with a few subfolders, a fixed Windows folder, the folders that PATH lookups point to, and the
 * provider's cache. What a search depends on comes in through a SearchContext, and nothing is kept
 * between calls. The walk hands each new folder to a visitor that may stop it, so a lookup of one
 * tool ends at the first hit, while a lookup of all three collects the whole list once and reuses
 * it. When no folder holds a tool, PATH is asked for it directly.
 */
#include "platform/tool_locator.h"

#include "common/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace mirdavel::platform {

namespace {

// The order counts: the folder of an earlier name enters the candidate list before that of a later
// one. Both spellings are asked for because the lookup goes by exact name.
const QStringList PATH_NAMES = {
    QStringLiteral("ffmpeg.exe"), QStringLiteral("ffmpeg"),  QStringLiteral("ffprobe.exe"),
    QStringLiteral("ffprobe"),    QStringLiteral("ffplay.exe"), QStringLiteral("ffplay"),
};

QChar separator(OsKind os) { return os == OsKind::Windows ? QLatin1Char('\\') : QLatin1Char('/'); }

// Callers cut the last four characters off a name only after this test holds, in whatever case the
// suffix is written.
bool ends_with_exe(const QString &name)
{
    return name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive);
}

QString parent_dir(const QString &file, OsKind os)
{
    QString normal = file;
    if (os == OsKind::Windows)
        normal.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const qsizetype cut = normal.lastIndexOf(separator(os));
    // No separator means no known folder; add_dir() ignores the empty result.
    if (cut < 0)
        return {};
    // A file directly under the root keeps the root: "/ffmpeg" gives "/", not an empty text.
    // "C:\ffmpeg.exe" gives "C:", which windows_normalize() turns back into "C:\".
    return cut == 0 ? normal.left(1) : normal.left(cut);
}

// Works on the text alone and asks no file system, so it gives the same result on every host. With
// the working folder "D:\work", "bin/../lib" becomes "D:\work\bin\..\lib" and then "D:\work\lib".
QString windows_normalize(QString path, const QString &working_dir)
{
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const auto has_drive = [](const QString &p) {
        return p.size() >= 2 && p.at(1) == QLatin1Char(':') && p.at(0).isLetter();
    };
    const bool unc = path.startsWith(QStringLiteral("\\\\"));
    if (!unc && !has_drive(path)) {
        QString base = working_dir;
        base.replace(QLatin1Char('/'), QLatin1Char('\\'));
        // A path with a leading backslash but no drive takes only the drive of the working folder:
        // "\tools" under "D:\work" is "D:\tools".
        if (path.startsWith(QLatin1Char('\\')))
            path = (has_drive(base) ? base.left(2) : QString()) + path;
        else
            path = base + QLatin1Char('\\') + path;
    }

    QString prefix;
    QString rest;
    // Tested again rather than reusing `unc`, because a relative path may just have gained a UNC
    // start from the working folder.
    if (path.startsWith(QStringLiteral("\\\\"))) {
        // \\server\share stays the root of a UNC path.
        const QStringList parts = path.mid(2).split(QLatin1Char('\\'));
        // value() gives an empty text for a part that is not there, so a bare "\\server" does not
        // read past the list. "\\srv\share\a\..\b" splits into the prefix "\\srv\share" and the
        // rest "a\..\b".
        prefix = QStringLiteral("\\\\") + parts.value(0) + QLatin1Char('\\') + parts.value(1);
        rest = parts.mid(2).join(QLatin1Char('\\'));
    } else if (has_drive(path)) {
        prefix = path.left(2);
        rest = path.mid(2);
    } else {
        rest = path;
    }

    QStringList kept;
    // Skipping empty parts drops doubled and trailing separators, so "C:\a\\b\" and "C:\a\b" come
    // out the same.
    for (const QString &part : rest.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (part == QStringLiteral("."))
            continue;
        if (part == QStringLiteral("..")) {
            // A ".." at the root is dropped: "C:\..\x" is "C:\x". The prefix is not in `kept`, so
            // no ".." can remove the drive or the share.
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    return prefix + QLatin1Char('\\') + kept.join(QLatin1Char('\\'));
}

QString executable_name(OsKind os, const QString &tool)
{
    return os == OsKind::Windows ? tool + QStringLiteral(".exe") : tool;
}

// A folder of that name does not count and gives an empty text too.
QString existing_file(const QString &path)
{
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

// `dir` must not be empty: the result would then start at the root, as "/bin" does. Callers here
// filter empty folders out first.
QString join_path(const QString &dir, const QString &name, OsKind os)
{
    if (dir.endsWith(separator(os)) || (os == OsKind::Windows && dir.endsWith(QLatin1Char('/'))))
        return dir + name;
    return dir + separator(os) + name;
}

QString normalize_dir(const QString &dir, const QString &working_dir, OsKind os)
{
    if (os == OsKind::Windows)
        return windows_normalize(dir, working_dir);
    // An absolute `dir` ignores the working folder. cleanPath() resolves ".." in the text, without
    // following links.
    return QDir::cleanPath(QDir(working_dir).absoluteFilePath(dir));
}

QString tool_cache_dir(OsKind os, const std::function<QString(const char *)> &env,
                       const QString &home)
{
    const QString product = TOOL_PROVIDER_NAME;
    switch (os) {
    case OsKind::Windows: {
        const QString base = env("LOCALAPPDATA");
        return base.isEmpty() ? QString() : base + QLatin1Char('\\') + product + QStringLiteral("\\ffbin");
    }
    case OsKind::MacOS:
        return home.isEmpty() ? QString()
                              : home + QStringLiteral("/Library/Application Support/") + product
                + QStringLiteral("/ffbin");
    case OsKind::Other: {
        QString base = env("XDG_DATA_HOME");
        // A variable that is set but empty counts as unset, and only then is the home folder
        // needed.
        if (base.isEmpty()) {
            if (home.isEmpty())
                return {};
            base = home + QStringLiteral("/.local/share");
        }
        return base + QLatin1Char('/') + product + QStringLiteral("/ffbin");
    }
    }
    return {};
}

QString provider_ffmpeg_path(OsKind os, const QString &provider_dir)
{
    if (provider_dir.isEmpty())
        return {};
    return existing_file(join_path(provider_dir, executable_name(os, QStringLiteral("ffmpeg")), os));
}

QString provider_ffprobe_path(OsKind os, const QString &provider_dir)
{
    if (provider_dir.isEmpty())
        return {};
    return existing_file(join_path(provider_dir, executable_name(os, QStringLiteral("ffprobe")), os));
}

// Compares normalised texts, so "C:/Tools/" and "c:\tools" are one folder on Windows, while a
// folder reached through a link differs from its target. An empty folder equals nothing, not even
// another empty one.
bool same_folder(OsKind os, const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    // Both absolute already; the base only matters for a relative one.
    const QString base = os == OsKind::Windows ? QStringLiteral("C:\\") : QStringLiteral("/");
    return QString::compare(normalize_dir(a, base, os), normalize_dir(b, base, os),
                            os == OsKind::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive)
        == 0;
}

// The list has four entries, repeats and empty ones included; the walk skips the empty ones and
// offers each folder once.
QStringList search_roots(OsKind os, const QString &exe_dir, const QString &working_dir)
{
    QString resource_dir = exe_dir;
    const QString bundle_tail = QStringLiteral(".app/Contents/MacOS");
    // "/Applications/X.app/Contents/MacOS" gives "/Applications/X.app/Contents/Resources". Outside
    // a bundle the resource folder stays the executable folder.
    if (os == OsKind::MacOS && (exe_dir.endsWith(bundle_tail) || exe_dir.endsWith(bundle_tail + QLatin1Char('/'))))
        resource_dir = QDir::cleanPath(exe_dir + QStringLiteral("/../Resources"));
    // The program is compiled: its main code is the executable itself, so
    // the program folder is the executable folder.
    return {resource_dir, exe_dir, exe_dir,
            same_folder(os, working_dir, exe_dir) ? working_dir : QString()};
}

SearchContext current_search_context()
{
    SearchContext context;
    context.os = current_os();
    // Without an application object the executable folder is passed as empty. All four roots are
    // then empty, and the search rests on the fixed folder, PATH and the provider.
    context.roots = search_roots(context.os,
                                 QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                              : QString(),
                                 QDir::currentPath());
    context.working_dir = QDir::currentPath();
    context.find_on_path = [](const QString &name) { return QStandardPaths::findExecutable(name); };
    context.provider_dir = tool_cache_dir(
        context.os, [](const char *name) { return qEnvironmentVariable(name); }, QDir::homePath());
    return context;
}

CandidateDirs::CandidateDirs(QString working_dir, OsKind os)
    : m_working_dir(std::move(working_dir)), m_os(os)
{
}

void CandidateDirs::add_dir(const QString &dir)
{
    if (dir.isEmpty())
        return;
    // Normalised before the comparison, so different spellings of a path meet as one text. The
    // first occurrence keeps its place in the order.
    const QString normal = normalize_dir(dir, m_working_dir, m_os);
    if (!m_dirs.contains(normal))
        m_dirs.append(normal);
}

namespace {

// Offers the candidate folders in their order, each once, until `visit`
// takes one: a lookup of one tool asks PATH no more than it must.
bool walk_candidates(const SearchContext &context, const std::function<bool(const QString &dir)> &visit)
{
    const OsKind os = context.os;
    CandidateDirs candidates(context.working_dir, os);
    // add_dir() reports nothing, so growth of the list is the sign that a folder was new. The
    // visitor gets the normalised form; an empty or repeated folder never reaches it.
    const auto offer = [&](const QString &dir) {
        const qsizetype before = candidates.dirs().size();
        candidates.add_dir(dir);
        return candidates.dirs().size() > before && visit(candidates.dirs().last());
    };
    for (const QString &root : context.roots) {
        // Skipped here because join_path() would turn an empty root into folders such as "/bin".
        if (root.isEmpty())
            continue;
        // For "/opt/app" the order is the root itself, then "ffmpeg/bin", "ffmpeg", "ffbin" and
        // "bin" below it. Whether a folder exists is left to the visitor.
        if (offer(root) || offer(join_path(join_path(root, QStringLiteral("ffmpeg"), os), QStringLiteral("bin"), os))
            || offer(join_path(root, QStringLiteral("ffmpeg"), os)) || offer(join_path(root, QStringLiteral("ffbin"), os))
            || offer(join_path(root, QStringLiteral("bin"), os)))
            return true;
    }
    // Elsewhere the Windows path would be relative: a folder inside the
    // working folder.
    if (os == OsKind::Windows && offer(FF_FIXED_DIR))
        return true;
    // Calling an empty std::function would throw, so a context without a PATH lookup skips this
    // step.
    if (context.find_on_path) {
        for (const QString &name : PATH_NAMES) {
            const QString found = context.find_on_path(name);
            if (!found.isEmpty() && offer(parent_dir(found, os)))
                return true;
        }
    }
    // The provider answers nothing when its folder is unknown, which ends
    // this step as an absent component would.
    if (!context.provider_dir.isEmpty()) {
        // The queries return only files that exist, so the cache folder is offered only when it
        // holds ffmpeg or ffprobe. The second query matters when ffmpeg is missing; otherwise its
        // folder is a repeat.
        const QString ffmpeg = provider_ffmpeg_path(os, context.provider_dir);
        if (!ffmpeg.isEmpty() && offer(parent_dir(ffmpeg, os)))
            return true;
        const QString ffprobe = provider_ffprobe_path(os, context.provider_dir);
        if (!ffprobe.isEmpty() && offer(parent_dir(ffprobe, os)))
            return true;
    }
    return false;
}

} // namespace

QStringList _candidate_dirs(const SearchContext &context)
{
    QStringList dirs;
    walk_candidates(context, [&dirs](const QString &dir) {
        dirs << dir;
        // Never takes a folder, so the walk runs to its end and the list is complete.
        return false;
    });
    return dirs;
}

QStringList _candidate_dirs()
{
    return _candidate_dirs(current_search_context());
}

namespace {

// The tool in one candidate folder, or none.
std::optional<QString> find_in_dir(const QString &dir, const QString &name_win, OsKind os)
{
    const QString path = join_path(dir, name_win, os);
    // The name as given wins on every system, before the bare name is tried.
    if (QFileInfo::exists(path))
        return path;
    // Executables carry no extension here: a packaged build's ffbin holds
    // "ffmpeg", not "ffmpeg.exe". Only a runnable file counts, so a folder
    // called "ffmpeg" is never taken for the tool.
    if (os != OsKind::Windows && ends_with_exe(name_win)) {
        const QFileInfo bare(join_path(dir, name_win.left(name_win.size() - 4), os));
        if (bare.isFile() && bare.isExecutable())
            return bare.filePath();
    }
    return std::nullopt;
}

// Finds one tool on PATH, where no candidate folder holds it.
std::optional<QString> find_on_path_at_last(const QString &name_win, const SearchContext &context)
{
    // Needed above all for a name outside PATH_NAMES, since the walk never asked PATH for its
    // folder.
    if (context.find_on_path) {
        const QString found = context.find_on_path(name_win);
        if (!found.isEmpty())
            return found;
        if (ends_with_exe(name_win)) {
            const QString bare = context.find_on_path(name_win.left(name_win.size() - 4));
            if (!bare.isEmpty())
                return bare;
        }
    }
    return std::nullopt;
}

// Finds one tool in an already built candidate list, then on PATH.
std::optional<QString> find_in(const QStringList &candidates, const QString &name_win,
                               const SearchContext &context)
{
    for (const QString &dir : candidates) {
        if (std::optional<QString> found = find_in_dir(dir, name_win, context.os))
            return found;
    }
    return find_on_path_at_last(name_win, context);
}

} // namespace

std::optional<QString> _find_bin(const QString &name_win, const SearchContext &context)
{
    // The first candidate folder that holds the tool, found as the folders
    // come: the same answer as a search of the whole list.
    std::optional<QString> found;
    walk_candidates(context, [&](const QString &dir) {
        // Overwritten at each folder, so after the walk it holds either the hit that stopped it or
        // nothing.
        found = find_in_dir(dir, name_win, context.os);
        return found.has_value();
    });
    return found ? found : find_on_path_at_last(name_win, context);
}

std::optional<QString> _find_bin(const QString &name_win)
{
    return _find_bin(name_win, current_search_context());
}

ToolPaths get_ff_paths(const SearchContext &context)
{
    // One fresh candidate list serves the three lookups of this call.
    const QStringList candidates = _candidate_dirs(context);
    // The order must match the fields of ToolPaths: all three have the same type, so a swap would
    // still compile. Each tool is searched on its own, and the three may come from different
    // folders.
    return {find_in(candidates, QStringLiteral("ffmpeg.exe"), context),
            find_in(candidates, QStringLiteral("ffprobe.exe"), context),
            find_in(candidates, QStringLiteral("ffplay.exe"), context)};
}

ToolPaths get_ff_paths()
{
    return get_ff_paths(current_search_context());
}

// `name` serves only the message; the path is not checked again, so a file removed since the
// search goes unnoticed here.
QString require_tool(const std::optional<QString> &path, const QString &name)
{
    if (!path)
        throw ToolFailure(QCoreApplication::translate("Platform", "找不到 %1").arg(name));
    return *path;
}

bool has_ffmpeg()
{
    // Runs a full search on each call, with its file checks and PATH lookups.
    const ToolPaths paths = get_ff_paths();
    return paths.ffmpeg.has_value() && paths.ffprobe.has_value();
}

} // namespace mirdavel::platform
