/*
 * Passes the command line to RunTolvane, which performs the whole run.
 */
#include "cli/driver.h"

int main(int argc, char** argv) {
  RunTolvane(argc, argv);
}
