#pragma once

#include "split/split_settings.h"

#include <QString>
#include <QStringList>

#include <mutex>

namespace mirdavel::jobs {

// The values of the window's parameter controls, as the controls show them:
// entry and drop-down texts untrimmed and unparsed, check boxes as 0 or 1,
// the split method as the chosen radio button.
struct ParamSnapshot {
    QString out_entry;
    int include_subfolders = 0;
    split::SplitMethod split_method = split::SplitMethod::EqualParts;
    QString parts_entry = QStringLiteral("2");
    QString seconds_entry = QStringLiteral("10");
    QString min_seconds_entry = QStringLiteral("5");
    QString max_seconds_entry = QStringLiteral("15");
    int keep_last = 1;
    int snap_silence_var = 0;
    QString snap_radius_entry = QStringLiteral("5");
    QString silence_db_entry = QStringLiteral("-35");
    QString silence_min_entry = QStringLiteral("0.4");
    int piece_report_var = 0;
    QString trim_head_entry = QStringLiteral("0");
    QString trim_tail_entry = QStringLiteral("0");
    QString thread_var = QStringLiteral("4");
    int open_folder_var = 1;
    int precise_mode_var = 0;
    QString encode_preset_var = QStringLiteral("fast");
    QString encode_crf_entry = QStringLiteral("23");
    QString audio_bitrate_entry = QStringLiteral("192k");
    int fast_mode_var = 1;
};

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
