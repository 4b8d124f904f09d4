/*
 * Reads the line once from left to right, adding characters to the current word until unquoted
 * whitespace ends it. Quoted and bare pieces that touch form one word: a'b c'd gives "ab cd".
 * Variables, globs and operators are not interpreted but kept as plain text.
 */
#include "support/shell_words.h"

namespace test_support {

std::optional<QStringList> shell_words(const QString &line)
{
    QStringList words;
    QString word;
    // Kept apart from the word's text so that '' still yields an empty argument.
    bool in_word = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype close = line.indexOf(QLatin1Char('\''), i + 1);
            if (close < 0)
                return std::nullopt;
            word += line.mid(i + 1, close - i - 1);
            in_word = true;
            i = close;
        } else if (c == QLatin1Char('"')) {
            ++i;
            for (; i < line.size() && line.at(i) != QLatin1Char('"'); ++i) {
                // A backslash before any other character stays in the word, so "\n" keeps both its
                // characters.
                if (line.at(i) == QLatin1Char('\\') && i + 1 < line.size()
                    && QStringLiteral("$`\"\\").contains(line.at(i + 1)))
                    ++i;
                word += line.at(i);
            }
            if (i >= line.size())
                return std::nullopt;
            in_word = true;
        } else if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            word += line.at(++i);
            in_word = true;
        } else if (c.isSpace()) {
            if (in_word)
                words << word;
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word)
        words << word;
    return words;
}

} // namespace test_support
