#include "director.h"

// The program has no command line; its arguments are ignored.
int main(int, char**) { return runDirector(); }
