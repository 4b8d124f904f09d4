#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <functional>

namespace test_support {

// Polls `condition` until it holds; false after `timeout_ms`, a bound far
// above any wait a loaded machine needs.
inline bool wait_for(const std::function<bool()> &condition, int timeout_ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// A file's bytes; empty when it cannot be read.
inline QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace test_support
