#pragma once

#include "jobs/event_channel.h"
#include "ui/drop_target.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QFocusFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QWidget;

namespace mirdavel::jobs {
class ParamStore;
}

namespace mirdavel::ui {

class SortedFiles;
class SourceTableModel;

// Rows of the file table in view however short the window gets, with
// the preview strip folded.
inline constexpr int MIN_FILE_ROWS = 3;

// How the user picks files and folders; real dialogs where left empty.
struct SourceDialogs {
    std::function<QStringList()> choose_files;
    std::function<QString(const QString &title)> choose_folder;
};

// The output folder and the source list sections: what a job works on and
// where its pieces go. Keeps the store's source items and the file table in
// step, from the dialogs, the clear button, the Delete key, the table's menu
// and drops. While a job runs the list stays as the job found it.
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
    // The files, one row each, with what the job reports of them.
    QTableView *file_view() const { return m_file_view; }

    // Where lines for the log go (dropped paths that cannot be used).
    void set_log(std::function<void(const QString &)> log) { m_log = std::move(log); }
    // Opens a folder in the file manager (the table's menu).
    void set_open_folder(std::function<void(const QString &)> open) { m_open_folder = std::move(open); }
    // Where a file's pieces went in the job on show; empty when unknown.
    void set_output_folder_of(std::function<QString(const QString &)> folder_of)
    {
        m_output_folder_of = std::move(folder_of);
    }

    // Told after each change of the list.
    void on_list_changed(std::function<void()> hook) { m_on_list_changed = std::move(hook); }

    // While a job runs, the list cannot change: the buttons that change it
    // are off, and Delete, the menu's removal and drops are refused.
    void set_job_running(bool running);
    bool job_running() const { return m_job_running; }

    // The menu of the table's selection: remove, open the file's folder,
    // open the output folder of a done file.
    std::unique_ptr<QMenu> file_menu();

    void clear_source();
    void add_files();
    void add_folder();
    void choose_outdir();
    // Replaces the list with `paths`, repeats left out.
    void _set_source(const QStringList &paths);
    // Replaces the list with the media files of `paths`, as a drop onto it
    // does: folders walked, repeats and non-media left out, paths that
    // cannot be used named in the log. Gives the files listed.
    QStringList replace_with_paths(const QStringList &paths);
    // Takes the selected files off the list (the Delete key).
    void remove_selected();
    // The selected files, in list order.
    QStringList selected_files() const;
    // The file the menu and the preview act on: the current row's, else
    // the first selected; empty when none is selected.
    QString chosen_file() const;

    // Each file's state in the current job, shown beside it in the list: the
    // job's files all wait at its start; a state stays on show until the
    // next job, and files that never ended lose theirs when the job ends.
    void show_job_files(const QStringList &files);
    void set_file_state(const QString &path, jobs::FileState state);
    void clear_unfinished_states();
    std::optional<jobs::FileState> file_state(const QString &path) const;
    // What the job learns of a file as it goes; each touches its row alone.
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
    void show_count();
    void _set_default_outdir_from_files(const QStringList &paths);
    // Paths that were given but cannot be used are named, not dropped in
    // silence.
    void log_lines(const QStringList &lines) const;

    jobs::ParamStore &m_store;
    SourceDialogs m_dialogs;
    std::function<void(const QString &)> m_log;
    std::function<void(const QString &)> m_open_folder;
    std::function<QString(const QString &)> m_output_folder_of;
    std::function<void()> m_on_list_changed;
    QPointer<QWidget> m_dialog_parent;

    QLineEdit *m_out_entry = nullptr;
    QPushButton *m_browse_btn = nullptr;
    QPushButton *m_add_files_btn = nullptr;
    QPushButton *m_add_folder_btn = nullptr;
    QPushButton *m_clear_btn = nullptr;
    QCheckBox *m_include_subfolders = nullptr;
    QLabel *m_count_var = nullptr;
    QTableView *m_file_view = nullptr;
    QFocusFrame *m_focus_frame = nullptr;
    SourceTableModel *m_model = nullptr;
    SortedFiles *m_sorted = nullptr;
    bool m_dnd_active = false;
    bool m_job_running = false;
    // The output folder that the last drop put in, so that only a folder the
    // user typed or chose is worth a word when a drop replaces it.
    QString m_dropped_outdir;

    QWidget *m_output_section = nullptr;
    QWidget *m_source_section = nullptr;
};

} // namespace mirdavel::ui
