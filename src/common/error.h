#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace mirdavel {

// Every failure that reaches the user carries one readable message; workers
// log message() with the file's name and go on with the next file. A
// failure raised while another is being handled keeps that one nested
// (std::nested_exception), so what it explains can still be asked of it by
// type (caused_by) after its message was rewritten.
class Error : public std::exception, public std::nested_exception {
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

// A tool that wrote nothing for the silence limit, and was ended for it.
class ToolSilent : public ToolFailure {
public:
    using ToolFailure::ToolFailure;
};

// The operating system refused to start a tool; the text carries the
// system's error code and description.
class StartFailure : public Error {
public:
    using Error::Error;
};

// The system refused to start a tool because its command line was too
// long (Windows: ERROR_FILENAME_EXCED_RANGE; elsewhere E2BIG), in whatever
// words the system's language gives.
class CommandLineTooLong : public StartFailure {
public:
    using StartFailure::StartFailure;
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

// Whether `failure` is a `Cause`, or was raised while handling one (or
// while handling a failure that was, and so on).
template <typename Cause>
bool caused_by(const std::exception &failure)
{
    if (dynamic_cast<const Cause *>(&failure))
        return true;
    const auto *nested = dynamic_cast<const std::nested_exception *>(&failure);
    if (!nested || !nested->nested_ptr())
        return false;
    try {
        nested->rethrow_nested();
    } catch (const std::exception &inner) {
        return caused_by<Cause>(inner);
    } catch (...) {
    }
    return false;
}

} // namespace mirdavel
