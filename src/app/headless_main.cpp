/*
 * Passes the arguments to RunHeadless and exits with its result.
 */
#include "app/headless_runner.h"

int main(int argc, char** argv) {
    return tessarin::RunHeadless(argc, argv);
}
