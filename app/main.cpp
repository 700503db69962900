/*
 * Program entry: runs KodalMain on the command line and returns its exit code.
 */
#include "app/Kodal.h"

int main(int argc, char** argv)
{
    return KodalMain(argc, argv);
}
