/*
 * Keeps named values in one JSON object in memory and mirrors it to a settings.json in a per-user
 * folder. The constructor settles the application name, derives folder and path from it, and then
 * loads, so the path must be set before the first read. Getters look only at the object in memory,
 * and a change reaches the disk only through a save, which writes the whole object. Failures in
 * loading and saving are swallowed, leaving the program to run on what it holds in memory.
 */
#include "settings/settings_manager.h"

#include "common/replacing_write.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace mirdavel::settings {

namespace {

using nlohmann::ordered_json;

// An unset variable comes back as a null string, so the callers' isEmpty() tests treat unset and
// empty alike.
QString environment(const char *name)
{
    return qEnvironmentVariable(name);
}

// Judges a value of another type by its content: 0, "", [] and null are false, while 2 and even
// the text "false" are true.
bool truth_value(const ordered_json &value)
{
    switch (value.type()) {
    case ordered_json::value_t::null:
        return false;
    case ordered_json::value_t::boolean:
        return value.get<bool>();
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned:
    case ordered_json::value_t::number_float:
        return value.get<double>() != 0.0;
    case ordered_json::value_t::string:
        return !value.get_ref<const std::string &>().empty();
    case ordered_json::value_t::array:
    case ordered_json::value_t::object:
        return !value.empty();
    default:
        return true;
    }
}

// A fresh, unpredictable name beside settings.json for the next version
// of it.
QString temporary_settings_path(const QString &dir)
{
    // The number is padded to 16 hex digits, and the name stays in the settings folder so that the
    // rename does not cross file systems.
    return QDir::toNativeSeparators(QDir(dir).filePath(QStringLiteral(".settings.json.%1.tmp")
                                                           .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))));
}

} // namespace

QString _user_config_dir(OsKind os, const std::function<QString(const char *)> &env,
                         const QString &home)
{
    switch (os) {
    case OsKind::Windows: {
        for (const char *name : {"APPDATA", "LOCALAPPDATA"}) {
            const QString value = env(name);
            if (!value.isEmpty())
                return value;
        }
        return home;
    }
    case OsKind::MacOS:
        return home + QStringLiteral("/Library/Application Support");
    case OsKind::Other: {
        const QString value = env("XDG_CONFIG_HOME");
        return value.isEmpty() ? home + QStringLiteral("/.config") : value;
    }
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return home;
}

SettingsLocation settings_location(OsKind os, const std::function<QString(const char *)> &env,
                                   const QString &home, const QString &app_name)
{
    // The separator follows the `os` argument, not the running system. For OsKind::Other, home
    // "/home/u", no XDG_CONFIG_HOME and the name "app", the path is
    // "/home/u/.config/app/settings.json".
    const QChar separator = os == OsKind::Windows ? QLatin1Char('\\') : QLatin1Char('/');
    SettingsLocation location;
    location.dir = _user_config_dir(os, env, home) + separator + app_name;
    location.path = location.dir + separator + QStringLiteral("settings.json");
    return location;
}

SettingsManager::SettingsManager(std::optional<QString> app_name)
{
    // An empty name counts as none given, since it would put settings.json straight into the base
    // folder.
    if (app_name && !app_name->isEmpty())
        m_app_name = *app_name;
    else if (const QString product = environment("PRODUCT_NAME"); !product.isEmpty())
        m_app_name = product;
    else
        m_app_name = SETTINGS_FALLBACK_NAME;

    const SettingsLocation location =
        settings_location(current_os(), environment, QDir::homePath(), m_app_name);
    m_dir = location.dir;
    m_path = location.path;
    load();
}

void SettingsManager::load()
{
    // Emptied first, so a reload that finds no readable file drops the earlier values instead of
    // keeping them.
    m_data = ordered_json::object();
    QFile file(m_path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    try {
        ordered_json parsed = ordered_json::parse(bytes.constBegin(), bytes.constEnd());
        // Any other root, such as an array, is ignored: the lookups and stores by key need an
        // object.
        if (parsed.is_object() && !parsed.empty())
            m_data = std::move(parsed);
    } catch (const std::exception &) {
        // A broken file counts as no settings; the next save replaces it.
    }
}

QByteArray SettingsManager::serialized() const
{
    // Indents by two spaces and leaves non-ASCII text as UTF-8. dump() throws on a string that is
    // not valid UTF-8, which save() catches but a direct caller must expect.
    const std::string text = m_data.dump(2, ' ', false);
    return QByteArray::fromStdString(text);
}

void SettingsManager::save()
{
    try {
        if (!QDir().mkpath(m_dir))
            return;
        // Written to a new file first, so a failed write never leaves a
        // half-written settings file behind, and renamed over the old one:
        // a settings.json that is a link is replaced, and the file it points
        // to (a system file, when run as root) is never written.
        write_then_rename(temporary_settings_path(m_dir), m_path, serialized());
    } catch (const std::exception &) {
        // The values stay in memory for this run.
    }
}

bool SettingsManager::get_bool(const QString &key, bool default_value) const
{
    try {
        const auto it = m_data.find(key.toStdString());
        if (it == m_data.end())
            return default_value;
        // Looser than get_flag(): a stored 1 reads as true here, but as nothing there.
        return truth_value(*it);
    } catch (const std::exception &) {
        return default_value;
    }
}

void SettingsManager::set_bool(const QString &key, bool value)
{
    // Saves at once, and with it whatever earlier put() calls left unsaved.
    m_data[key.toStdString()] = value;
    save();
}

const ordered_json *SettingsManager::find(const QString &key) const
{
    const auto it = m_data.find(key.toStdString());
    // Points into m_data, so a later load() or put() can leave it dangling; use it before changing
    // anything.
    return it == m_data.end() ? nullptr : &*it;
}

std::optional<QString> SettingsManager::get_text(const QString &key) const
{
    const ordered_json *value = find(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string &>());
}

std::optional<bool> SettingsManager::get_flag(const QString &key) const
{
    const ordered_json *value = find(key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<std::int64_t> SettingsManager::get_int(const QString &key) const
{
    const ordered_json *value = find(key);
    // Holds for signed and unsigned integers but not for floats, so a stored 3.0 gives nothing.
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<std::int64_t>();
}

void SettingsManager::put(const QString &key, ordered_json value)
{
    m_data[key.toStdString()] = std::move(value);
}

} // namespace mirdavel::settings
