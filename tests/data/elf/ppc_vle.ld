/* C Flash at 0x40000, RAM at 0x40000000: the initialised data follow the code in flash. */
MEMORY {
  FLASH (rx) : ORIGIN = 0x00040000, LENGTH = 256K
  RAM (rwx) : ORIGIN = 0x40000000, LENGTH = 64K
}
PHDRS { text PT_LOAD; data PT_LOAD; bss PT_LOAD; }
SECTIONS {
  .text : { *(.text) } >FLASH :text
  .rodata : { *(.rodata) } >FLASH :text
  .data : { *(.data) } >RAM AT>FLASH :data
  .bss : { *(.bss) } >RAM :bss
  .calib 0x00070000 : { *(.calib) } :NONE
  /DISCARD/ : { *(.PPC.EMB.apuinfo) }
}
