#pragma once

#include <QStringList>

#include <optional>

namespace test_support {

// Splits a command line the way a POSIX shell reads words: single quotes,
// double quotes with backslash escapes, and backslash outside quotes.
// Nothing when a quote is left open.
std::optional<QStringList> shell_words(const QString &line);

} // namespace test_support
