#pragma once

#include <QString>

class QBoxLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

// Small builders shared by the window's sections, so every section measures
// and colours its controls the same way.
namespace mirdavel::ui {

// Widths of entries and drop-downs count average characters, as the layout
// was designed in them.
int text_width(const QWidget *widget, int chars);

// An entry showing `value`, `chars` characters wide.
QLineEdit *entry(const QString &value, int chars);

QLabel *coloured_label(const QString &text, const char *colour);

// The label, its lines wrapped where the window is too narrow for them.
QLabel *wrapped(QLabel *label);

// A label, a small gap and the field it names, added to a row; the label
// takes the field's tool tip.
void add_labelled(QBoxLayout *row, const QString &label, QWidget *field);

// A labelled frame around one section of the window.
QGroupBox *section(const QString &title);

// Sets the margins and takes away the layout's own spacing: the sections
// place every gap themselves.
template <typename Layout>
Layout *padded(Layout *layout, int left, int top, int right, int bottom)
{
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    return layout;
}

} // namespace mirdavel::ui
