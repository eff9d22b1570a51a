/*
 * Passes the arguments to cli_main and returns its result as the exit status.
 */
#include "cli/run.hpp"

int main(int argc, char** argv) { return tyvo::cli_main(argc, argv); }
