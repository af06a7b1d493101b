/*
 * Holds the shared settings; static storage makes every option text start null.
 */
#include "cli/run_settings.h"

sRunSettings runSettings;
