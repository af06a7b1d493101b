// One run of the tool, from the arguments to the exit status.
#pragma once

// Runs the command line: its checks (the checks file's, or the one check of the options), their
// report and files; prints the message of a run that fails. Returns the status that the process
// ends with, the new outputs kept or taken back already.
int RunTolvane(int argc, const char* const* argv);
