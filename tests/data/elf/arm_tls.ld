/* arm.ld with thread-local data in RAM before .data, loaded after the code in flash, and a
   PT_TLS segment for it. */
MEMORY {
  FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 256K
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 4K
}
PHDRS { text PT_LOAD; data PT_LOAD; bss PT_LOAD; tls PT_TLS; }
SECTIONS {
  .vectors : { *(.vectors) } >FLASH :text
  .text : { *(.text) } >FLASH :text
  .rodata : { *(.rodata) } >FLASH :text
  .tdata : { *(.tdata) } >RAM AT>FLASH :data :tls
  .data : { *(.data) } >RAM AT>FLASH :data
  .bss : { *(.bss) } >RAM :bss
  .calib 0x0003F000 : { *(.calib) } :NONE
  /DISCARD/ : { *(.ARM.attributes) }
}
