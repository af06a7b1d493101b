// Command-line option/value pairs and the usage text.
#pragma once

// Stores the text of every option pair in runSettings. Prints the usage text and ends with
// status 0 for no argument or a lone "-h"/"--help" (or "/?" on Windows); prints "tolvane
// VERSION" and ends with status 0 for a lone "--version"; ends with status 1 on a wrong
// argument count or an unknown option name.
void ParseArguments(int argc, const char* const* argv);

void PrintUsage();
