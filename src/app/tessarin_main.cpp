/*
 * Passes the arguments to RunTessarin and exits with its result.
 */
#include "app/ui/tessarin_session.h"

int main(int argc, char** argv) {
    return tessarin::RunTessarin(argc, argv);
}
