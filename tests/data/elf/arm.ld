/* Flash from address 0 (its segment's physical address is 0), RAM at 0x20000000: the
   initialised data follow the code in flash. */
MEMORY {
  FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 256K
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 4K
}
PHDRS { text PT_LOAD; data PT_LOAD; bss PT_LOAD; }
SECTIONS {
  .vectors : { *(.vectors) } >FLASH :text
  .text : { *(.text) } >FLASH :text
  .rodata : { *(.rodata) } >FLASH :text
  .data : { *(.data) } >RAM AT>FLASH :data
  .bss : { *(.bss) } >RAM :bss
  .calib 0x0003F000 : { *(.calib) } :NONE
  /DISCARD/ : { *(.ARM.attributes) }
}
