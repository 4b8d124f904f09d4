/*
 * Builds the output folder and source file sections and keeps the list of files a job will take.
 * Paths from dialogs or drops are expanded to files, stripped of repeats, written to the store and
 * then shown through the table model. A sorting proxy between model and view changes what the user
 * sees without changing the list's order. Changes to the list end in show_count, which also tells
 * the owner, and the methods that make them return early while a job runs. File states, lengths
 * and progress go to the model alone.
 */
#include "ui/source_list.h"

#include "ui/param_bindings.h"

#include "jobs/params.h"
#include "ui/form_widgets.h"
#include "ui/source_table_model.h"
#include "sources/source_files.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace mirdavel::ui {

SourceList::SourceList(jobs::ParamStore &store, bool dnd_active, SourceDialogs dialogs,
                       QWidget *dialog_parent, QObject *parent)
    : QObject(parent), m_store(store), m_dialogs(std::move(dialogs)), m_dialog_parent(dialog_parent)
{
    // Dialogs passed in by the caller are kept; an empty one is replaced by Qt's own. From here on
    // both can be called without a check.
    if (!m_dialogs.choose_files) {
        m_dialogs.choose_files = [this] {
            return QFileDialog::getOpenFileNames(m_dialog_parent, QCoreApplication::translate("Window", "选择音视频文件"),
                                                 QString(), QCoreApplication::translate("Window", "媒体文件 (*.*)"));
        };
    }
    if (!m_dialogs.choose_folder) {
        m_dialogs.choose_folder = [this](const QString &title) {
            return QFileDialog::getExistingDirectory(m_dialog_parent, title);
        };
    }
    m_output_section = build_output_section(dnd_active);
    m_source_section = build_source_section(dnd_active);
}

QWidget *SourceList::build_output_section(bool dnd_active)
{
    auto *box = section(QCoreApplication::translate("Window", "输出目录"));
    auto *row = padded(new QHBoxLayout(box), 10, 10, 10, 10);
    m_out_entry = param_control(new QLineEdit, "out_entry");
    m_browse_btn = new QPushButton(QCoreApplication::translate("Window", "浏览…"));
    row->addWidget(m_out_entry, 1);
    row->addSpacing(6);
    row->addWidget(m_browse_btn);
    connect(m_browse_btn, &QPushButton::clicked, this, [this] { choose_outdir(); });
    if (dnd_active)
        new DropTarget(m_out_entry, [this](const DropData &drop) { _on_drop_outdir(drop); });
    return box;
}

QWidget *SourceList::build_source_section(bool dnd_active)
{
    auto *box = section(QCoreApplication::translate("Window", "源媒体文件"));
    // It takes the height the window gives its file table.
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *layout = padded(new QVBoxLayout(box), 10, 10, 10, 10);

    auto *row = padded(new QHBoxLayout, 0, 0, 0, 0);
    m_add_files_btn = new QPushButton(QCoreApplication::translate("Window", "添加文件…"));
    m_add_folder_btn = new QPushButton(QCoreApplication::translate("Window", "添加文件夹…"));
    m_clear_btn = new QPushButton(QCoreApplication::translate("Window", "清空"));
    // Read when a folder is added or something is dropped on the list, so ticking it later does
    // not change files already listed.
    m_include_subfolders = new QCheckBox(QCoreApplication::translate("Window", "包含子文件夹"));
    param_control(m_include_subfolders, "include_subfolders");
    m_count_var = coloured_label(QCoreApplication::translate("Window", "已选择 0 个文件"), "#475569");
    for (QPushButton *button : {m_add_files_btn, m_add_folder_btn, m_clear_btn}) {
        row->addWidget(button);
        row->addSpacing(6);
    }
    row->addSpacing(6);
    row->addWidget(m_include_subfolders);
    row->addStretch(1);
    row->addWidget(m_count_var);
    layout->addLayout(row);
    layout->addSpacing(6);
    connect(m_add_files_btn, &QPushButton::clicked, this, [this] { add_files(); });
    connect(m_add_folder_btn, &QPushButton::clicked, this, [this] { add_folder(); });
    // Alt and a letter, the same in every language: the texts stay as they are.
    for (const auto &[button, key] : {std::pair{m_add_files_btn, Qt::Key_F}, std::pair{m_add_folder_btn, Qt::Key_D}}) {
        // toString with NativeText below spells the keys as the platform does, so the tip matches
        // what the user finds on the keyboard.
        const QKeySequence keys(Qt::ALT | key);
        button->setShortcut(keys);
        button->setToolTip(QCoreApplication::translate("Window", "快捷键：%1").arg(keys.toString(QKeySequence::NativeText)));
    }
    connect(m_clear_btn, &QPushButton::clicked, this, [this] { clear_source(); });

    layout->addWidget(wrapped(coloured_label(
        QCoreApplication::translate("Window", "提示：可将文件或文件夹直接拖到下方列表中（拖入将覆盖当前列表）"), "#334155")));
    layout->addSpacing(6);

    m_model = new SourceTableModel(this);
    // Row numbers in the view are the proxy's and differ from the model's once a column is sorted.
    // Code that goes from a view index to a file therefore reads PATH_ROLE instead of using the
    // row.
    m_sorted = new SortedFiles(this);
    m_sorted->setSourceModel(m_model);

    m_file_view = new QTableView;
    m_file_view->setModel(m_sorted);
    m_file_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_file_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_file_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control rather than from cell to cell.
    m_file_view->setTabKeyNavigation(false);
    m_file_view->setFocusPolicy(Qt::StrongFocus);
    m_file_view->setWordWrap(false);
    m_file_view->setShowGrid(false);
    m_file_view->setAlternatingRowColors(true);
    // Long names are shortened in the middle, where they differ least; the
    // columns always fit, so no file's state hides behind a scroll bar.
    m_file_view->setTextElideMode(Qt::ElideMiddle);
    m_file_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_file_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QHeaderView *rows = m_file_view->verticalHeader();
    rows->hide();
    // One height for every row: nothing is measured per row.
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_file_view->fontMetrics().lineSpacing() + 2);
    QHeaderView *columns = m_file_view->horizontalHeader();
    columns->setStretchLastSection(false);
    columns->setHighlightSections(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    // This has to follow the call for all columns, which would otherwise set the name column back
    // to Interactive. Stretching makes it take the width the other columns leave.
    columns->setSectionResizeMode(SourceTableModel::NameColumn, QHeaderView::Stretch);
    const struct {
        int column;
        int chars;
    } widths[] = {{SourceTableModel::FolderColumn, 24}, {SourceTableModel::DurationColumn, 11},
                  {SourceTableModel::PiecesColumn, 9},  {SourceTableModel::StateColumn, 7},
                  {SourceTableModel::ProgressColumn, 6}};
    for (const auto &[column, chars] : widths)
        columns->resizeSection(column, text_width(m_file_view, chars));
    // Sorted by no column: the list's own order, the order the job takes;
    // a third click on a header returns to it.
    columns->setSortIndicator(-1, Qt::AscendingOrder);
    columns->setSortIndicatorClearable(true);
    // Enabling sorting sorts at once by the header's indicator, so the indicator must already be
    // -1; otherwise the table would start out sorted by a column.
    m_file_view->setSortingEnabled(true);
    // The window gives it what height it can spare (at least the rows that
    // it keeps, MIN_FILE_ROWS).
    m_file_view->setToolTip(QCoreApplication::translate("Window", "选中文件后按 Delete 键可将其移出列表"));
    m_file_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_file_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // exec blocks until the menu closes, and the pointer then deletes it. Without that, each
        // right click would leave another menu behind as a child of the view.
        const std::unique_ptr<QMenu> menu = file_menu();
        menu->exec(m_file_view->viewport()->mapToGlobal(at));
    });
    // The view draws no mark of its own while it has the focus, least of
    // all when empty: a frame in the highlight colour shows it.
    m_focus_frame = new QFocusFrame(box);
    QPalette marked = m_focus_frame->palette();
    marked.setColor(QPalette::WindowText, marked.color(QPalette::Highlight));
    m_focus_frame->setPalette(marked);
    m_focus_frame->hide();
    // The filter uses the focus frame, so the frame is made first. It sits on the view, which
    // receives focus and key events, while drops are taken by the viewport.
    m_file_view->installEventFilter(this);
    layout->addWidget(m_file_view);
    // Kept for set_job_running, which must not turn drops on after a job when they were not active
    // to begin with.
    m_dnd_active = dnd_active;
    if (dnd_active) {
        new DropTarget(m_file_view->viewport(),
                       [this](const DropData &drop) { _on_drop_replace(drop); });
    }
    return box;
}

void SourceList::clear_source()
{
    if (m_job_running)
        return;
    // The store is emptied first, because the refresh copies the store's list into the model.
    m_store.set_source_items({});
    _refresh_source_list();
}

void SourceList::add_files()
{
    // Checked before the dialog opens, so that none appears during a job. _append_source checks
    // again, since events are still handled while a dialog is open.
    if (m_job_running)
        return;
    const QStringList chosen = m_dialogs.choose_files();
    if (chosen.isEmpty())
        return;
    QStringList skipped;
    // The false means that subfolders are not searched, whatever the check box says; add_folder
    // passes the box's state instead. The skipped lines are filled during the expansion and logged
    // once the list has changed.
    _append_source(sources::_expand_to_files(chosen, false, &skipped));
    log_lines(skipped);
}

void SourceList::add_folder()
{
    if (m_job_running)
        return;
    const QString folder = m_dialogs.choose_folder(QCoreApplication::translate("Window", "选择文件夹"));
    if (folder.isEmpty())
        return;
    QStringList skipped;
    _append_source(sources::_expand_to_files({folder}, m_include_subfolders->isChecked(), &skipped));
    log_lines(skipped);
}

void SourceList::choose_outdir()
{
    const QString folder = m_dialogs.choose_folder(QCoreApplication::translate("Window", "选择输出目录"));
    // A cancelled dialog gives an empty string, and the entry then keeps its text.
    if (!folder.isEmpty())
        m_out_entry->setText(QDir::toNativeSeparators(folder));
}

void SourceList::_on_drop_replace(const DropData &drop)
{
    if (m_job_running)
        return;
    // The raw text is parsed only when the drop carries no ready list of paths. The list is
    // replaced here, even by nothing, before the result is examined.
    const QStringList files =
        replace_with_paths(drop.paths.isEmpty() ? sources::_parse_dnd_paths(drop.text) : drop.paths);
    // With no file there is no folder to derive, so the output entry and the remembered folder
    // stay as they are.
    if (files.isEmpty()) {
        log_lines({QCoreApplication::translate("Window", "[提示] 拖入的内容中没有可添加的媒体文件，源文件列表已清空")});
        return;
    }
    // Read before the next call overwrites the entry; the comparison below needs both values.
    const QString before = m_out_entry->text();
    _set_default_outdir_from_files(files);
    const QString after = m_out_entry->text();
    // A folder the user typed or chose gives way: say so, once.
    if (!before.isEmpty() && before != after && before != m_dropped_outdir) {
        log_lines({QCoreApplication::translate("Window", "[提示] 输出目录已由“%1”改为拖入的第一个文件所在的文件夹“%2”")
                       .arg(before, after)});
    }
    // Remembers the folder that a drop left in the entry. After a drop from /a, a drop from /b
    // changes the entry silently, because /a equals this value. If the user typed /x in between,
    // the second drop logs that /x was replaced.
    m_dropped_outdir = after;
}

void SourceList::_on_drop_outdir(const DropData &drop)
{
    const QStringList paths = drop.paths.isEmpty() ? sources::_parse_dnd_paths(drop.text) : drop.paths;
    // The first path that exists decides and the rest are ignored. A folder is taken as it is, a
    // file gives the folder it lies in, and if no path exists the entry is left alone.
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        const QString folder = info.isDir() ? path : QDir::toNativeSeparators(info.path());
        if (!folder.isEmpty())
            m_out_entry->setText(folder);
        return;
    }
}

QStringList SourceList::replace_with_paths(const QStringList &paths)
{
    QStringList skipped;
    const QStringList files = sources::_expand_to_files(paths, m_include_subfolders->isChecked(), &skipped);
    // Paths that do not exist and files passed over during expansion are reported together, before
    // the list changes.
    log_lines(sources::missing_paths_lines(paths) + skipped);
    _set_source(files);
    // This is the expanded list as it was before _set_source removed repeats. The drop handler
    // needs only its first entry and whether it is empty, and neither depends on repeats.
    return files;
}

void SourceList::log_lines(const QStringList &lines) const
{
    // Without a log function the lines are dropped.
    if (m_log) {
        for (const QString &line : lines)
            m_log(line);
    }
}

void SourceList::_append_source(const QStringList &paths)
{
    if (m_job_running || paths.isEmpty())
        return;
    QStringList added;
    QSet<QString> seen;
    for (const QString &path : paths) {
        // Compares with the list and with this batch, by exact text. With a and b listed, adding
        // b, c, c leaves just c in `added`, and the store gets a, b, c.
        if (!m_model->contains(path) && !seen.contains(path)) {
            seen.insert(path);
            added.append(path);
        }
    }
    if (added.isEmpty())
        return;
    // The model's paths are read before the new ones are appended to it; the other way round, the
    // store would hold the new files twice.
    m_store.set_source_items(m_model->paths() + added);
    m_model->append_paths(added);
    show_count();
}

void SourceList::_set_source(const QStringList &paths)
{
    if (m_job_running)
        return;
    // Keeps the first of equal paths, so a, b, a becomes a, b. Unlike in _append_source, an empty
    // list is accepted and clears everything.
    QStringList items;
    QSet<QString> seen;
    for (const QString &path : paths) {
        if (!seen.contains(path)) {
            seen.insert(path);
            items.append(path);
        }
    }
    m_store.set_source_items(items);
    _refresh_source_list();
}

void SourceList::_refresh_source_list()
{
    // The model is filled from the store, so a caller that replaces the list has to write the
    // store beforehand.
    m_model->set_paths(m_store.source_items());
    show_count();
}

void SourceList::show_count()
{
    m_count_var->setText(QCoreApplication::translate("Window", "已选择 %1 个文件").arg(m_model->paths().size()));
    // Callers update both the store and the model before they come here, so the owner's callback
    // finds the two in agreement.
    if (m_on_list_changed)
        m_on_list_changed();
}

QStringList SourceList::selected_files() const
{
    QSet<QString> chosen;
    for (const QModelIndex &index : m_file_view->selectionModel()->selectedRows())
        chosen.insert(index.data(SourceTableModel::PATH_ROLE).toString());
    QStringList files;
    // Walking the model's list gives the files in list order, not in the order of the sorted view
    // or of the clicks. With a, b, c listed and c selected before a, the result is a, c.
    for (const QString &path : m_model->paths()) {
        if (chosen.contains(path))
            files << path;
    }
    return files;
}

void SourceList::remove_selected()
{
    if (m_job_running)
        return;
    const QStringList chosen = selected_files();
    if (chosen.isEmpty())
        return;
    // A set keeps the test per file cheap when many rows are selected in a long list. The same set
    // goes to the model, so both sides lose the same files.
    const QSet<QString> gone(chosen.cbegin(), chosen.cend());
    QStringList items = m_model->paths();
    items.removeIf([&gone](const QString &path) { return gone.contains(path); });
    m_store.set_source_items(items);
    m_model->remove_paths(gone);
    show_count();
}

bool SourceList::eventFilter(QObject *watched, QEvent *event)
{
    // Focus events are only observed: they go on to the base class below, and the view still
    // handles them itself. Losing the focus also detaches the frame from the view.
    if (watched == m_file_view && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focus_frame->setWidget(event->type() == QEvent::FocusIn ? m_file_view : nullptr);
        m_focus_frame->setVisible(event->type() == QEvent::FocusIn);
    }
    if (watched == m_file_view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Backspace is the key labelled Delete on a Mac keyboard.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            remove_selected();
            // Returning true ends the key press here, so the view does not act on it as well. This
            // holds even when nothing was selected or a job is running.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SourceList::set_job_running(bool running)
{
    m_job_running = running;
    for (QPushButton *button : {m_add_files_btn, m_add_folder_btn, m_clear_btn})
        button->setEnabled(!running);
    // The view itself stays enabled, so rows can still be selected and scrolled during a job.
    // Drops come back afterwards only where they were active from the start.
    m_file_view->viewport()->setAcceptDrops(m_dnd_active && !running);
}

QString SourceList::chosen_file() const
{
    const QModelIndex current = m_file_view->currentIndex();
    // The current row can be one that is not selected, for instance after Ctrl and a click took it
    // out of the selection. In that case the first selected file in list order is used, or an
    // empty string if there is none.
    if (current.isValid() && m_file_view->selectionModel()->isRowSelected(current.row(), current.parent()))
        return current.data(SourceTableModel::PATH_ROLE).toString();
    const QStringList chosen = selected_files();
    return chosen.isEmpty() ? QString() : chosen.first();
}

std::unique_ptr<QMenu> SourceList::file_menu()
{
    auto menu = std::make_unique<QMenu>(m_file_view);
    // The two folder actions serve this one file, while removing acts on the whole selection.
    const QString file = chosen_file();
    QAction *remove = menu->addAction(QCoreApplication::translate("Window", "移出列表"), this,
                                      [this] { remove_selected(); });
    // Shows the key beside the entry and works while the menu exists; with the menu closed,
    // eventFilter handles the key.
    remove->setShortcut(QKeySequence::Delete);
    remove->setEnabled(!m_job_running && !file.isEmpty());

    // Worked out now and captured by value, so the action opens the folder of the file the menu
    // was made for, even if the selection changes.
    const QString source_folder = file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
    QAction *open_source = menu->addAction(QCoreApplication::translate("Window", "打开所在文件夹"), this,
                                           [this, source_folder] {
                                               if (m_open_folder)
                                                   m_open_folder(QDir::toNativeSeparators(source_folder));
                                           });
    open_source->setEnabled(!file.isEmpty());

    // Only a done file's pieces are known to stand where the job put them.
    const bool done = !file.isEmpty() && file_state(file) == jobs::FileState::Done;
    const QString output = done && m_output_folder_of ? m_output_folder_of(file) : QString();
    QAction *open_output = menu->addAction(QCoreApplication::translate("Window", "打开输出文件夹"), this,
                                           [this, output] {
                                               if (m_open_folder)
                                                   m_open_folder(output);
                                           });
    // Stays disabled when the file is not done, when there is no function to ask for the folder,
    // or when that function answers with nothing.
    open_output->setEnabled(!output.isEmpty());
    return menu;
}

void SourceList::show_job_files(const QStringList &files)
{
    // Like the setters below, this changes what the table shows about files and leaves the store's
    // list as it is.
    m_model->start_job(files);
}

void SourceList::set_file_state(const QString &path, jobs::FileState state)
{
    m_model->set_state(path, state);
}

void SourceList::clear_unfinished_states()
{
    m_model->clear_unfinished_states();
}

std::optional<jobs::FileState> SourceList::file_state(const QString &path) const
{
    return m_model->state(path);
}

void SourceList::set_file_duration(const QString &path, double seconds)
{
    m_model->set_duration(path, seconds);
}

void SourceList::set_file_pieces(const QString &path, qint64 written, qint64 planned)
{
    m_model->set_pieces(path, written, planned);
}

void SourceList::set_file_progress(const QString &path, double percent)
{
    m_model->set_progress(path, percent);
}

void SourceList::_set_default_outdir_from_files(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    const QString first = paths.first();
    // Takes whichever separator comes last, since a path may hold forward slashes where the
    // platform's own separator differs. The result is -1 when there is none.
    const qsizetype cut = std::max(first.lastIndexOf(QLatin1Char('/')),
                                   first.lastIndexOf(QDir::separator()));
    // "/music/a.mp3" has its last separator at 6 and gives "/music". "/a.mp3" has it at 0, where
    // cutting would leave nothing, so the root "/" is kept. A bare "a.mp3" gives an empty folder,
    // and the entry is not touched.
    const QString folder = cut <= 0 ? (cut == 0 ? first.left(1) : QString()) : first.left(cut);
    if (!folder.isEmpty())
        m_out_entry->setText(folder);
}

} // namespace mirdavel::ui
