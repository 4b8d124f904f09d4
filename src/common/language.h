#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace mirdavel::common {

// The languages the program speaks. Chinese is the language of the source
// texts, so it needs no translation file.
enum class Language { Chinese, English };

// "zh" or "en" (any case), as MIRDAVEL_LANG and --lang take them.
std::optional<Language> language_from_name(const QString &name);

// The language for the system's preferred UI languages as Qt lists them
// (QLocale::uiLanguages()): Chinese for a Chinese first choice and for the
// C/POSIX locale, English for any other.
Language language_for_ui_languages(const QStringList &ui_languages);

// The language to speak: `requested` (from --lang) wins, then MIRDAVEL_LANG,
// then the system locale.
Language chosen_language(std::optional<Language> requested = std::nullopt);

// The value of a `--lang X` or `--lang=X` among `args` that names a
// language, the last one counting; an empty string when there is none.
QString lang_argument(const QStringList &args);

// Replaces the translations in use by those of `language`: ours, embedded
// in the binary, and Qt's own where they are installed. Needs a
// QCoreApplication.
void install_language(Language language);

} // namespace mirdavel::common
