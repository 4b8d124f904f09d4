#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace test_support {

// Puts a fake ffmpeg and ffprobe first on PATH for the life of the object;
// each records its arguments and answers as set with `answer`.
class FakeTools {
public:
    FakeTools();
    ~FakeTools();
    FakeTools(const FakeTools &) = delete;
    FakeTools &operator=(const FakeTools &) = delete;

    // answer("FFMPEG", "EXIT", "1"): see fake_tool.cpp for the keys.
    void answer(const char *tool, const char *key, const QByteArray &value);

    // Every recorded call, each with the tool's path first, as the command
    // was built: the runner's own additions (temporary output names, its
    // requests for ffmpeg's report and the segment list) are taken out.
    QList<QStringList> calls() const;
    static QStringList as_built(QStringList args);
    void clear_calls();

    QString dir() const { return m_dir.path(); }
    QString ffmpeg() const;
    QString ffprobe() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_old_path;
    QList<QByteArray> m_set_variables;
};

} // namespace test_support
