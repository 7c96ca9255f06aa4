// The Windows console shows its output in its output code page, which
// begins as the system's OEM page: UTF-8 needs CP_UTF8.
#include <windows.h>

#include "console.h"

void showUtf8OnConsole() { SetConsoleOutputCP(CP_UTF8); }
