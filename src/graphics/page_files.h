// The page built into the program, from src/graphics/page/ at build time.
#ifndef SHOTWRIGHT_PAGE_FILES_H_
#define SHOTWRIGHT_PAGE_FILES_H_

#include "graphics_server.h"

PageTexts builtInPage();

#endif  // SHOTWRIGHT_PAGE_FILES_H_
