#pragma once

#include "jobs/params.h"

#include <QLabel>
#include <QString>
#include <QStringList>

// The line beside the start button: what the next job will do, so that
// choices kept from an earlier run never act unseen.
namespace mirdavel::ui {

// The cutting mode, the split method with its main value, and where the
// pieces go: "极速模式 · 按均等份数 2 份 · 输出到 …/split_output". With an
// empty output entry, the folder of the listed files when they share one.
QString job_summary_text(const jobs::ParamSnapshot &params, const QStringList &sources);

// The listed sources that precise mode would make lossy where the user
// may not expect it: lossless audio and audio books, told by their
// extension, in list order.
QStringList lossy_in_precise_mode(const QStringList &sources);

// What the summary adds in the warning colour when precise mode will
// re-encode such sources; empty when it will not.
QString lossy_warning(const jobs::ParamSnapshot &params, const QStringList &sources);
// The job's "[提示]" line for the same; empty when there is nothing to say.
QString lossy_hint(const jobs::ParamSnapshot &params, const QStringList &sources);

// A one-line label that shortens its text in the middle when the row is
// too narrow, keeping the whole text as its tool tip.
class SummaryLabel : public QLabel {
    Q_OBJECT
public:
    explicit SummaryLabel(QWidget *parent = nullptr);
    void set_summary(const QString &text, bool warning);
    QString summary() const { return m_text; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void show_elided();
    QString m_text;
};

} // namespace mirdavel::ui
