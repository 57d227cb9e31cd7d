#include "alert/alert_state.h"

AlertState Alert{};

void ClearAlertState() {
  Alert = AlertState{};
}
