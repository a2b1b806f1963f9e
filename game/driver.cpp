#include "game/driver.h"
int RunGame() { return 0; }
