#pragma once

#include "jobs/params.h"

namespace mirdavel::settings {
class SettingsManager;
}

namespace mirdavel::ui {

class ParameterPanel;
class SourceList;

// The choices a run leaves for the next, as members of settings.json beside
// the notice's own: the output folder, the split method with its values,
// the modes, the encoder settings, the thread count, the sub-folder and
// folder-opening boxes. The trims are not kept: a head cut remembered from
// an earlier batch would silently shorten the next one.
namespace remembered {
inline const QString OUTPUT_FOLDER = QStringLiteral("output_folder");
inline const QString INCLUDE_SUBFOLDERS = QStringLiteral("include_subfolders");
inline const QString SPLIT_METHOD = QStringLiteral("split_method");
inline const QString PARTS = QStringLiteral("parts");
inline const QString SECONDS = QStringLiteral("seconds");
inline const QString RANDOM_MIN = QStringLiteral("random_min");
inline const QString RANDOM_MAX = QStringLiteral("random_max");
inline const QString KEEP_LAST = QStringLiteral("keep_last");
inline const QString SNAP_SILENCE = QStringLiteral("snap_silence");
inline const QString SNAP_RADIUS = QStringLiteral("snap_radius");
inline const QString SILENCE_DB = QStringLiteral("silence_db");
inline const QString SILENCE_MIN = QStringLiteral("silence_min");
inline const QString PIECE_REPORT = QStringLiteral("piece_report");
inline const QString THREADS = QStringLiteral("threads");
inline const QString OPEN_FOLDER = QStringLiteral("open_folder");
inline const QString PRECISE_MODE = QStringLiteral("precise_mode");
inline const QString ENCODE_PRESET = QStringLiteral("encode_preset");
inline const QString ENCODE_CRF = QStringLiteral("encode_crf");
inline const QString AUDIO_BITRATE = QStringLiteral("audio_bitrate");
inline const QString FAST_MODE = QStringLiteral("fast_mode");
} // namespace remembered

// Puts the stored choices into the controls; a member that is missing, of
// the wrong type or not one of a control's choices leaves that control at
// its default. Run before the mode interlock watches the boxes, so that a
// restored fast mode shows no notice.
void restore_choices(const settings::SettingsManager &settings, SourceList &sources,
                     ParameterPanel &panel);

// Stores the choices the controls hold, without saving the file.
void remember_choices(settings::SettingsManager &settings, const jobs::ParamSnapshot &params);

} // namespace mirdavel::ui
