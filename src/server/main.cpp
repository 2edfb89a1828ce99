/*
 * Passes the command line to ServerMain, which ends the process through exit() rather than
 * returning.
 */
#include "server/startup.h"

int main(int argc, char** argv) {
    return ServerMain(argc, argv);
}
