#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace mirdavel::ui {

// The three parameter sections of the window: split method and its entries,
// head and tail trimming, threads and cutting mode. It only lays them out;
// the window binds the controls to the parameter snapshot and places the
// sections.
class ParameterPanel : public QObject {
    Q_OBJECT
public:
    // `cpu_count` bounds the thread choices; `encoder_presets` fills the
    // preset drop-down.
    ParameterPanel(int cpu_count, const QStringList &encoder_presets, QObject *parent = nullptr);

    QWidget *split_section() const { return m_split_section; }
    QWidget *trim_section() const { return m_trim_section; }
    QWidget *behaviour_section() const { return m_behaviour_section; }
    // The cutting mode's two boxes in a row of their own, which the window
    // keeps in view with the start button; their notes and the encoder's
    // inputs stay in the behaviour section.
    QWidget *mode_row() const { return m_mode_row; }

    // The split method's buttons, with ids in the order of the methods of
    // the parameter table (0 to 5), which is the order shown.
    QButtonGroup *split_method() const { return m_split_method; }
    QRadioButton *equal_parts_radio() const { return m_equal_parts_radio; }
    QRadioButton *fixed_seconds_radio() const { return m_fixed_seconds_radio; }
    QRadioButton *random_seconds_radio() const { return m_random_seconds_radio; }
    QRadioButton *chapters_radio() const { return m_chapters_radio; }
    QRadioButton *cue_radio() const { return m_cue_radio; }
    QRadioButton *max_size_radio() const { return m_max_size_radio; }
    QLineEdit *parts_entry() const { return m_parts_entry; }
    QLineEdit *seconds_entry() const { return m_seconds_entry; }
    QLineEdit *min_seconds_entry() const { return m_min_seconds_entry; }
    QLineEdit *max_seconds_entry() const { return m_max_seconds_entry; }
    QLineEdit *max_size_entry() const { return m_max_size_entry; }
    QCheckBox *keep_last() const { return m_keep_last; }
    // Snapping to silences: the box and the entries it enables.
    QCheckBox *snap_silence_chk() const { return m_snap_silence_chk; }
    QLineEdit *snap_radius_entry() const { return m_snap_radius_entry; }
    QLineEdit *silence_db_entry() const { return m_silence_db_entry; }
    QLineEdit *silence_min_entry() const { return m_silence_min_entry; }
    QLineEdit *name_pattern_entry() const { return m_name_pattern_entry; }
    QCheckBox *piece_report_chk() const { return m_report_chk; }
    QCheckBox *piece_tags_chk() const { return m_tags_chk; }
    QLineEdit *trim_head_entry() const { return m_trim_head_entry; }
    QLineEdit *trim_tail_entry() const { return m_trim_tail_entry; }
    QPushButton *trim_only_btn() const { return m_trim_only_btn; }
    QComboBox *thread_combo() const { return m_thread_combo; }
    QLabel *cpu_label() const { return m_cpu_label; }
    QCheckBox *open_folder_var() const { return m_open_folder_var; }
    QCheckBox *precise_mode_chk() const { return m_precise_mode_chk; }
    QComboBox *encode_preset_combo() const { return m_encode_preset_combo; }
    QLineEdit *encode_crf_entry() const { return m_encode_crf_entry; }
    QLineEdit *audio_bitrate_entry() const { return m_audio_bitrate_entry; }
    QCheckBox *fast_mode_chk() const { return m_fast_mode_chk; }

    // The inputs a running job locks, as they are laid out.
    QList<QWidget *> job_locked_inputs() const;
    // The inputs that only precise mode uses.
    QList<QWidget *> encoder_inputs() const;

private:
    QWidget *build_split_section();
    QWidget *build_trim_section();
    QLayout *build_snap_row();
    QLayout *build_name_row();
    QWidget *build_behaviour_section(int cpu_count, const QStringList &encoder_presets);

    QButtonGroup *m_split_method = nullptr;
    QRadioButton *m_equal_parts_radio = nullptr;
    QRadioButton *m_fixed_seconds_radio = nullptr;
    QRadioButton *m_random_seconds_radio = nullptr;
    QRadioButton *m_chapters_radio = nullptr;
    QRadioButton *m_cue_radio = nullptr;
    QRadioButton *m_max_size_radio = nullptr;
    QCheckBox *m_report_chk = nullptr;
    QCheckBox *m_tags_chk = nullptr;
    QLineEdit *m_parts_entry = nullptr;
    QLineEdit *m_seconds_entry = nullptr;
    QLineEdit *m_min_seconds_entry = nullptr;
    QLineEdit *m_max_seconds_entry = nullptr;
    QLineEdit *m_max_size_entry = nullptr;
    QCheckBox *m_keep_last = nullptr;
    QCheckBox *m_snap_silence_chk = nullptr;
    QWidget *m_snap_inputs = nullptr;
    QLineEdit *m_snap_radius_entry = nullptr;
    QLineEdit *m_silence_db_entry = nullptr;
    QLineEdit *m_silence_min_entry = nullptr;
    QLineEdit *m_name_pattern_entry = nullptr;
    QLineEdit *m_trim_head_entry = nullptr;
    QLineEdit *m_trim_tail_entry = nullptr;
    QPushButton *m_trim_only_btn = nullptr;
    QComboBox *m_thread_combo = nullptr;
    QLabel *m_cpu_label = nullptr;
    QCheckBox *m_open_folder_var = nullptr;
    QCheckBox *m_precise_mode_chk = nullptr;
    QComboBox *m_encode_preset_combo = nullptr;
    QLineEdit *m_encode_crf_entry = nullptr;
    QLineEdit *m_audio_bitrate_entry = nullptr;
    QCheckBox *m_fast_mode_chk = nullptr;

    QWidget *m_split_section = nullptr;
    QWidget *m_trim_section = nullptr;
    QWidget *m_behaviour_section = nullptr;
    QWidget *m_mode_row = nullptr;
};

} // namespace mirdavel::ui
