#include "ui/remembered_choices.h"

#include "common/number_text.h"
#include "settings/settings_manager.h"
#include "ui/parameter_panel.h"
#include "ui/source_list.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

namespace mirdavel::ui {

namespace {

using namespace remembered;
using split::SplitMethod;

const std::pair<SplitMethod, QString> METHOD_NAMES[] = {
    {SplitMethod::EqualParts, QStringLiteral("equal_parts")},
    {SplitMethod::FixedSeconds, QStringLiteral("fixed_seconds")},
    {SplitMethod::RandomSeconds, QStringLiteral("random_seconds")},
    {SplitMethod::Chapters, QStringLiteral("chapters")},
};

void restore_text(const settings::SettingsManager &settings, const QString &key, QLineEdit *entry)
{
    if (const std::optional<QString> text = settings.get_text(key))
        entry->setText(*text);
}

void restore_flag(const settings::SettingsManager &settings, const QString &key, QCheckBox *box)
{
    if (const std::optional<bool> on = settings.get_flag(key))
        box->setChecked(*on);
}

} // namespace

void restore_choices(const settings::SettingsManager &settings, SourceList &sources,
                     ParameterPanel &panel)
{
    restore_text(settings, OUTPUT_FOLDER, sources.out_entry());
    restore_flag(settings, INCLUDE_SUBFOLDERS, sources.include_subfolders());

    if (const std::optional<QString> method = settings.get_text(SPLIT_METHOD)) {
        QRadioButton *const radios[] = {panel.equal_parts_radio(), panel.fixed_seconds_radio(),
                                        panel.random_seconds_radio(), panel.chapters_radio()};
        for (std::size_t i = 0; i < std::size(METHOD_NAMES); ++i) {
            if (METHOD_NAMES[i].second == *method)
                radios[i]->setChecked(true);
        }
    }
    restore_text(settings, PARTS, panel.parts_entry());
    restore_text(settings, SECONDS, panel.seconds_entry());
    restore_text(settings, RANDOM_MIN, panel.min_seconds_entry());
    restore_text(settings, RANDOM_MAX, panel.max_seconds_entry());
    restore_flag(settings, KEEP_LAST, panel.keep_last());
    restore_flag(settings, SNAP_SILENCE, panel.snap_silence_chk());
    restore_text(settings, SNAP_RADIUS, panel.snap_radius_entry());
    restore_text(settings, SILENCE_DB, panel.silence_db_entry());
    restore_text(settings, SILENCE_MIN, panel.silence_min_entry());
    restore_flag(settings, PIECE_REPORT, panel.piece_report_chk());

    if (const std::optional<std::int64_t> threads = settings.get_int(THREADS); threads && *threads >= 1) {
        // Fewer processors than when it was stored: as many as there are.
        QComboBox *combo = panel.thread_combo();
        const std::int64_t most = combo->count();
        combo->setCurrentIndex(static_cast<int>(std::min(*threads, most)) - 1);
    }
    restore_flag(settings, OPEN_FOLDER, panel.open_folder_var());
    restore_flag(settings, PRECISE_MODE, panel.precise_mode_chk());
    if (const std::optional<QString> preset = settings.get_text(ENCODE_PRESET)) {
        if (const int index = panel.encode_preset_combo()->findText(*preset); index >= 0)
            panel.encode_preset_combo()->setCurrentIndex(index);
    }
    restore_text(settings, ENCODE_CRF, panel.encode_crf_entry());
    restore_text(settings, AUDIO_BITRATE, panel.audio_bitrate_entry());
    restore_flag(settings, FAST_MODE, panel.fast_mode_chk());
}

void remember_choices(settings::SettingsManager &settings, const jobs::ParamSnapshot &params)
{
    const auto text = [](const QString &value) { return value.toStdString(); };
    settings.put(OUTPUT_FOLDER, text(params.out_entry));
    settings.put(INCLUDE_SUBFOLDERS, params.include_subfolders != 0);
    for (const auto &[method, name] : METHOD_NAMES) {
        if (method == params.split_method)
            settings.put(SPLIT_METHOD, text(name));
    }
    settings.put(PARTS, text(params.parts_entry));
    settings.put(SECONDS, text(params.seconds_entry));
    settings.put(RANDOM_MIN, text(params.min_seconds_entry));
    settings.put(RANDOM_MAX, text(params.max_seconds_entry));
    settings.put(KEEP_LAST, params.keep_last != 0);
    settings.put(SNAP_SILENCE, params.snap_silence_var != 0);
    settings.put(SNAP_RADIUS, text(params.snap_radius_entry));
    settings.put(SILENCE_DB, text(params.silence_db_entry));
    settings.put(SILENCE_MIN, text(params.silence_min_entry));
    settings.put(PIECE_REPORT, params.piece_report_var != 0);
    if (const std::optional<std::int64_t> threads = parse_whole_number(params.thread_var))
        settings.put(THREADS, *threads);
    settings.put(OPEN_FOLDER, params.open_folder_var != 0);
    settings.put(PRECISE_MODE, params.precise_mode_var != 0);
    settings.put(ENCODE_PRESET, text(params.encode_preset_var));
    settings.put(ENCODE_CRF, text(params.encode_crf_entry));
    settings.put(AUDIO_BITRATE, text(params.audio_bitrate_entry));
    settings.put(FAST_MODE, params.fast_mode_var != 0);
}

} // namespace mirdavel::ui
