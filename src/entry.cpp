#include <cstdio>

#include "main.h"

int main() { return chemins::runProgram({stdin, stdout, nullptr}); }
