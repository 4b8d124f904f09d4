/*
 * Builds labels, entries and frames without a parent; the layout or widget they are placed in
 * takes them over.
 */
#include "ui/form_widgets.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace mirdavel::ui {

int text_width(const QWidget *widget, int chars)
{
    // With a "0" 8 pixels wide, 10 characters give 8 * 10 + 14 = 94 pixels.
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 14;
}

QLineEdit *entry(const QString &value, int chars)
{
    auto *edit = new QLineEdit(value);
    edit->setFixedWidth(text_width(edit, chars));
    return edit;
}

// The tool tip is copied once, so the field needs its own before this call.
void add_labelled(QBoxLayout *row, const QString &label, QWidget *field)
{
    auto *name = new QLabel(label);
    // The label explains as its field does.
    name->setToolTip(field->toolTip());
    row->addWidget(name);
    row->addSpacing(6);
    row->addWidget(field);
}

QLabel *coloured_label(const QString &text, const char *colour)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1StringView(colour)));
    return label;
}

QLabel *wrapped(QLabel *label)
{
    label->setWordWrap(true);
    return label;
}

QGroupBox *section(const QString &title)
{
    return new QGroupBox(title);
}

} // namespace mirdavel::ui
