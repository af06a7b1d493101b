# A second file with a static named as one of slot.s, and the last object of the constants,
# whose size runs past their end.
	.section .rodata,"a"
	.type twice, @object
	.size twice, 20
twice:	.space 20
	.globl long_object
	.type long_object, @object
	.size long_object, 20
long_object:	.long 0x11111111
