# Data only, so that the host's assembler and a cross assembler both take it: the slots of the
# signature words as a firmware defines them, and objects that are not such a slot. The
# symbols named *_object and *_label are read by the insert-symbol tests.
	.section .text,"ax"
	.globl _start
_start:	.long 0x7C0802A6, 0x4E800020

	.section .rodata,"a"
	.globl table
	.type table, @object
	.size table, 8
table:	.long 0x01020304, 0xA5A5A5A5
# The words of C Flash and D Flash, 20 bytes of zeros until the tool writes them.
	.globl tolvane_slot
	.type tolvane_slot, @object
	.size tolvane_slot, 20
tolvane_slot:	.space 20
# The words of Optimized D Flash, erased.
	.globl dfo_slot
	.type dfo_slot, @object
	.size dfo_slot, 8
dfo_slot:	.fill 8, 1, 0xFF
	.globl short_object
	.type short_object, @object
	.size short_object, 16
short_object:	.space 16
# A static of this file; slot_other.s has one of the same name.
	.type twice, @object
	.size twice, 20
twice:	.space 20
# A label without a type or size.
code_label:	.long 0

	.section .data,"aw"
	.globl counter
	.type counter, @object
	.size counter, 4
counter:	.long 0x11223344
# Initialised data, loaded in flash after the constants: bytes 0x10 to 0x23.
	.globl data_object
	.type data_object, @object
	.size data_object, 20
data_object:	.byte 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19
	.byte 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23

	.section .bss,"aw",@nobits
	.globl bss_object
	.type bss_object, @object
	.size bss_object, 20
bss_object:	.space 20
