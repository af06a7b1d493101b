// The result report: parameter summary and the sMISR initializer.
#pragma once

#include <cstdio>

#include "misr/misr.h"

// Writes the report for the run's settings and the given words to stream.
void PrintReport(std::FILE* stream, sMISR misr);
