// What a timing comes to, for each variant: its time a pixel over every
// crop and layout against the reference's, its budget, and its slowest
// crop told apart from its fastest by what sets them apart (the first
// byte's alignment, the width, the layout), in words.
#pragma once

#include "check_types.h"

// Fills c.speed's variants from its timings and points its view at them;
// budget 0 for none.
void summarise_speed(plv_check& c, double budget);
