#pragma once

#include "split/split_settings.h"

#include <QString>
#include <QStringList>

#include <mutex>

namespace mirdavel::jobs {

struct ParamRow;

// The values of the window's parameter controls, as the controls show them:
// entry and drop-down texts untrimmed and unparsed, check boxes as 0 or 1,
// the split method as the chosen radio button.
struct ParamSnapshot {
    // Every member at its row's default (param_table.cpp).
    ParamSnapshot();

    QString out_entry;
    int include_subfolders;
    split::SplitMethod split_method;
    QString parts_entry;
    QString seconds_entry;
    QString min_seconds_entry;
    QString max_seconds_entry;
    QString max_size_entry;
    int keep_last;
    int snap_silence_var;
    QString snap_radius_entry;
    QString silence_db_entry;
    QString silence_min_entry;
    int piece_report_var;
    int piece_tags_var;
    QString name_pattern_entry;
    QString trim_head_entry;
    QString trim_tail_entry;
    QString thread_var;
    int open_folder_var;
    int precise_mode_var;
    QString encode_preset_var;
    QString encode_crf_entry;
    QString audio_bitrate_entry;
    int fast_mode_var;
    // Seconds a tool may stay silent before it is ended; no window control.
    QString tool_silence_entry;
};

// A split job, or a trim-only batch over the same list.
enum class JobKind { Split, TrimOnly };

// The snapshot and the source list, shared between the UI thread, which
// writes them, and the job's threads, which copy them. `param_lock` is held
// only while one value is written or copied.
class ParamStore {
public:
    ParamSnapshot read_params() const
    {
        std::lock_guard lock(param_lock);
        return m_snapshot;
    }

    template <typename Member, typename Value>
    void set(Member ParamSnapshot::*field, Value value)
    {
        std::lock_guard lock(param_lock);
        m_snapshot.*field = std::move(value);
    }

    // A row's value from its text (set_param_text); false when the text
    // is no value of the row.
    bool set(const ParamRow &row, const QString &text);

    QStringList source_items() const
    {
        std::lock_guard lock(param_lock);
        return m_source_items;
    }

    void set_source_items(QStringList items)
    {
        std::lock_guard lock(param_lock);
        m_source_items = std::move(items);
    }

private:
    mutable std::mutex param_lock;
    ParamSnapshot m_snapshot;
    QStringList m_source_items;
};

} // namespace mirdavel::jobs
