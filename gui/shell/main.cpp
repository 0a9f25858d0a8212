/*
 * Hands the command line to velkorMain(), whose result becomes the exit status.
 */
#include "gui/shell/startup.h"

int main(int argc, char **argv)
{
    return velkorMain(argc, argv);
}
