/*
 * Ties the window's controls to the rows of the parameter table, with the object name as the link.
 * name_param_control comes first: it names a control and shows the row's default. bind_params then
 * finds each control by that name, connects its change signal to a write of the store, and copies
 * the start value where the row asks for it. Values travel as text, so a check box is "1" or "0"
 * and a radio group is the stored name of its method.
 */
#include "ui/param_bindings.h"

#include "jobs/param_table.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <iterator>

namespace mirdavel::ui {

namespace {

using jobs::Control;
using jobs::ParamRow;

// The method a radio group stands for; with no button checked, the first.
split::SplitMethod chosen(const QButtonGroup *group)
{
    // checkedId is -1 with nothing checked, and ids that Qt assigns itself are negative too, so
    // both fall back to the first method.
    const int id = group->checkedId();
    return id >= 0 && static_cast<std::size_t>(id) < std::size(jobs::METHODS)
        ? jobs::METHODS[static_cast<std::size_t>(id)].method
        : jobs::METHODS[0].method;
}

} // namespace

void check_method(QButtonGroup *group, const QString &name)
{
    for (std::size_t id = 0; id < std::size(jobs::METHODS); ++id) {
        QAbstractButton *button = group->button(static_cast<int>(id));
        if (button && name == QLatin1StringView(jobs::METHODS[id].stored))
            button->setChecked(true);
    }
}

QObject *name_param_control(QObject *control, const char *name)
{
    const ParamRow *row = jobs::param_row(QString::fromUtf8(name));
    Q_ASSERT_X(row, "name_param_control", name);
    // The name comes from QObject, so a QButtonGroup, which is no widget, can carry it as well.
    control->setObjectName(QString::fromUtf8(name));
    const QString value = QString::fromUtf8(row->default_value);
    switch (row->control) {
    case Control::LineEdit:
        qobject_cast<QLineEdit *>(control)->setText(value);
        break;
    case Control::CheckBox:
        qobject_cast<QCheckBox *>(control)->setChecked(value == QLatin1StringView("1"));
        break;
    case Control::MethodGroup:
        check_method(qobject_cast<QButtonGroup *>(control), value);
        break;
    case Control::PresetCombo:
        qobject_cast<QComboBox *>(control)->setCurrentText(value);
        break;
    case Control::ThreadCombo: {
        auto *combo = qobject_cast<QComboBox *>(control);
        // The list holds 1 to n, so its count is its highest number: a default of 8 on a list of
        // four selects "4". The list must be filled before this runs.
        combo->setCurrentText(QString::number(std::min(value.toInt(), combo->count())));
        break;
    }
    case Control::None:
        break;
    }
    return control;
}

void bind_params(jobs::ParamStore &store, const ControlLookup &control_of, QObject *context,
                 std::function<void()> changed)
{
    for (const ParamRow &row : jobs::param_table()) {
        // The store holds its value from the start; nothing in the window changes it.
        if (row.control == Control::None)
            continue;
        QObject *control = control_of(QString::fromUtf8(row.name));
        Q_ASSERT_X(control, "bind_params", row.name);
        // Where asserts are compiled out, a row without a control is skipped and the store keeps
        // the value it has.
        if (!control)
            continue;
        // The current value, as the row's text, and its write on a change.
        std::function<QString()> value;
        // Holds references to the store and the table row, so both must outlive the connections;
        // `changed` is copied.
        const auto write = [&store, &row, changed](const QString &text) {
            store.set(row, text);
            if (changed)
                changed();
        };
        switch (row.control) {
        case Control::LineEdit: {
            auto *edit = qobject_cast<QLineEdit *>(control);
            value = [edit] { return edit->text(); };
            QObject::connect(edit, &QLineEdit::textChanged, context, write);
            break;
        }
        case Control::PresetCombo:
        case Control::ThreadCombo: {
            auto *combo = qobject_cast<QComboBox *>(control);
            value = [combo] { return combo->currentText(); };
            QObject::connect(combo, &QComboBox::currentTextChanged, context, write);
            break;
        }
        case Control::CheckBox: {
            auto *box = qobject_cast<QCheckBox *>(control);
            value = [box] { return QString::number(box->isChecked() ? 1 : 0); };
            QObject::connect(box, &QCheckBox::toggled, context,
                             [write](bool on) { write(QString::number(on ? 1 : 0)); });
            break;
        }
        case Control::MethodGroup: {
            auto *group = qobject_cast<QButtonGroup *>(control);
            // Must be assigned before the connect below, which copies `value` into its slot; the
            // local itself ends with this pass of the loop.
            value = [group] { return QString::fromUtf8(jobs::method_name(chosen(group)).stored); };
            // Only the newly checked button writes: one write per choice.
            QObject::connect(group, &QButtonGroup::buttonToggled, context,
                             [write, value](QAbstractButton *, bool checked) {
                                 if (checked)
                                     write(value());
                             });
            break;
        }
        case Control::None:
            break;
        }
        // Reads the control, not the default, so a thread count capped at 4 is stored as "4". This
        // write does not call `changed`.
        if (row.written_at_start)
            store.set(row, value());
    }
}

} // namespace mirdavel::ui
