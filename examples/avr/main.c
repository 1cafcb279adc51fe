/* SPDX-License-Identifier: MIT */
/* Prints every tuning word of iftable.h and decades.h over the UART of an
 * ATmega328P, read from flash, one line per word, then sleeps for good.
 * Build: avr-gcc -mmcu=atmega328p -DF_CPU=16000000UL -Os -I<tables> main.c
 * Run:   simavr -m atmega328p -f 16000000 a.out */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>
#include <stdint.h>

#define TUNETAB_ROM PROGMEM
#include "decades.h"
#include "iftable.h"

#define BAUD 9600
#include <util/setbaud.h>

static void uart_init(void) {
  UBRR0H = UBRRH_VALUE;
  UBRR0L = UBRRL_VALUE;
#if USE_2X
  UCSR0A |= _BV(U2X0);
#else
  UCSR0A &= ~_BV(U2X0);
#endif
  UCSR0B = _BV(TXEN0);
  UCSR0C = _BV(UCSZ01) | _BV(UCSZ00); /* 8N1 */
}

static void put(char c) {
  loop_until_bit_is_set(UCSR0A, UDRE0);
  UDR0 = c;
}

static void put_text(const char *text) {
  while (*text != '\0') put(*text++);
}

/* "name WORD" with the word in 8 upper-case hex digits. */
static void put_word(const char *name, uint32_t word) {
  int shift;
  put_text(name);
  put(' ');
  for (shift = 28; shift >= 0; shift -= 4) put("0123456789ABCDEF"[(word >> shift) & 0x0F]);
  put('\n');
}

int main(void) {
  /* In variables, not constants (which C++ folds): a table may be empty,
   * and i < 0 draws a warning. */
  uint8_t if_length = TUNETAB_IFTABLE_LENGTH;
  uint8_t decades_length = TUNETAB_DECADES_LENGTH;
  uint8_t i;
  uart_init();
  for (i = 0; i < if_length; ++i) {
    put_word("iftable.h", pgm_read_dword(&tunetab_iftable[i]));
  }
  for (i = 0; i < decades_length; ++i) {
    put_word("decades.h", pgm_read_dword(&tunetab_decades[i]));
  }
  loop_until_bit_is_set(UCSR0A, TXC0);
  cli();
  sleep_cpu(); /* with interrupts off: the end, also for a simulator */
  return 0;
}
