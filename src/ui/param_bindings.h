#pragma once

#include "jobs/params.h"

#include <QString>

#include <functional>

class QButtonGroup;
class QObject;

namespace mirdavel::ui {

// Makes `control` the window's control of the parameter table's row `name`:
// its object name, and the row's default as its value at start (the thread
// count no higher than the list offers).
QObject *name_param_control(QObject *control, const char *name);

template <typename Control>
Control *param_control(Control *control, const char *name)
{
    name_param_control(control, name);
    return control;
}

// Checks the button of the split method stored as `name` (METHODS order
// gives the ids); a name of no method checks none.
void check_method(QButtonGroup *group, const QString &name);

// Finds the window's control of a parameter table row by its object name.
using ControlLookup = std::function<QObject *(const QString &name)>;

// Binds every row of the parameter table to its control: writes each
// control's value at start (in table order, where the row asks for it) and
// keeps its snapshot field current on every change, calling `changed`
// after each write. The connections live as long as `context`.
void bind_params(jobs::ParamStore &store, const ControlLookup &control_of, QObject *context,
                 std::function<void()> changed = {});

} // namespace mirdavel::ui
