/* SPDX-License-Identifier: MIT */
/* Prints every word of iftable.h and decades.h, one "name WORD" line each,
 * then the clock and its exact ratio; built by the host's C and C++
 * compilers with every warning an error. Both headers are included twice,
 * and in a second translation unit (second_unit.c), as a firmware's sources
 * would; with TUNETAB_EXTERN, tables_unit.c holds the arrays. */
#include <inttypes.h>
#include <stdio.h>

#include "decades.h"
#include "iftable.h"
#include "decades.h"
#include "iftable.h"

uint32_t second_unit_first_word(void);

int main(void) {
  const unsigned if_length = TUNETAB_IFTABLE_LENGTH;
  const unsigned decades_length = TUNETAB_DECADES_LENGTH;
  unsigned i;
  for (i = 0; i < if_length; ++i) printf("iftable.h %08" PRIX32 "\n", tunetab_iftable[i]);
  for (i = 0; i < decades_length; ++i) printf("decades.h %08" PRIX32 "\n", tunetab_decades[i]);
  printf("clock %.6f\n", TUNETAB_CLOCK_HZ);
#if defined(TUNETAB_CLOCK_HZ_INT) && TUNETAB_CLOCK_HZ_INT > 0
  printf("ratio %.0f/1\n", (double)TUNETAB_CLOCK_HZ_INT);
#elif defined(TUNETAB_CLOCK_HZ_NUM) && TUNETAB_CLOCK_HZ_DEN > 1
  printf("ratio %.0f/%.0f\n", (double)TUNETAB_CLOCK_HZ_NUM, (double)TUNETAB_CLOCK_HZ_DEN);
#endif
  return second_unit_first_word() == tunetab_iftable[0] ? 0 : 1;
}
