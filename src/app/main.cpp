/*
 * Starts the window program and returns runProgram's exit status unchanged.
 */
#include "app/program_entry.h"

int main(int argc, char** argv) { return nx::app::runProgram(argc, argv); }
