// Where the window's parts stand, and how the file table and the log share
// the height the settings leave.
#include "app/audio_splitter_app.h"

#include "ui/form_widgets.h"
#include "ui/job_controls.h"
#include "ui/parameter_panel.h"
#include "ui/preview_strip.h"
#include "ui/section_scroller.h"
#include "ui/source_list.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace mirdavel::app {

namespace {

// Lines of the log in view however short the window gets, and as many of
// the settings; fewer while the preview strip is open.
constexpr int MIN_LOG_LINES = 4;
constexpr int MIN_LOG_LINES_BESIDE_PREVIEW = 2;
constexpr int MIN_FILE_ROWS_BESIDE_PREVIEW = 1;
// Between the file table's section and the preview strip.
constexpr int FILES_GAP = 6;

} // namespace

void AudioSplitterApp::build_layout(bool dnd_active, const std::optional<QString> &dnd_err)
{
    auto *outer = ui::padded(new QVBoxLayout(root), 10, 10, 10, 6);

    // The file table above, the settings, the buttons and the log below:
    // the user drags the line between them for more rows or more lines.
    m_files_splitter = new QSplitter(Qt::Vertical);
    m_files_splitter->setObjectName(QStringLiteral("files_splitter"));
    m_files_splitter->setChildrenCollapsible(false);
    // Under the file table, the chosen file's cuts as the settings plan
    // them: opened, the strip takes its room from the table's rows, and the
    // settings keep theirs. Folded it takes no room, and its button sits at
    // the end of the buttons' row.
    auto *files = new QWidget;
    auto *files_column = ui::padded(new QVBoxLayout(files), 0, 0, 0, 0);
    files_column->setSpacing(FILES_GAP);
    files_column->addWidget(m_sources->source_section(), 1);
    files_column->addWidget(m_preview);
    m_files_splitter->addWidget(files);

    auto *lower = new QWidget;
    auto *column = ui::padded(new QVBoxLayout(lower), 0, 0, 0, 0);
    // On a small screen the settings scroll, and the mode, the buttons, the
    // progress bar and the log below them stay in view.
    m_sections_scroller = new ui::SectionScroller({m_sources->output_section(), m_parameters->split_section(),
                                                   m_parameters->trim_section(), m_parameters->behaviour_section()},
                                                  8);
    column->addWidget(m_sections_scroller);
    column->addSpacing(6);
    m_mode_row = m_parameters->mode_row();
    column->addWidget(m_mode_row);
    column->addSpacing(4);
    column->addLayout(m_jobs->buttons_row());
    m_jobs->buttons_row()->addWidget(m_preview->fold_button());
    column->addSpacing(6);
    column->addWidget(m_jobs->progress());
    column->addSpacing(6);
    column->addWidget(m_jobs->log_section(), 1);
    keep_least_heights(false);
    // Opened on a small screen, the strip borrows from what the table, the
    // settings and the log keep in view at the least, so it fits there too.
    // The line between the table and the settings stays where it was: the
    // strip's room comes from the table's own part.
    connect(m_preview->fold_button(), &QToolButton::toggled, this, [this](bool open) {
        const QList<int> sizes = m_files_splitter->sizes();
        keep_least_heights(false);
        // Borrowed only where the two parts have no room to spare for the
        // strip beside what they keep otherwise.
        const int spare = sizes.value(0) - m_sources->source_section()->minimumSizeHint().height() + sizes.value(1)
            - m_files_splitter->widget(1)->minimumSizeHint().height();
        if (open && spare < m_preview->sizeHint().height() + FILES_GAP)
            keep_least_heights(true);
        m_files_splitter->setSizes(sizes);
    });
    m_files_splitter->addWidget(lower);
    // Height the window gains beyond the first goes to the log.
    m_files_splitter->setStretchFactor(0, 0);
    m_files_splitter->setStretchFactor(1, 1);
    outer->addWidget(m_files_splitter, 1);

    m_dnd_label = ui::coloured_label(
        dnd_status_text(true, DND_FLAVOR, dnd_active, dnd_err, DND_FLAVOR), "#64748b");
    outer->addSpacing(4);
    auto *status_line = ui::padded(new QHBoxLayout, 0, 0, 0, 0);
    status_line->addWidget(m_dnd_label, 1);
    status_line->addWidget(m_jobs->time_left_label());
    outer->addLayout(status_line);
}

void AudioSplitterApp::order_tab_stops()
{
    // Tab follows the window from the top, with the start button straight
    // after the file table: the list, the buttons' row, the settings, the
    // mode, the preview strip, the log. Parts moved into the splitter went
    // to the end of the focus chain; the chain is laid anew.
    QList<QWidget *> buttons;
    for (int i = 0; i < m_jobs->buttons_row()->count(); ++i) {
        if (QWidget *widget = m_jobs->buttons_row()->itemAt(i)->widget())
            buttons << widget;
    }
    const QList<QList<QWidget *>> parts = {{m_sources->source_section()}, buttons, {m_sections_scroller},
                                           {m_mode_row}, {m_preview}, {m_jobs->log_section()}};
    const auto within = [](QWidget *widget, const QList<QWidget *> &part) {
        return std::any_of(part.begin(), part.end(),
                           [widget](QWidget *top) { return top == widget || top->isAncestorOf(widget); });
    };
    QList<QWidget *> order;
    for (const QList<QWidget *> &part : parts) {
        for (QWidget *widget = root->nextInFocusChain(); widget != root; widget = widget->nextInFocusChain()) {
            if ((widget->focusPolicy() & Qt::TabFocus) && within(widget, part) && !order.contains(widget))
                order << widget;
        }
    }
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void AudioSplitterApp::keep_least_heights(bool preview_open)
{
    // Measured in the log's lines, the tallest of the window's.
    QPlainTextEdit *log = m_jobs->log_text();
    const int lines = (preview_open ? MIN_LOG_LINES_BESIDE_PREVIEW : MIN_LOG_LINES) * log->fontMetrics().lineSpacing();
    log->setMinimumHeight(lines + 2 * log->frameWidth());
    m_sections_scroller->setMinimumHeight(lines + 2 * m_sections_scroller->frameWidth());
    QTableView *table = m_sources->file_view();
    const int rows = preview_open ? MIN_FILE_ROWS_BESIDE_PREVIEW : ui::MIN_FILE_ROWS;
    table->setMinimumHeight(rows * table->verticalHeader()->defaultSectionSize()
                            + table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth());
}

int AudioSplitterApp::files_height_for(int rows) const
{
    const QTableView *table = m_sources->file_view();
    const QWidget *files = m_files_splitter->widget(0);
    // What the table's part holds beside its rows, as laid out now.
    const int around = files->height() - table->viewport()->height();
    return around + rows * table->verticalHeader()->defaultSectionSize();
}

void AudioSplitterApp::split_files_and_log()
{
    root->layout()->activate();
    const QList<int> sizes = m_files_splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total <= 0)
        return;
    const QWidget *lower = m_files_splitter->widget(1);
    const int lower_least = std::max(lower->minimumSizeHint().height(), lower->minimumHeight());
    const int files_least = m_files_splitter->widget(0)->minimumSizeHint().height();
    const int wanted = remembered_files_height(m_settings).value_or(files_height_for(FIRST_FILE_ROWS));
    const int files = std::max(files_least, std::min(wanted, total - lower_least));
    m_files_splitter->setSizes({files, total - files});
}

} // namespace mirdavel::app
