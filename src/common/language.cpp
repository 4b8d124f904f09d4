/*
 * Chooses the language the program speaks and loads the matching Qt translators. The choice falls
 * through its sources in order: a language passed in by the caller, the MIRDAVEL_LANG variable,
 * then the system's list of UI languages. Option values and the variable are read by the same name
 * check, so both accept the same spellings. Installing a language replaces the earlier
 * translators, which a static list keeps alive between calls.
 */
#include "common/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <vector>

namespace mirdavel::common {

std::optional<Language> language_from_name(const QString &name)
{
    // Spaces around the name are ignored, so " EN " gives English, but a longer form such as
    // "en-US" names no language here.
    const QString lower = name.trimmed().toLower();
    if (lower == QStringLiteral("zh"))
        return Language::Chinese;
    if (lower == QStringLiteral("en"))
        return Language::English;
    return std::nullopt;
}

Language language_for_ui_languages(const QStringList &ui_languages)
{
    if (ui_languages.isEmpty())
        return Language::Chinese;
    // Qt names the C locale "C"; an unset locale reads as the C locale too.
    const QString first = ui_languages.first().toLower();
    // The prefix is tested with its separator: "zh-Hans-CN" and "zh_TW" count as Chinese, "zha"
    // does not.
    if (first.isEmpty() || first == QStringLiteral("c") || first == QStringLiteral("posix")
        || first == QStringLiteral("zh") || first.startsWith(QStringLiteral("zh-"))
        || first.startsWith(QStringLiteral("zh_")))
        return Language::Chinese;
    return Language::English;
}

Language chosen_language(std::optional<Language> requested)
{
    if (requested)
        return *requested;
    // An unset variable and one with an unknown name both give nothing, so the system's languages
    // decide.
    if (const auto from_env = language_from_name(qEnvironmentVariable("MIRDAVEL_LANG")))
        return *from_env;
    return language_for_ui_languages(QLocale::system().uiLanguages());
}

QString lang_argument(const QStringList &args)
{
    QString value;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--"))
            break;
        // A separate value is consumed with its option, so in `--lang --` the second word is a
        // value and does not end the scan. A trailing `--lang` without a value is skipped.
        QString given;
        if (args[i] == QStringLiteral("--lang") && i + 1 < args.size())
            given = args[++i];
        else if (args[i].startsWith(QStringLiteral("--lang=")))
            given = args[i].mid(7);
        else
            continue;
        // A value that names no language is refused by the parser, in the
        // language asked for before it.
        if (language_from_name(given))
            value = given;
    }
    return value;
}

void install_language(Language language)
{
    // Qt does not take ownership of an installed translator, so this list must keep each one alive
    // while it is in use.
    static std::vector<std::unique_ptr<QTranslator>> installed;
    for (const auto &translator : installed)
        QCoreApplication::removeTranslator(translator.get());
    installed.clear();

    // Qt's own dialogs and buttons speak the same language, where the system
    // has Qt's translations; a Chinese system's own variant first.
    QLocale qt_locale(QLocale::English);
    if (language == Language::Chinese) {
        qt_locale = QLocale::system().language() == QLocale::Chinese ? QLocale::system()
                                                                     : QLocale(QLocale::Chinese, QLocale::China);
    } else {
        auto ours = std::make_unique<QTranslator>();
        if (ours->load(QStringLiteral(":/i18n/mirdavel_en.qm")))
            installed.push_back(std::move(ours));
    }
    auto qt = std::make_unique<QTranslator>();
    // A failed load is no error: Qt's own texts then stay untranslated.
    if (qt->load(qt_locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installed.push_back(std::move(qt));
    for (const auto &translator : installed)
        QCoreApplication::installTranslator(translator.get());
}

} // namespace mirdavel::common
