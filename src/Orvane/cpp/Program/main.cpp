/*
 * Hands argc and argv to TiraloProgram::run and returns its exit status.
 */
#include "TiraloProgram.h"

int main(int argc, char *argv[])
{
    return TiraloProgram::run(argc, argv);
}
