// The console the program writes its lines to, which takes them as UTF-8:
// on POSIX a terminal does so as it is (console_posix.cc); on Windows the
// console's output code page is set to UTF-8 (console_win32.cc).
#ifndef SHOTWRIGHT_CONSOLE_H_
#define SHOTWRIGHT_CONSOLE_H_

// Makes the console show UTF-8 as written; call once, before the first
// line. Never fails: a console that cannot be set (output to a file or a
// pipe has no code page) gets the same bytes all the same.
void showUtf8OnConsole();

#endif  // SHOTWRIGHT_CONSOLE_H_
