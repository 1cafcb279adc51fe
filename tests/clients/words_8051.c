/* SPDX-License-Identifier: MIT */
/* The headers compiled by sdcc for the 8051, the tables in code memory. */
#define TUNETAB_ROM __code
#include "iftable.h"
#include "decades.h"

#if !defined(TUNETAB_CLOCK_HZ_INT) && !(defined(TUNETAB_CLOCK_HZ_NUM) && TUNETAB_CLOCK_HZ_DEN > 1)
#error "no clock for #if"
#endif

volatile uint32_t word;

void main(void) {
  const unsigned char decades_length = TUNETAB_DECADES_LENGTH;
  unsigned char i;
  word = tunetab_iftable[0];
  for (i = 0; i < decades_length; ++i) word = tunetab_decades[i];
}
