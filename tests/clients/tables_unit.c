/* SPDX-License-Identifier: MIT */
/* The one file of a program that holds the arrays, the program's other
 * files built with TUNETAB_EXTERN; on an AVR in flash. The clock's macros
 * serve #if. */
#ifdef __AVR__
#include <avr/pgmspace.h>
#define TUNETAB_ROM PROGMEM
#endif
#define TUNETAB_DEFINE
#include "iftable.h"
#include "decades.h"

#if defined(TUNETAB_CLOCK_HZ_INT)
#if TUNETAB_CLOCK_HZ_INT < 1000000UL || TUNETAB_CLOCK_HZ_INT > 4000000000UL
#error "the clock is not that of the test cases"
#endif
#elif defined(TUNETAB_CLOCK_HZ_NUM)
#if TUNETAB_CLOCK_HZ_NUM / TUNETAB_CLOCK_HZ_DEN < 1000000 || TUNETAB_CLOCK_HZ_DEN % 2 != 0
#error "the clock is not that of the test cases"
#endif
#else
#error "no clock for #if"
#endif
