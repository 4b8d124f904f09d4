#pragma once

#include "settings/settings_manager.h"

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace mirdavel::app {

// The member of settings.json that keeps the window's place: "x", "y",
// "width", "height" (of the window without its frame), "maximized", and
// "files_height", the file table's share of the height it splits with the
// log.
inline const QString WINDOW_MEMBER = QStringLiteral("window");

// Where the window opens. Without a position the window system places it.
struct WindowPlacement {
    QSize size;
    std::optional<QPoint> position;
};

// The window's first place on a screen whose `available` area (without its
// task bars) holds it with its `frame` around it: 980 × 1050, never larger
// than the area; or the place the last run left it, pulled inside the area
// and no larger, when that still lies on it. The frame lies inside the area
// too, its title bar included.
WindowPlacement window_placement(const QRect &available, const QMargins &frame,
                                 const std::optional<QRect> &remembered);

// The frame as the window system gives it, grown by a pixel on each side at
// a fractional scale: measured in device pixels, it is rounded to whole
// pixels of the window's own, which may fall short of it.
QMargins whole_frame(const QMargins &frame, qreal device_pixel_ratio);

// What settings.json keeps of the window; nothing where a part is missing
// or broken.
std::optional<QRect> remembered_geometry(const settings::SettingsManager &settings);
bool remembered_maximized(const settings::SettingsManager &settings);
std::optional<int> remembered_files_height(const settings::SettingsManager &settings);

} // namespace mirdavel::app
