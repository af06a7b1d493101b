/* Code in flash at 0x100000, data in RAM at 0x200000: the initialised data follow the code in
   flash. */
MEMORY {
  FLASH (rx) : ORIGIN = 0x00100000, LENGTH = 256K
  RAM (rwx) : ORIGIN = 0x00200000, LENGTH = 4K
}
PHDRS { text PT_LOAD; data PT_LOAD; bss PT_LOAD; }
SECTIONS {
  .text : { *(.text) } >FLASH :text
  .rodata : { *(.rodata) } >FLASH :text
  .data : { *(.data) } >RAM AT>FLASH :data
  .bss : { *(.bss) } >RAM :bss
  .calib 0x00140000 : { *(.calib) } :NONE
  /DISCARD/ : { *(.note.gnu.property) *(.dynamic) *(.dynsym) *(.dynstr) *(.hash) *(.gnu.hash) }
}
