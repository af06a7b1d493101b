/* Zeroed data in RAM at 0x200000, nothing in flash. */
MEMORY {
  RAM (rwx) : ORIGIN = 0x00200000, LENGTH = 4K
}
SECTIONS {
  .bss : { *(.bss) } >RAM
  /DISCARD/ : { *(.note.gnu.property) }
}
