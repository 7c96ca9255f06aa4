#include "console.h"
#include "director.h"

// The program has no command line; its arguments are ignored. Its console
// lines are UTF-8.
int main(int, char**) {
  showUtf8OnConsole();
  return runDirector();
}
