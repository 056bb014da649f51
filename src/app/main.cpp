/*
 * Passes the command line to cSystemStartup::Run, whose result becomes the exit code.
 */
#include "shell/cSystemStartup.h"

int main(int argc, char* argv[])
{
    return cSystemStartup::Run(argc, argv);
}
