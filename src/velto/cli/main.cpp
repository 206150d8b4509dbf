/*
 * Hands the process arguments to the command line and returns its status as the exit code.
 */
#include "velto/cli/command_line.h"

int main(int argc, char** argv) {
    return static_cast<int>(velto::runCommandLine(argc, argv));
}
