#pragma once

#include "jobs/file_preview.h"
#include "split/file_plan.h"
#include "tools/waveform.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QTimer;
class QToolButton;

namespace mirdavel::ui {

class PreviewCanvas;

// The look before the job at one file of the list: its waveform, what the
// trims and a dropped last stretch leave out, and the cuts that the
// current settings plan for it, drawn from the plan a job makes (snapped
// cuts with their moves, chapter titles at their marks, where fast mode
// really begins pieces of video). A pointer on a cut tells its time and
// its piece's length; a click plays a few seconds around it. The strip
// folds away with its button, which its owner places.
class PreviewStrip : public QWidget {
    Q_OBJECT
public:
    // `params` gives the parameters as they are now. Entries a job would
    // refuse plan nothing: the strip says why instead of drawing cuts.
    explicit PreviewStrip(std::function<jobs::ParamSnapshot()> params, QWidget *parent = nullptr);
    ~PreviewStrip() override;

    // The file to preview; empty for none.
    void show_file(const QString &path);
    // The settings changed: the plan follows shortly, once they rest.
    void settings_changed();

    QString file() const { return m_file; }
    // True when what is drawn answers the file and the settings as they
    // are: nothing is waited for.
    bool settled() const;
    // What is drawn, in source seconds.
    const std::optional<split::FilePlan> &plan() const { return m_plan; }
    std::vector<double> cut_times() const;
    bool has_waveform() const { return m_waveform != nullptr; }
    std::shared_ptr<const tools::Waveform> waveform() const { return m_waveform; }
    // The line above the strip: what it waits for, or why it shows nothing.
    QString note() const;
    // The text a pointer on the cut at `seconds` shows.
    QString cut_tip(double seconds) const;

    QToolButton *fold_button() const { return m_fold; }
    QWidget *canvas() const;

    // The time the x position of the canvas stands for, and back; nothing
    // while the file's length is unknown.
    std::optional<double> seconds_at(double x) const;
    std::optional<double> x_of(double seconds) const;
    // The cut drawn nearest to x, within a few pixels.
    std::optional<double> cut_near(double x) const;
    // Plays a few seconds around `seconds` (a click on a cut).
    void listen_at(double seconds);

signals:
    // Something new is drawn.
    void updated();
    // A plan read the length of `path`.
    void duration_read(const QString &path, double seconds);

private:
    friend class PreviewCanvas;

    void request();
    void take_plan(std::uint64_t request, const split::FilePlan &plan);
    void take_waveform(const jobs::WaveformResult &result);
    void show_note();
    std::optional<double> length() const;

    std::function<jobs::ParamSnapshot()> m_params;
    // Why the entries the plan reads were refused, at the last request.
    QString m_refused;
    QString m_file;
    std::uint64_t m_asked = 0;
    std::uint64_t m_shown = 0;
    std::optional<split::FilePlan> m_plan;
    std::shared_ptr<const tools::Waveform> m_waveform;
    QString m_waveform_error;
    QString m_listen_error;

    QToolButton *m_fold = nullptr;
    QLabel *m_note = nullptr;
    PreviewCanvas *m_canvas = nullptr;
    QTimer *m_rest = nullptr;
    // Last, so that their threads end before anything they post to goes.
    std::unique_ptr<jobs::LatestWork> m_player;
    std::unique_ptr<jobs::FilePreview> m_preview;
};

} // namespace mirdavel::ui
