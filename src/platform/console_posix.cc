// A POSIX terminal shows UTF-8 as written: nothing to set.
#include "console.h"

void showUtf8OnConsole() {}
