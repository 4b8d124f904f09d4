#pragma once

#include <QString>

class QLineEdit;

// The mark on an entry whose value a job refused to start with: a red frame
// and the reason as the entry's tool tip, until the user changes its text.
namespace mirdavel::ui {

// The dynamic property that holds true while an entry is marked.
inline constexpr char ENTRY_PROBLEM_PROPERTY[] = "entryProblem";

void mark_entry_problem(QLineEdit *entry, const QString &message);
void clear_entry_problem(QLineEdit *entry);
bool has_entry_problem(const QLineEdit *entry);

// Gives the entry the focus, scrolled into view when it lies in a scroll
// area, so the user lands on what to mend.
void show_entry(QLineEdit *entry);

} // namespace mirdavel::ui
