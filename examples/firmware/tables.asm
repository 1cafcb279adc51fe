; SPDX-License-Identifier: MIT
; Reads the DDS tuning words of iftable.inc and decades.inc one byte at a
; time through computed-goto tables and shows each byte on port B, every
; byte of both tables in order, then stops at "done". A table
; call takes the byte index in W; word k of a table starts at index 4 * k,
; least significant byte first.

        list      p=16f84
        #include  <p16f84.inc>

        __config  _XT_OSC & _WDT_OFF & _PWRTE_ON & _CP_OFF

index   equ       0x0C

        org       0x000
        goto      start

; Both tables lie in the first 256 words, so PCLATH stays 0.
IfWord
        addwf     PCL,f
        #include  "iftable.inc"

DecadesWord
        addwf     PCL,f
        #include  "decades.inc"
DecadesEnd

        if high(DecadesEnd - 1) != 0
          error "tables cross the first 256-word page"
        endif

if_bytes      equ DecadesWord - IfWord - 1
decades_bytes equ DecadesEnd - DecadesWord - 1

start
        bsf       STATUS,RP0
        clrf      TRISB & 0x7F          ; bank 1: the low seven address bits
        bcf       STATUS,RP0
        clrf      PCLATH

        clrf      index                 ; the IF word, least significant byte first
next_if
        movf      index,w
        call      IfWord
        movwf     PORTB
        incf      index,f
        movlw     if_bytes
        subwf     index,w
        btfss     STATUS,Z
        goto      next_if

        if decades_bytes > 0
        clrf      index
next
        movf      index,w
        call      DecadesWord
        movwf     PORTB
        incf      index,f
        movlw     decades_bytes
        subwf     index,w
        btfss     STATUS,Z
        goto      next
        endif

done
        goto      done

        end
