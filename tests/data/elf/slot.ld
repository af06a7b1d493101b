/* Flash at 0x40000, RAM at 0x40000000: the initialised data follow the constants in flash.
   abs_slot is a linker-script address, which names no object. */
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
  abs_slot = 0x00044000;
  /DISCARD/ : { *(.PPC.EMB.apuinfo) *(.note.gnu.property) }
}
