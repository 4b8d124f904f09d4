/*
 * Copies choices between the window's parameters and the settings. Both functions walk the same
 * parameter table and skip rows without a settings key, so a row's key and control kind decide
 * where its value is kept and in what form. Restoring writes to the widgets, or to the store for
 * rows without one; remembering reads a snapshot and passes over refused text. The two switches
 * have to agree on the stored type for a control kind, or a value written by one would not be read
 * back by the other.
 */
#include "ui/remembered_choices.h"

#include "common/number_text.h"
#include "jobs/entry_review.h"
#include "jobs/param_table.h"
#include "settings/settings_manager.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace mirdavel::ui {

using jobs::Control;
using jobs::ParamRow;

void restore_choices(const settings::SettingsManager &settings, const ControlLookup &control_of,
                     jobs::ParamStore &store)
{
    for (const ParamRow &row : jobs::param_table()) {
        if (!row.settings_key)
            continue;
        const QString key = QString::fromUtf8(row.settings_key);
        QObject *control = control_of(QString::fromUtf8(row.name));
        // The kind named in the row picks the cast below, so it has to match the widget that the
        // lookup returns for that name.
        switch (row.control) {
        case Control::LineEdit:
            if (const std::optional<QString> text = settings.get_text(key))
                qobject_cast<QLineEdit *>(control)->setText(*text);
            break;
        case Control::CheckBox:
            // The test is for presence, not for the value: a stored false still unticks a box that
            // is ticked by default.
            if (const std::optional<bool> on = settings.get_flag(key))
                qobject_cast<QCheckBox *>(control)->setChecked(*on);
            break;
        case Control::MethodGroup:
            if (const std::optional<QString> name = settings.get_text(key))
                check_method(qobject_cast<QButtonGroup *>(control), *name);
            break;
        case Control::PresetCombo:
            if (const std::optional<QString> text = settings.get_text(key)) {
                auto *combo = qobject_cast<QComboBox *>(control);
                // findText gives -1 for a text that is not in the list, and setting that index
                // would leave the combo with nothing chosen.
                if (const int index = combo->findText(*text); index >= 0)
                    combo->setCurrentIndex(index);
            }
            break;
        case Control::ThreadCombo:
            if (const std::optional<std::int64_t> count = settings.get_int(key); count && *count >= 1) {
                // Fewer processors than when it was stored: as many as there are.
                auto *combo = qobject_cast<QComboBox *>(control);
                const std::int64_t most = combo->count();
                // Entry n stands at index n - 1. With 8 entries, a stored 3 selects index 2, and a
                // stored 16 is cut to 8 and selects index 7.
                combo->setCurrentIndex(static_cast<int>(std::min(*count, most)) - 1);
            }
            break;
        case Control::None:
            if (const std::optional<QString> text = settings.get_text(key))
                store.set(row, *text);
            break;
        }
    }
}

void remember_choices(settings::SettingsManager &settings, const jobs::ParamSnapshot &params)
{
    // A value a job would refuse would greet the next run as a refusal:
    // the last good one stays in its place.
    const std::vector<jobs::EntryProblem> refused = jobs::review_every_entry(params).problems;
    // Problems name their parameter by pointer to member, so a row is matched by the snapshot
    // field it fills, not by its name.
    const auto is_refused = [&refused](QString jobs::ParamSnapshot::*field) {
        return std::any_of(refused.begin(), refused.end(),
                           [field](const jobs::EntryProblem &problem) { return problem.field == field; });
    };
    for (const ParamRow &row : jobs::param_table()) {
        if (!row.settings_key)
            continue;
        // Rows whose field is not a TextField skip the refusal check and go on to be stored.
        if (const auto *field = std::get_if<ParamRow::TextField>(&row.field); field && is_refused(*field))
            continue;
        const QString key = QString::fromUtf8(row.settings_key);
        const QString text = jobs::param_text(params, row);
        switch (row.control) {
        case Control::CheckBox:
            settings.put(key, text == QLatin1StringView("1"));
            break;
        case Control::ThreadCombo:
            // Text that is no whole number writes nothing, so the earlier count stays.
            if (const std::optional<std::int64_t> count = parse_whole_number(text))
                settings.put(key, *count);
            break;
        case Control::LineEdit:
        case Control::MethodGroup:
        case Control::PresetCombo:
        case Control::None:
            settings.put(key, text.toStdString());
            break;
        }
    }
}

} // namespace mirdavel::ui
