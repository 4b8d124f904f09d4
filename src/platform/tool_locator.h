#pragma once

#include "common/os_kind.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace mirdavel::platform {

// The fixed folder where Windows users often unpack FFmpeg.
inline const QString FF_FIXED_DIR = QStringLiteral("C:\\FFmpeg\\bin");

// The FFmpeg provider component: a per-user tool cache, "ffbin" in the
// product's per-user data folder. Its name in messages.
inline const QString TOOL_PROVIDER_NAME = QStringLiteral("Mirdavel");

// Where ffmpeg, ffprobe and ffplay were found; each may be missing.
struct ToolPaths {
    std::optional<QString> ffmpeg;
    std::optional<QString> ffprobe;
    std::optional<QString> ffplay;
};

// Everything a tool lookup depends on. current_search_context() reads the
// running program's; tests build their own.
struct SearchContext {
    OsKind os = current_os();
    // Resource folder, executable folder, program folder, working folder;
    // an empty entry stands for a root that could not be determined or is
    // not searched (see search_roots).
    QStringList roots;
    QString working_dir;
    // Finds an executable on PATH as the system's command lookup does; an
    // empty text when it is not there.
    std::function<QString(const QString &name)> find_on_path;
    // The provider's folder; empty when the provider is not available.
    QString provider_dir;
};

SearchContext current_search_context();

// The roots of the folder search for a program whose executable lies in
// `exe_dir` (empty when unknown). The working folder is searched only when
// it is the executable's own folder: a program started inside a folder that
// someone else controls must not run that folder's ffmpeg. On macOS a
// bundle's "Resources" folder stands first.
QStringList search_roots(OsKind os, const QString &exe_dir, const QString &working_dir);

// Whether two folders are one by the path rules of `os` (Windows ignores
// case and the kind of separator).
bool same_folder(OsKind os, const QString &a, const QString &b);

// The per-user tool cache folder: %LOCALAPPDATA%\Mirdavel\ffbin on Windows,
// ~/Library/Application Support/Mirdavel/ffbin on macOS, and
// $XDG_DATA_HOME/Mirdavel/ffbin (default ~/.local/share) elsewhere. Empty
// when the needed variable or the home folder is unknown.
QString tool_cache_dir(OsKind os, const std::function<QString(const char *)> &env,
                       const QString &home);

// The two path queries of the provider: the executable in the cache when it
// exists, otherwise empty.
QString provider_ffmpeg_path(OsKind os, const QString &provider_dir);
QString provider_ffprobe_path(OsKind os, const QString &provider_dir);

// A folder made absolute against `working_dir` and normalised by the rules
// of `os` (Windows: backslashes, drive letters; elsewhere: slashes).
QString normalize_dir(const QString &dir, const QString &working_dir, OsKind os);

// The ordered candidate folder list, without duplicates.
class CandidateDirs {
public:
    CandidateDirs(QString working_dir, OsKind os);
    void add_dir(const QString &dir);
    const QStringList &dirs() const { return m_dirs; }

private:
    QString m_working_dir;
    OsKind m_os;
    QStringList m_dirs;
};

QStringList _candidate_dirs(const SearchContext &context);
QStringList _candidate_dirs();

// The path of the tool called `name_win` ("ffmpeg.exe" and so on), or none.
std::optional<QString> _find_bin(const QString &name_win, const SearchContext &context);
std::optional<QString> _find_bin(const QString &name_win);

ToolPaths get_ff_paths(const SearchContext &context);
ToolPaths get_ff_paths();

// The found tool's path; a missing tool throws ToolFailure "找不到 {name}".
QString require_tool(const std::optional<QString> &path, const QString &name);

// Both ffmpeg and ffprobe are found; ffplay does not matter.
bool has_ffmpeg();

// A folder joined with a name by the separator of `os`.
QString join_path(const QString &dir, const QString &name, OsKind os);

} // namespace mirdavel::platform
