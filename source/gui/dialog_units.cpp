// Dialog units: the global record.
#include "gui/dialog_units.h"

namespace korvel::gui {

constinit DialogUnits DLU;

}  // namespace korvel::gui
