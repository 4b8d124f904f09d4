#pragma once

#include "jobs/params.h"
#include "ui/param_bindings.h"

namespace mirdavel::settings {
class SettingsManager;
}

namespace mirdavel::ui {

// The choices a run leaves for the next, as members of settings.json beside
// the notice's own: every row of the parameter table with a settings key,
// in table order, in the form its control gives it.

// Puts the stored choices into the controls, and those of rows without a
// control into the store; a member that is missing, of the wrong type or
// not one of a control's choices leaves that control at its default. Run
// before the mode interlock watches the boxes, so that a restored fast mode
// shows no notice.
void restore_choices(const settings::SettingsManager &settings, const ControlLookup &control_of,
                     jobs::ParamStore &store);

// Stores the choices the controls hold, without saving the file. An entry
// whose value a job would refuse keeps the member it had.
void remember_choices(settings::SettingsManager &settings, const jobs::ParamSnapshot &params);

} // namespace mirdavel::ui
