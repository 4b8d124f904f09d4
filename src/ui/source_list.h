#pragma once

#include "jobs/event_channel.h"
#include "ui/drop_target.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace mirdavel::jobs {
class ParamStore;
}

namespace mirdavel::ui {

// How the user picks files and folders; real dialogs where left empty.
struct SourceDialogs {
    std::function<QStringList()> choose_files;
    std::function<QString(const QString &title)> choose_folder;
};

// The output folder and the source list sections: what a job works on and
// where its pieces go. Keeps the store's source items and the list shown in
// step, from the dialogs, the clear button and drops.
class SourceList : public QObject {
    Q_OBJECT
public:
    // With `dnd_active`, the list and the output entry take drops.
    SourceList(jobs::ParamStore &store, bool dnd_active, SourceDialogs dialogs,
               QWidget *dialog_parent, QObject *parent = nullptr);

    QWidget *output_section() const { return m_output_section; }
    QWidget *source_section() const { return m_source_section; }

    QLineEdit *out_entry() const { return m_out_entry; }
    QPushButton *browse_btn() const { return m_browse_btn; }
    QPushButton *add_files_btn() const { return m_add_files_btn; }
    QPushButton *add_folder_btn() const { return m_add_folder_btn; }
    QPushButton *clear_btn() const { return m_clear_btn; }
    QCheckBox *include_subfolders() const { return m_include_subfolders; }
    QLabel *count_var() const { return m_count_var; }
    QListWidget *src_list() const { return m_src_list; }

    // Where lines for the log go (dropped paths that cannot be used).
    void set_log(std::function<void(const QString &)> log) { m_log = std::move(log); }

    void clear_source();
    void add_files();
    void add_folder();
    void choose_outdir();
    // Replaces the list with `paths`, repeats left out.
    void _set_source(const QStringList &paths);
    // Takes the selected files off the list (the Delete key).
    void remove_selected();

    // Each file's state in the current job, shown beside it in the list: the
    // job's files all wait at its start; a state stays on show until the
    // next job, and files that never ended lose theirs when the job ends.
    void show_job_files(const QStringList &files);
    void set_file_state(const QString &path, jobs::FileState state);
    void clear_unfinished_states();
    std::optional<jobs::FileState> file_state(const QString &path) const;
    // How far each file of the job has got: its duration, its pieces, its percent.
    void set_file_duration(const QString &path, double seconds);
    void set_file_pieces(const QString &path, qint64 written, qint64 planned);
    void set_file_progress(const QString &path, double percent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *build_output_section(bool dnd_active);
    QWidget *build_source_section(bool dnd_active);
    void _on_drop_replace(const DropData &drop);
    void _on_drop_outdir(const DropData &drop);
    void _append_source(const QStringList &paths);
    void _refresh_source_list();
    void _set_default_outdir_from_files(const QStringList &paths);
    void show_states();
    // Paths that were given but cannot be used are named, not dropped in
    // silence.
    void log_lines(const QStringList &lines) const;

    jobs::ParamStore &m_store;
    SourceDialogs m_dialogs;
    std::function<void(const QString &)> m_log;
    QPointer<QWidget> m_dialog_parent;

    QLineEdit *m_out_entry = nullptr;
    QPushButton *m_browse_btn = nullptr;
    QPushButton *m_add_files_btn = nullptr;
    QPushButton *m_add_folder_btn = nullptr;
    QPushButton *m_clear_btn = nullptr;
    QCheckBox *m_include_subfolders = nullptr;
    QLabel *m_count_var = nullptr;
    QListWidget *m_src_list = nullptr;
    QHash<QString, jobs::FileState> m_states;

    QWidget *m_output_section = nullptr;
    QWidget *m_source_section = nullptr;
};

} // namespace mirdavel::ui
