#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace mirdavel::outputs {

// The file a segment pattern numbers `number`, read token by token as the
// segment muxer reads it ("%05d" or "%d"). A pattern without a placeholder
// names one file whatever the number.
QString numbered_file(const QString &pattern, std::int64_t number = 1);

// What one media-writing run writes, under its final names.
struct RunOutputs {
    enum class Kind {
        // A cut: `path` is the destination file.
        File,
        // A segment run: `path` is the numbered pattern ("%05d" or "%d"),
        // and the run writes its files from `start_number` on.
        Segments,
        // Several cuts of one run: `files` are their destinations, in the
        // order of the run's outputs, all in one folder; `path` is the last.
        Files,
        // Segment runs of several sources in one run: `files` are their
        // numbered patterns, in the order of the run's outputs, each
        // numbered from 1; `path` is the last.
        SegmentSets,
    };
    Kind kind = Kind::File;
    QString path;
    std::int64_t start_number = 1;
    // A segment run whose last file only marks where the next run goes on
    // keeps its first `keep` files; the others are dropped.
    std::optional<std::int64_t> keep;
    QStringList files;
    // The run's outputs take the places of its inputs (pieces re-tagged):
    // what stood there is the run's own source, not an earlier piece for
    // the trash.
    bool over_inputs = false;

    static RunOutputs file(const QString &path) { return {Kind::File, path, 1, std::nullopt, {}}; }
    static RunOutputs several(const QStringList &files)
    {
        return {Kind::Files, files.isEmpty() ? QString() : files.last(), 1, std::nullopt, files};
    }
    static RunOutputs over_inputs_of(const QStringList &files)
    {
        RunOutputs outputs = several(files);
        outputs.over_inputs = true;
        return outputs;
    }
    static RunOutputs segment_sets(const QStringList &patterns)
    {
        return {Kind::SegmentSets, patterns.isEmpty() ? QString() : patterns.last(), 1, std::nullopt, patterns};
    }
    static RunOutputs segments(const QString &pattern, std::int64_t start_number,
                               std::optional<std::int64_t> keep = std::nullopt)
    {
        return {Kind::Segments, pattern, start_number, keep, {}};
    }
    friend bool operator==(const RunOutputs &, const RunOutputs &) = default;
};

} // namespace mirdavel::outputs
