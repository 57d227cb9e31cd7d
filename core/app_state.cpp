#include "core/app_state.h"

AppState App{};

void ClearAppState() {
  App = AppState{};
}
