#include "cpu_features.h"

int processor_features() { return 0; }  // none of the x86-64 sets
