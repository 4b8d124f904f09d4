/*
 * Shows one file's waveform with the cuts planned for it, and plays the file from a cut that is
 * clicked. A new file, a rest after edits or opening the fold leads to request(), which hands the
 * file and a fresh snapshot to the preview's threads. Their answers are queued back to this
 * object's thread, where take_plan() and take_waveform() store them, renew the note and repaint.
 * The canvas keeps no data of its own and reads the strip's on each paint or pointer event.
 * m_asked and m_shown number the latest request and the latest answer taken, so late answers can
 * be told apart.
 */
#include "ui/preview_strip.h"

#include "common/error.h"
#include "jobs/entry_review.h"
#include "jobs/job_time.h"
#include "platform/process_runner.h"
#include "ui/form_widgets.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mirdavel::ui {

namespace {

// Settings typed key by key rest this long before the file is planned again.
constexpr int REST_MS = 150;
// In pixels. The waveform is drawn around the middle at 32 and reaches at most 28 up or down for a
// peak of 1.
constexpr int CANVAS_HEIGHT = 64;
// How near the pointer must be to a cut, in pixels.
constexpr double NEAR_PIXELS = 4.0;

// Why a job would refuse the entries its plan reads (the encoder's are
// no part of a plan); empty when it would take them.
QString refused_entries(const jobs::ParamSnapshot &params)
{
    // The review is that of a split job, so the strip refuses the same entries that starting one
    // would, less the two taken out below.
    jobs::EntryReview review = jobs::review_entries(jobs::JobKind::Split, params);
    // Problems are matched by the snapshot field they point to, not by their text. Another entry
    // that planning does not read has to be added here, or a bad value in it would keep the cuts
    // from being shown.
    std::erase_if(review.problems, [](const jobs::EntryProblem &problem) {
        return problem.field == &jobs::ParamSnapshot::encode_crf_entry
            || problem.field == &jobs::ParamSnapshot::audio_bitrate_entry;
    });
    return review.messages().join(QStringLiteral("；"));
}

const QColor BACKGROUND(0xf8, 0xfa, 0xfc);
const QColor WAVE(0x64, 0x74, 0x8b);
// Partly transparent, so the waveform drawn before it still shows through the shading.
const QColor LEFT_OUT(0x94, 0xa3, 0xb8, 110);
const QColor CUT(0xdc, 0x26, 0x26);
const QColor PLANNED(0x94, 0xa3, 0xb8);
const QColor KEYFRAME(0xea, 0x58, 0x0c);
const QColor TITLE(0x1e, 0x3a, 0x8a);

// A time as a cut's tip shows it: "1:02:03.250", "2:05.500".
QString clock_text(double seconds)
{
    // Rounding to whole milliseconds comes first, so a carry reaches the minutes: 59.9996 s
    // becomes 60000 ms and reads "1:00.000", not "0:60.000". A negative time reads as zero.
    const auto millis = static_cast<qint64>(std::llround(std::max(0.0, seconds) * 1000.0));
    const qint64 hours = millis / 3'600'000;
    // For 3723.25 s there are 3723250 ms: 1 hour, 62 whole minutes of which 2 are left over, and
    // 3250 ms, giving "1:02:03.250".
    const qint64 minutes = millis / 60'000 % 60;
    const double rest = static_cast<double>(millis % 60'000) / 1000.0;
    // The width of 6 counts the point and the three decimals, so 3.25 becomes "03.250".
    const QString tail = QStringLiteral("%1").arg(rest, 6, 'f', 3, QLatin1Char('0'));
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(tail);
    return QStringLiteral("%1:%2").arg(minutes).arg(tail);
}

} // namespace

// Where the strip is drawn, and where the pointer meets its cuts.
class PreviewCanvas : public QWidget {
public:
    explicit PreviewCanvas(PreviewStrip &strip) : m_strip(strip)
    {
        setFixedHeight(CANVAS_HEIGHT);
        // Without tracking, move events come only while a button is held, and the cursor would not
        // change over a cut.
        setMouseTracking(true);
        // Qt no longer clears the canvas before a paint, so paintEvent() has to fill the whole
        // area itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void draw_waveform(QPainter &painter, double length) const;
    void draw_plan(QPainter &painter, const split::FilePlan &plan) const;

    // The canvas goes into the strip's layout and so becomes its child; it does not live on
    // without the strip.
    PreviewStrip &m_strip;
};

// Paints from back to front: background, waveform, then the plan over it. Without a length there
// is no scale to place anything by, so only the background is drawn.
void PreviewCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), BACKGROUND);
    const std::optional<double> length = m_strip.length();
    if (!length)
        return;
    draw_waveform(painter, *length);
    if (m_strip.m_plan)
        draw_plan(painter, *m_strip.m_plan);
}

// Draws one upright line per pixel column. The scale is the strip's `length`, which may come from
// the plan, so the waveform can end before the right edge.
void PreviewCanvas::draw_waveform(QPainter &painter, double length) const
{
    const tools::Waveform *waveform = m_strip.m_waveform.get();
    if (!waveform || waveform->peaks.empty())
        return;
    const double middle = height() / 2.0;
    const double reach = height() / 2.0 - 4.0;
    const auto count = static_cast<double>(waveform->peaks.size());
    painter.setPen(WAVE);
    // Each column shows the loudest peak of the stretch it covers.
    for (int x = 0; x < width(); ++x) {
        // With 100 s over 500 pixels and 0.05 s per peak, column 0 covers peaks 0 to 3. Zoomed the
        // other way, with less than one peak per column, floor and ceil still give each column a
        // peak, and neighbours share it.
        const double from = length * x / width() / waveform->seconds_per_peak;
        const double to = length * (x + 1) / width() / waveform->seconds_per_peak;
        const auto first = static_cast<std::size_t>(std::clamp(std::floor(from), 0.0, count));
        const auto last = static_cast<std::size_t>(std::clamp(std::ceil(to), 0.0, count));
        // Columns beyond the last peak are clamped to an empty range and left blank; max_element
        // on it would return an end that must not be read.
        if (first >= last)
            continue;
        const float peak = *std::max_element(waveform->peaks.begin() + static_cast<std::ptrdiff_t>(first),
                                             waveform->peaks.begin() + static_cast<std::ptrdiff_t>(last));
        // At least half a pixel each way, so silence shows as a thin line rather than a gap.
        const double half = std::max(0.5, reach * peak);
        painter.drawLine(QPointF(x + 0.5, middle - half), QPointF(x + 0.5, middle + half));
    }
}

// Draws the shading first and the titles last, so that lines and text stay clear on top. It relies
// on paintEvent() having found a length.
void PreviewCanvas::draw_plan(QPainter &painter, const split::FilePlan &plan) const
{
    // The fallback of 0 is not reached while a length is known, which the caller has checked.
    const auto x = [this](double seconds) { return m_strip.x_of(seconds).value_or(0.0); };
    // What no piece takes (the trims, a dropped last stretch) is shaded.
    double covered = 0.0;
    const auto shade = [&](double from, double to) {
        if (to > from)
            painter.fillRect(QRectF(x(from), 0, x(to) - x(from), height()), LEFT_OUT);
    };
    // `covered` is the end of what the pieces have taken so far. In a file of 100 s with pieces
    // 5–50 and 50–90, the stretches 0–5 and 90–100 are shaded and nothing between. A plan without
    // pieces is left unshaded instead of greying the whole strip.
    if (!plan.pieces.empty()) {
        for (const split::Segment &piece : plan.pieces) {
            shade(covered, piece.start);
            covered = std::max(covered, piece.end);
        }
        shade(covered, *m_strip.length());
    }

    // Each move from where the cut was planned to where it snapped.
    for (const split::BoundaryMove &move : plan.moves) {
        painter.setPen(QPen(PLANNED, 1, Qt::DashLine));
        painter.drawLine(QPointF(x(move.from), 0), QPointF(x(move.from), height()));
        painter.setPen(QPen(CUT, 1.5));
        const double y = 6.0;
        painter.drawLine(QPointF(x(move.from), y), QPointF(x(move.to), y));
        // The arrowhead's strokes run back against the move: to the left of the tip when the cut
        // moved later, to the right when it moved earlier.
        const double side = move.to >= move.from ? -4.0 : 4.0;
        painter.drawLine(QPointF(x(move.to), y), QPointF(x(move.to) + side, y - 3));
        painter.drawLine(QPointF(x(move.to), y), QPointF(x(move.to) + side, y + 3));
    }

    // These lines come after the moves, so a snapped cut stands solid where its arrow ends.
    painter.setPen(QPen(CUT, 1.5));
    for (const double at : m_strip.cut_times())
        painter.drawLine(QPointF(x(at), 0), QPointF(x(at), height()));

    // Where fast mode really begins each piece of a video: its keyframe.
    if (plan.keyframe_starts) {
        // Each mark is a triangle on the bottom edge, 8 pixels wide and high, whose tip points at
        // the keyframe. It can stand apart from the cut line, which shows the planned time.
        painter.setPen(Qt::NoPen);
        painter.setBrush(KEYFRAME);
        for (const double at : *plan.keyframe_starts) {
            QPainterPath mark;
            mark.moveTo(x(at), height() - 8.0);
            mark.lineTo(x(at) - 4.0, height());
            mark.lineTo(x(at) + 4.0, height());
            mark.closeSubpath();
            painter.drawPath(mark);
        }
        painter.setBrush(Qt::NoBrush);
    }

    painter.setPen(TITLE);
    const QFontMetrics metrics = painter.fontMetrics();
    // Both sizes bound the loop, since a plan may carry fewer titles than pieces.
    for (std::size_t i = 0; i < plan.titles.size() && i < plan.pieces.size(); ++i) {
        // Leaves 3 pixels free at each side: a piece from x 100 to 160 has its title start at 103
        // with room for 54. Where fewer than two average characters fit, the title is left out.
        const double from = x(plan.pieces[i].start) + 3.0;
        const double room = x(plan.pieces[i].end) - from - 3.0;
        if (room < metrics.averageCharWidth() * 2)
            continue;
        painter.drawText(QPointF(from, height() - 6.0 - metrics.descent()),
                         metrics.elidedText(plan.titles[i], Qt::ElideRight, static_cast<int>(room)));
    }
}

// The tip depends on the cut under the pointer, so it is made here on demand. Returning true keeps
// QWidget from handling the event as well; away from a cut an earlier tip is taken down.
bool PreviewCanvas::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (const std::optional<double> cut = m_strip.cut_near(help->pos().x()))
            QToolTip::showText(help->globalPos(), m_strip.cut_tip(*cut), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// Uses the same cut_near() as the click, so the hand appears exactly where a click would play
// something.
void PreviewCanvas::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(m_strip.cut_near(event->position().x()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

// The point of release decides which cut is played, not the point of the press.
void PreviewCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (const std::optional<double> cut = m_strip.cut_near(event->position().x()))
            m_strip.listen_at(*cut);
    }
    QWidget::mouseReleaseEvent(event);
}

// `params` is kept as a function and called for each request, so a plan is made from the settings
// of that moment. The threads are started last, when the widgets their answers touch exist.
PreviewStrip::PreviewStrip(std::function<jobs::ParamSnapshot()> params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params))
{
    auto *layout = padded(new QVBoxLayout(this), 0, 6, 0, 0);
    // The button is left out of this layout: the strip hides itself when folded, and a button
    // inside it could not open it again.
    m_fold = new QToolButton;
    m_fold->setText(QCoreApplication::translate("Window", "切点预览"));
    const QKeySequence fold_key(Qt::ALT | Qt::Key_P);
    // Has to follow setText(), which replaces a button's shortcut with the one its text implies,
    // here none.
    m_fold->setShortcut(fold_key);
    m_fold->setToolTip(QCoreApplication::translate("Window", "在窗口中查看所选文件的波形和按当前参数规划的切点")
                       + QLatin1Char('\n')
                       + QCoreApplication::translate("Window", "快捷键：%1").arg(fold_key.toString(QKeySequence::NativeText)));
    m_fold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_fold->setCheckable(true);
    m_fold->setArrowType(Qt::UpArrow);
    m_note = coloured_label(QString(), "#475569");
    // The note holds file names and error texts, which must appear as they are even if they look
    // like markup.
    m_note->setTextFormat(Qt::PlainText);
    // A long note must not widen the window, so its width is ignored; show_note() puts the full
    // text in the tip.
    m_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_note);
    layout->addSpacing(4);
    m_canvas = new PreviewCanvas(*this);
    layout->addWidget(m_canvas);
    // Folded at first: a window on a small screen keeps its room for the
    // sections and the log.
    setVisible(false);
    // Opening asks anew because request() plans nothing while folded, so the plan still held may
    // belong to older settings.
    connect(m_fold, &QToolButton::toggled, this, [this](bool open) {
        m_fold->setArrowType(open ? Qt::DownArrow : Qt::UpArrow);
        setVisible(open);
        if (open)
            request();
    });

    m_rest = new QTimer(this);
    m_rest->setSingleShot(true);
    m_rest->setInterval(REST_MS);
    connect(m_rest, &QTimer::timeout, this, [this] { request(); });

    // Answers come on the preview's threads and are shown on this one.
    jobs::PreviewSinks sinks;
    // Runs on a worker thread. The plan is copied into the queued call, since the reference need
    // not outlive this one, and the members are touched only when the call runs on this object's
    // thread.
    sinks.plan = [this](std::uint64_t request, const split::FilePlan &plan) {
        QMetaObject::invokeMethod(this, [this, request, plan] { take_plan(request, plan); }, Qt::QueuedConnection);
    };
    sinks.waveform = [this](const jobs::WaveformResult &result) {
        QMetaObject::invokeMethod(this, [this, result] { take_waveform(result); }, Qt::QueuedConnection);
    };
    m_player = std::make_unique<jobs::LatestWork>(QStringLiteral("PreviewPlayer"));
    m_preview = std::make_unique<jobs::FilePreview>(std::move(sinks));
    show_note();
}

PreviewStrip::~PreviewStrip()
{
    // Their threads post to this object: they end while it is whole.
    m_preview.reset();
    m_player.reset();
}

QWidget *PreviewStrip::canvas() const
{
    return m_canvas;
}

// Drops everything known of the old file before asking, so its waveform, cuts and errors never
// appear under the new name. The same path again changes nothing, and an empty path leaves an
// empty strip.
void PreviewStrip::show_file(const QString &path)
{
    if (path == m_file)
        return;
    m_file = path;
    m_plan.reset();
    m_waveform.reset();
    m_waveform_error.clear();
    m_listen_error.clear();
    m_rest->stop();
    request();
}

// Each call starts the rest over: with changes at 0, 100 and 200 ms, the file is planned once, at
// 350 ms.
void PreviewStrip::settings_changed()
{
    if (!m_file.isEmpty())
        m_rest->start();
}

// True when no answer is awaited. A failed waveform counts as an answer, and a folded strip or one
// without a file waits for nothing.
bool PreviewStrip::settled() const
{
    if (m_file.isEmpty() || !m_fold->isChecked())
        return true;
    return !m_rest->isActive() && m_shown == m_asked && (m_waveform || !m_waveform_error.isEmpty());
}

void PreviewStrip::request()
{
    m_rest->stop();
    if (m_file.isEmpty() || !m_fold->isChecked()) {
        // Nothing is awaited any more, and an answer still on its way carries another number than
        // m_asked and is dropped.
        m_asked = m_shown;
        show_note();
        m_canvas->update();
        return;
    }
    const jobs::ParamSnapshot params = m_params();
    m_refused = refused_entries(params);
    // Cuts from the previous settings would mislead beside the refusal, so they go at once rather
    // than when the answer comes.
    if (!m_refused.isEmpty()) {
        m_plan.reset();
        m_canvas->update();
    }
    // Refused entries do not stop the request: it still brings the length and the waveform, and
    // its answer lets settled() become true. The answer cannot be taken before m_asked is set,
    // because it is queued for after this call.
    m_asked = m_preview->preview(m_file, jobs::job_settings(params));
    show_note();
}

// If requests 7 and 8 are out and 7 answers first, its length is still passed on, as that holds
// for its file whatever the settings, but its cuts are dropped. Only 8 moves m_shown and the
// display.
void PreviewStrip::take_plan(std::uint64_t request, const split::FilePlan &plan)
{
    // Any plan read its file's length, which the file table shows too.
    if (plan.duration)
        emit duration_read(plan.source, *plan.duration);
    // An answer to an earlier request, or about a file no longer shown.
    if (request != m_asked || plan.source != m_file)
        return;
    m_shown = request;
    // Planned with the reading's defaults in place of what was typed: no
    // cuts of a plan the job would never make.
    if (m_refused.isEmpty())
        m_plan = plan;
    else
        m_plan.reset();
    show_note();
    m_canvas->update();
    emit updated();
}

// Checked by path and not by request number: the waveform depends on the file alone, so one asked
// for under older settings is still good.
void PreviewStrip::take_waveform(const jobs::WaveformResult &result)
{
    if (result.path != m_file)
        return;
    m_waveform = result.waveform;
    m_waveform_error = result.error;
    show_note();
    m_canvas->update();
    emit updated();
}

// The scale for all that is drawn or pointed at. The plan's length goes first and the waveform's
// stands in until there is one; lengths of zero are passed over, so x_of() never divides by zero.
std::optional<double> PreviewStrip::length() const
{
    if (m_plan && m_plan->duration && *m_plan->duration > 0.0)
        return m_plan->duration;
    if (m_waveform && m_waveform->seconds() > 0.0)
        return m_waveform->seconds();
    return std::nullopt;
}

std::vector<double> PreviewStrip::cut_times() const
{
    std::vector<double> cuts;
    if (!m_plan)
        return cuts;
    for (const split::Segment &piece : m_plan->pieces) {
        cuts.push_back(piece.start);
        cuts.push_back(piece.end);
    }
    // Neighbouring pieces share a time, which sorting and unique() reduce to one. Pieces 5–40 and
    // 40–90 in a window 5–90 give 5, 40, 90, and the edges fall away below, leaving 40. Pieces
    // with a gap between them keep both times.
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // The window's edges are the trims' (shaded), no cut.
    std::erase_if(cuts, [this](double at) {
        return at <= m_plan->window.start || (m_plan->window.end && at >= *m_plan->window.end);
    });
    return cuts;
}

QString PreviewStrip::note() const
{
    return m_note->text();
}

// The first condition that holds gives the text, so the order is one of urgency: what prevents a
// plan, then errors, then progress, then the summary.
void PreviewStrip::show_note()
{
    QString text;
    if (m_file.isEmpty()) {
        text = QCoreApplication::translate("Window", "在上方列表中选中一个文件，即可在此看到它的切点");
    } else if (!m_refused.isEmpty()) {
        text = QCoreApplication::translate("Window", "无法规划：%1").arg(m_refused);
    } else if (m_plan && !m_plan->error.isEmpty()) {
        text = QCoreApplication::translate("Window", "无法规划：%1").arg(m_plan->error);
    } else if (!m_waveform_error.isEmpty()) {
        text = QCoreApplication::translate("Window", "无法读取波形：%1").arg(m_waveform_error);
    } else if (!m_listen_error.isEmpty()) {
        text = m_listen_error;
    } else if (m_plan && !m_plan->skipped.isEmpty()) {
        text = m_plan->skipped;
    } else if (m_shown != m_asked || !m_plan) {
        // A missing plan counts as planning too, so the branches after this one can read m_plan.
        text = QCoreApplication::translate("Window", "正在规划：%1").arg(QFileInfo(m_file).fileName());
    } else if (!m_waveform) {
        text = QCoreApplication::translate("Window", "正在读取波形：%1").arg(QFileInfo(m_file).fileName());
    } else {
        text = QCoreApplication::translate("Window", "%1：%2 段（指向切点看时间，点击试听）")
                   .arg(QFileInfo(m_file).fileName())
                   .arg(m_plan->pieces.size());
    }
    m_note->setText(text);
    m_note->setToolTip(text);
}

// The inverse of x_of(): with 100 s over 500 pixels, x 250 is 50 s. An `x` outside the canvas is
// not clamped and gives a time outside the file.
std::optional<double> PreviewStrip::seconds_at(double x) const
{
    const std::optional<double> whole = length();
    if (!whole || m_canvas->width() <= 0)
        return std::nullopt;
    return x / m_canvas->width() * *whole;
}

std::optional<double> PreviewStrip::x_of(double seconds) const
{
    const std::optional<double> whole = length();
    if (!whole)
        return std::nullopt;
    return seconds / *whole * m_canvas->width();
}

std::optional<double> PreviewStrip::cut_near(double x) const
{
    std::optional<double> nearest;
    // Starts at the limit and shrinks with each hit, so the nearest cut wins. With cuts at x 100
    // and 106 and the pointer at 104, the first is taken at distance 4 and then replaced by the
    // second at 2.
    double distance = NEAR_PIXELS;
    for (const double at : cut_times()) {
        const std::optional<double> cut_x = x_of(at);
        if (cut_x && std::abs(*cut_x - x) <= distance) {
            distance = std::abs(*cut_x - x);
            nearest = at;
        }
    }
    return nearest;
}

QString PreviewStrip::cut_tip(double seconds) const
{
    if (!m_plan)
        return {};
    // The piece that begins at the cut; at the end of the last, that one.
    const split::Segment *piece = nullptr;
    // Comparing doubles exactly works because `seconds` comes out of cut_times(), which copies the
    // pieces' own values. At 40 between 5–40 and 40–90 the first piece matches by its end, then
    // the second replaces it by its start.
    for (const split::Segment &each : m_plan->pieces) {
        if (each.start == seconds)
            piece = &each;
        else if (!piece && each.end == seconds)
            piece = &each;
    }
    QString tip = QCoreApplication::translate("Window", "切点 %1").arg(clock_text(seconds));
    if (piece) {
        tip += QLatin1Char('\n')
            + QCoreApplication::translate("Window", "片段 %1 – %2，时长 %3")
                  .arg(clock_text(piece->start), clock_text(piece->end), jobs::duration_text(piece->end - piece->start));
    }
    return tip;
}

void PreviewStrip::listen_at(double seconds)
{
    // A message from an earlier try must not stay up while a new one runs.
    m_listen_error.clear();
    show_note();
    // The player is looked for, and waited for, on a thread of its own.
    m_player->post([this, file = m_file, seconds] {
        QString failure;
        const QString player = tools::find_player();
        if (player.isEmpty()) {
            failure = QCoreApplication::translate("Window", "找不到 ffplay，无法试听；请把它放在 ffmpeg 旁边或加入 PATH");
        } else {
            try {
                // Blocks this worker until the player ends. A player that was killed is no failure
                // and leaves no message.
                const platform::RunResult result = platform::run_capture(tools::listen_command(player, file, seconds));
                if (result.exit_status != 0 && !result.ended_by_kill)
                    failure = QCoreApplication::translate("Window", "无法试听：%1")
                                  .arg(platform::run_failure_message(QStringLiteral("ffplay"), result));
            } catch (const std::exception &error) {
                failure = QCoreApplication::translate("Window", "无法试听：%1").arg(error_message(error));
            }
        }
        if (failure.isEmpty())
            return;
        // m_listen_error and the note belong to the strip's own thread, so the worker only posts
        // the text there.
        QMetaObject::invokeMethod(
            this,
            [this, failure] {
                m_listen_error = failure;
                show_note();
            },
            Qt::QueuedConnection);
    });
}

} // namespace mirdavel::ui
