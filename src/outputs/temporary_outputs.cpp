#include "outputs/temporary_outputs.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace mirdavel::outputs {

namespace {

constexpr int TOKEN_LENGTH = 12;
// The longest process id a token carries, in base 36: a 32-bit one.
constexpr int LONGEST_OWNER = 7;

// "<n><owner><random>": n, one digit, counts the base-36 digits of the
// writing process's id that follow; random letters and digits fill the
// rest, at least four, so that nobody can plant a link at the name
// beforehand. A later run asks the system whether the owner still runs,
// and removes the file of one that does not. A token that does not start
// with a digit from 1 to 7 names no owner (an id too long for it).
QString fresh_token()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const QString owner = QString::number(QCoreApplication::applicationPid(), 36);
    QString token;
    if (owner.size() <= LONGEST_OWNER)
        token = QString::number(owner.size()) + owner;
    else
        token = QStringLiteral("z");
    while (token.size() < TOKEN_LENGTH)
        token += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(36)]);
    return token;
}

// A segment run's list and the files it wrote. The muxer writes its files
// one after the other from the start number; the token makes every one of
// them ours.
void add_segment_files(QStringList &files, const QString &pattern, const QString &list, std::int64_t start_number)
{
    files << list;
    for (std::int64_t n = start_number;; ++n) {
        const QString file = numbered_file(pattern, n);
        if (!QFileInfo::exists(file) || (n > start_number && file == numbered_file(pattern, n - 1)))
            break;
        files << file;
    }
}

} // namespace

qsizetype temporary_name_overhead()
{
    return TEMPORARY_PREFIX.size() + TOKEN_LENGTH + 1;
}

QStringList TemporaryOutputs::existing_files() const
{
    if (kind == RunOutputs::Kind::Files)
        return cut_files;
    QStringList files;
    if (kind == RunOutputs::Kind::File) {
        files << path;
        return files;
    }
    if (kind == RunOutputs::Kind::SegmentSets) {
        for (qsizetype k = 0; k < cut_files.size(); ++k)
            add_segment_files(files, cut_files.at(k), segment_lists.at(k), 1);
        return files;
    }
    add_segment_files(files, path, segment_list, start_number);
    return files;
}

void TemporaryOutputs::remove() const
{
    for (const QString &file : existing_files())
        remove_output_file(file);
}

TemporaryOutputs temporary_outputs(const RunOutputs &outputs)
{
    TemporaryOutputs temporary;
    temporary.token = fresh_token();
    temporary.kind = outputs.kind;
    temporary.start_number = outputs.start_number;
    const QString prefix = TEMPORARY_PREFIX + temporary.token + QLatin1Char('.');
    const QString dir = platform::parent_folder(outputs.path);
    temporary.path = platform::native_join(dir, prefix + QFileInfo(outputs.path).fileName());
    for (const QString &file : outputs.files) {
        // Several segment runs may write into folders of their own.
        const QString own_dir = outputs.kind == RunOutputs::Kind::SegmentSets ? platform::parent_folder(file) : dir;
        temporary.cut_files << platform::native_join(own_dir, prefix + QFileInfo(file).fileName());
        if (outputs.kind == RunOutputs::Kind::SegmentSets) {
            temporary.segment_lists << platform::native_join(
                own_dir, prefix + QFileInfo(numbered_file(file, 1)).fileName() + QStringLiteral(".csv"));
        }
    }
    if (outputs.kind == RunOutputs::Kind::Segments) {
        temporary.segment_list = platform::native_join(
            dir, prefix + QFileInfo(numbered_file(outputs.path, outputs.start_number)).fileName()
                     + QStringLiteral(".csv"));
    }
    return temporary;
}

std::optional<QString> final_name_of(const QString &temporary_name)
{
    if (!temporary_name.startsWith(TEMPORARY_PREFIX))
        return std::nullopt;
    const qsizetype dot = TEMPORARY_PREFIX.size() + TOKEN_LENGTH;
    if (temporary_name.size() <= dot + 1 || temporary_name.at(dot) != QLatin1Char('.'))
        return std::nullopt;
    return temporary_name.mid(dot + 1);
}

std::optional<qint64> owner_of(const QString &temporary_name)
{
    if (!final_name_of(temporary_name))
        return std::nullopt;
    const QString token = temporary_name.mid(TEMPORARY_PREFIX.size(), TOKEN_LENGTH);
    const int digits = token.at(0).digitValue();
    if (digits < 1 || digits > LONGEST_OWNER)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = token.mid(1, digits).toLongLong(&ok, 36);
    if (!ok || pid <= 0)
        return std::nullopt;
    return pid;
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
