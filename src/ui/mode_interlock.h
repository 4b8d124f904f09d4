#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QCheckBox;
class QWidget;

namespace mirdavel::settings {
class SettingsManager;
}

namespace mirdavel::ui {

// The two notices of fast mode.
extern const char FASTMODE_TOGGLE_MESSAGE[];
extern const char FASTMODE_PRERUN_MESSAGE[];

// The controls of the cutting mode that the interlock governs.
struct ModeControls {
    QCheckBox *precise_mode_chk = nullptr;
    QCheckBox *fast_mode_chk = nullptr;
    QList<QWidget *> encoder_inputs; // enabled in precise mode only
};

// Keeps precise and fast mode exclusive, enables the encoder inputs only in
// precise mode, and warns once that fast mode cuts video at keyframes: when
// fast mode is ticked, and before a run. "不再提示" is kept in `settings`.
class ModeInterlock : public QObject {
    Q_OBJECT
public:
    // Connects to the check boxes and applies the interlock once. The fast
    // box's value at start is set already, so it shows no notice.
    ModeInterlock(ModeControls controls, settings::SettingsManager &settings,
                  QWidget *dialog_parent, QObject *parent = nullptr);

    // Precise mode switches fast mode off and disables it; the encoder
    // inputs follow precise mode.
    void _apply_mode_controls_state();
    // The pre-run notice: true when the start may go on.
    bool _ensure_fastmode_tip_before_run();

    // Whether a notice, either one, was shown since the program started.
    bool tip_shown_this_session() const { return _fastmode_tip_shown_session; }

private:
    // The toggle notice, on every write of fast mode.
    void _on_fast_mode_toggle();
    // Writes fast mode without the toggle notice.
    void _set_fast_mode_internal(int value);

    ModeControls m_controls;
    settings::SettingsManager &m_settings;
    QPointer<QWidget> m_dialog_parent;
    bool _fastmode_tip_shown_session = false;
    bool _internal_fastmode_set = false;
};

} // namespace mirdavel::ui
