/* SPDX-License-Identifier: MIT */
/* The headers in a second translation unit, in the other order. */
#include "iftable.h"
#include "decades.h"

uint32_t second_unit_first_word(void);

uint32_t second_unit_first_word(void) { return tunetab_iftable[0]; }
