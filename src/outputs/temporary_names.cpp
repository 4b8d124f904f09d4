/*
 * Builds temporary names from a prefix, a random token, a dot and the final name, and takes them
 * apart again by fixed positions to find leftover files.
 */
#include "outputs/temporary_names.h"

#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace mirdavel::outputs {

namespace {

// Both building and parsing rely on this length: after a change, names made with the old one are
// no longer recognised.
constexpr int TOKEN_LENGTH = 12;

} // namespace

qsizetype temporary_name_overhead()
{
    return TEMPORARY_PREFIX.size() + TOKEN_LENGTH + 1;
}

QString fresh_token()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString token;
    // bounded(36) gives 0 to 35, the 26 letters and 10 digits, and never reaches the string's
    // closing zero.
    for (int i = 0; i < TOKEN_LENGTH; ++i)
        token += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(36)]);
    return token;
}

QString temporary_path_for(const QString &path)
{
    // Staying in the same folder lets the later rename happen within one file system.
    return platform::native_join(platform::parent_folder(path),
                                 TEMPORARY_PREFIX + fresh_token() + QLatin1Char('.') + QFileInfo(path).fileName());
}

std::optional<QString> final_name_of(const QString &temporary_name)
{
    if (!temporary_name.startsWith(TEMPORARY_PREFIX))
        return std::nullopt;
    const qsizetype dot = TEMPORARY_PREFIX.size() + TOKEN_LENGTH;
    // The dot is at index 10 + 12 = 22, so a name needs at least 24 characters to have a final
    // name after it; the size test also guards at().
    if (temporary_name.size() <= dot + 1 || temporary_name.at(dot) != QLatin1Char('.'))
        return std::nullopt;
    return temporary_name.mid(dot + 1);
}

QStringList remove_temporary_leftovers(const QString &dir, const QStringList &names,
                                       const std::function<bool(const QString &)> &belongs)
{
    QStringList removed;
    for (const QString &name : names) {
        const std::optional<QString> final_name = final_name_of(name);
        if (final_name && belongs(*final_name)) {
            remove_output_file(platform::native_join(dir, name));
            removed << name;
        }
    }
    return removed;
}

void remove_output_file(const QString &path)
{
    // Already gone is fine: the outputs of a killed run may never have
    // been created.
    QFile::remove(path);
}

} // namespace mirdavel::outputs
