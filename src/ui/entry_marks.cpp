#include "ui/entry_marks.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QVariant>

namespace mirdavel::ui {

namespace {

// The entry's own tool tip, kept while the reason stands in its place.
constexpr char SAVED_TOOL_TIP[] = "entryProblemSavedToolTip";

} // namespace

void mark_entry_problem(QLineEdit *entry, const QString &message)
{
    if (!has_entry_problem(entry)) {
        entry->setProperty(SAVED_TOOL_TIP, entry->toolTip());
        // The user's next change is the mend; a change back to the same
        // text is judged again at the next start.
        QObject::connect(entry, &QLineEdit::textChanged, entry, [entry] { clear_entry_problem(entry); },
                         Qt::SingleShotConnection);
    }
    entry->setProperty(ENTRY_PROBLEM_PROPERTY, true);
    entry->setToolTip(message);
    // Set on the entry alone and only while marked, so the window's own
    // look stays as it is everywhere else.
    entry->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #dc2626; background-color: #fef2f2; }"));
}

void clear_entry_problem(QLineEdit *entry)
{
    if (!has_entry_problem(entry))
        return;
    entry->setProperty(ENTRY_PROBLEM_PROPERTY, false);
    entry->setToolTip(entry->property(SAVED_TOOL_TIP).toString());
    entry->setStyleSheet(QString());
}

bool has_entry_problem(const QLineEdit *entry)
{
    return entry->property(ENTRY_PROBLEM_PROPERTY).toBool();
}

void show_entry(QLineEdit *entry)
{
    for (QWidget *parent = entry->parentWidget(); parent; parent = parent->parentWidget()) {
        // The viewport's parent is the scroll area.
        if (auto *area = qobject_cast<QScrollArea *>(parent)) {
            area->ensureWidgetVisible(entry);
            break;
        }
    }
    entry->setFocus(Qt::OtherFocusReason);
}

} // namespace mirdavel::ui
