#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace mirdavel {

// Every failure that reaches the user carries one readable message; workers
// log message() with the file's name and go on with the next file.
class Error : public std::exception {
public:
    explicit Error(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {
    }

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The message of any exception, for the places that log a failure and go on.
inline QString error_message(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Error *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

// A tool that cannot be found, a run that ends with a non-zero status, a
// duration that is not usable, an empty boundary list.
class ToolFailure : public Error {
public:
    using Error::Error;
};

// A tool run that an end at once ended, or refused to start: what it was
// doing stopped, it did not fail. Any other failure, whenever it comes, is
// a failure of its own, with its own message.
class EndedByStop : public ToolFailure {
public:
    using ToolFailure::ToolFailure;
};

// The operating system refused to start a tool; the text carries the
// system's error code and description.
class StartFailure : public Error {
public:
    using Error::Error;
};

// A probe's output is not one JSON document, or its duration is no number.
class ParseError : public Error {
public:
    using Error::Error;
};

// A folder or file operation failed; the text is the system's own.
class FileSystemError : public Error {
public:
    using Error::Error;
};

} // namespace mirdavel
