#pragma once

#include "common/os_kind.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>

namespace mirdavel::settings {

inline const QString SETTINGS_FALLBACK_NAME = QStringLiteral("brenlock_media_splitter");
inline const QString SUPPRESS_FASTMODE_TIP = QStringLiteral("suppress_fastmode_tip");

// The per-user configuration base folder: %APPDATA% (else %LOCALAPPDATA%,
// else home) on Windows, ~/Library/Application Support on macOS, and
// $XDG_CONFIG_HOME (else ~/.config) elsewhere.
QString _user_config_dir(OsKind os, const std::function<QString(const char *)> &env,
                         const QString &home);

// Where the settings of `app_name` live on `os`: a folder of that name in
// the configuration base folder, and settings.json in it, joined by the
// system's separator.
struct SettingsLocation {
    QString dir;
    QString path;
};
SettingsLocation settings_location(OsKind os, const std::function<QString(const char *)> &env,
                                   const QString &home, const QString &app_name);

// The user's lasting choices as named values in settings.json. Reading and
// writing never disturb the user: every failure falls back to defaults.
class SettingsManager {
public:
    explicit SettingsManager(std::optional<QString> app_name = std::nullopt);

    void load();
    void save();
    bool get_bool(const QString &key, bool default_value = false) const;
    void set_bool(const QString &key, bool value);

    // A member of the given JSON type; nothing when it is missing or of
    // another type, so a broken member falls back to its default.
    std::optional<QString> get_text(const QString &key) const;
    std::optional<bool> get_flag(const QString &key) const;
    std::optional<std::int64_t> get_int(const QString &key) const;
    // A member as stored, or null when missing.
    const nlohmann::ordered_json *find(const QString &key) const;
    // Stores a member, replacing its earlier value, without saving: the
    // caller saves once after a set of changes.
    void put(const QString &key, nlohmann::ordered_json value);

    const QString &app_name() const { return m_app_name; }
    const QString &dir() const { return m_dir; }
    const QString &path() const { return m_path; }

    // The exact text save() writes for the data held.
    QByteArray serialized() const;

private:
    QString m_app_name;
    QString m_dir;
    QString m_path;
    nlohmann::ordered_json m_data = nlohmann::ordered_json::object();
};

} // namespace mirdavel::settings
