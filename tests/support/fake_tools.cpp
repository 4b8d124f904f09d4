/*
 * Copies one fake executable into a temporary folder under both tool names, steers it through
 * environment variables and parses the log it leaves into argument lists. The environment belongs
 * to the whole process, so two objects alive at once would overwrite each other's log path and
 * answers. Answers have to be set before the tool they are meant for starts.
 */
#include "support/fake_tools.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace test_support {

FakeTools::FakeTools()
    : m_old_path(qgetenv("PATH"))
{
    for (const QString &name : {QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")}) {
        const QString target = m_dir.filePath(name);
        EXPECT_TRUE(QFile::copy(QStringLiteral(FAKE_TOOL_PATH), target));
        QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner | QFile::ExeUser);
    }
    // The fakes' folder goes first so that they win the lookup; the old entries stay behind it, so
    // other programs are still found.
    qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_old_path);
    qputenv("FAKE_TOOL_LOG", QFile::encodeName(m_dir.filePath(QStringLiteral("calls.log"))));
}

FakeTools::~FakeTools()
{
    qputenv("PATH", m_old_path);
    qunsetenv("FAKE_TOOL_LOG");
    for (const QByteArray &name : m_set_variables)
        qunsetenv(name.constData());
}

void FakeTools::answer(const char *tool, const char *key, const QByteArray &value)
{
    const QByteArray name = QByteArray("FAKE_") + tool + '_' + key;
    qputenv(name.constData(), value);
    m_set_variables.append(name);
}

QList<QStringList> FakeTools::calls() const
{
    QFile file(m_dir.filePath(QStringLiteral("calls.log")));
    QList<QStringList> calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    const QByteArray data = file.readAll();
    qsizetype pos = 0;
    while (pos < data.size()) {
        const qsizetype line_end = data.indexOf('\n', pos);
        // Skips a five-character prefix to reach the argument count.
        const int argc = data.mid(pos + 5, line_end - pos - 5).toInt();
        pos = line_end + 1;
        QStringList args;
        for (int i = 0; i < argc; ++i) {
            // An argument is stored as its byte length, a colon, the bytes and one separator, so
            // it may itself hold newlines or colons. For "2:-y" at position 0, colon is 1, length
            // 2 and the next position 5.
            const qsizetype colon = data.indexOf(':', pos);
            const qsizetype length = data.mid(pos, colon - pos).toLongLong();
            args.append(QString::fromUtf8(data.mid(colon + 1, length)));
            pos = colon + 1 + length + 1;
        }
        calls.append(as_built(args));
    }
    return calls;
}

QStringList FakeTools::as_built(QStringList args)
{
    // After a removal i stays put, because the next argument has slid into its place.
    for (qsizetype i = 0; i + 1 < args.size();) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("-progress") || arg == QLatin1String("-segment_list")
            || arg == QLatin1String("-segment_list_type"))
            args.remove(i, 2);
        else
            ++i;
    }
    static const QRegularExpression temporary(QStringLiteral("\\.mirdavel-[a-z0-9]{12}\\."));
    for (QString &arg : args)
        arg.replace(temporary, QString());
    return args;
}

void FakeTools::clear_calls()
{
    QFile::remove(m_dir.filePath(QStringLiteral("calls.log")));
}

QString FakeTools::ffmpeg() const
{
    return m_dir.filePath(QStringLiteral("ffmpeg"));
}

QString FakeTools::ffprobe() const
{
    return m_dir.filePath(QStringLiteral("ffprobe"));
}

} // namespace test_support
