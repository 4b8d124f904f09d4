#pragma once

#include "settings/settings_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace mirdavel::bench {

// Points the window at a settings folder of its own, in which the fast
// mode's notice has been read, so a job starts without a dialog. False when
// the settings file cannot be written.
inline bool use_fresh_settings(const QTemporaryDir &config)
{
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("PRODUCT_NAME", "Mirdavel");
    QDir().mkpath(config.filePath(QStringLiteral("Mirdavel")));
    QFile stored(config.filePath(QStringLiteral("Mirdavel/settings.json")));
    if (!stored.open(QIODevice::WriteOnly))
        return false;
    stored.write("{\"" + settings::SUPPRESS_FASTMODE_TIP.toUtf8() + "\": true}\n");
    return true;
}

} // namespace mirdavel::bench
