#pragma once

#include "jobs/event_channel.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <optional>
#include <vector>

namespace mirdavel::ui {

// The source list as a table: one row per listed file, in list order, with
// what the current job reports of it. The job's facts are kept by path, so
// that each report finds its row at once and touches that row alone.
class SourceTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, FolderColumn, DurationColumn, PiecesColumn, StateColumn, ProgressColumn, ColumnCount };
    // What a column sorts by: numbers as numbers, names as shown.
    static constexpr int SORT_ROLE = Qt::UserRole + 1;
    // The row's whole path, whatever the column.
    static constexpr int PATH_ROLE = Qt::UserRole + 2;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The listed paths, in list order.
    const QStringList &paths() const { return m_paths; }
    bool contains(const QString &path) const { return m_row_of.contains(path); }
    // Replaces the whole list; `paths` holds no repeats.
    void set_paths(const QStringList &paths);
    // Appends paths that are not listed yet, in one insertion.
    void append_paths(const QStringList &paths);
    void remove_paths(const QSet<QString> &paths);

    // A job has begun with these files, all waiting; what the last job
    // reported no longer holds, but the lengths read still do.
    void start_job(const QStringList &files);
    void set_state(const QString &path, jobs::FileState state);
    // The files that never ended lose their state and progress.
    void clear_unfinished_states();
    std::optional<jobs::FileState> state(const QString &path) const;
    void set_duration(const QString &path, double seconds);
    void set_pieces(const QString &path, qint64 written, qint64 planned);
    void set_progress(const QString &path, double percent);

private:
    // What the job reported of one file.
    struct Facts {
        std::optional<jobs::FileState> state;
        std::optional<double> duration;
        std::optional<double> progress;
        qint64 written = -1;
        qint64 planned = -1;
    };
    struct Row {
        QString name;
        QString folder;
    };

    QVariant display(int row, int column) const;
    QVariant sort_key(int row, int column) const;
    const Facts *facts_of(const QString &path) const;
    // Tells the view that one file's row changed, when it is listed.
    void row_changed(const QString &path);
    void all_facts_changed();
    void index_rows(qsizetype from);

    QStringList m_paths;
    std::vector<Row> m_rows;
    QHash<QString, int> m_row_of;
    QHash<QString, Facts> m_facts;
};

// The table's order when the user sorts it by a column: names and folders
// as the folder walk orders them (as file managers do), numbers as numbers.
// The list itself keeps its own order, the one a job takes.
class SortedFiles : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit SortedFiles(QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

} // namespace mirdavel::ui
