# A few VLE instructions that add the words of a table, a table of constants, initialised data,
# zeroed data and calibration words linked outside every segment.
	.section .text,"ax"
	.globl _start
_start:
	e_lis 3, table@ha
	e_add16i 3, 3, table@l
	se_li 4, 0
	se_li 5, 4
	se_mtctr 5
1:	e_lwz 6, 0(3)
	se_add 4, 6
	se_addi 3, 4
	e_bdnz 1b
	e_lis 7, counter@ha
	e_stw 4, counter@l(7)
	se_blr

	.section .rodata,"a"
table:	.long 0x01020304, 0xA5A5A5A5, 0xFFFFFFFF, 0x00000000

	.section .data,"aw"
counter: .long 0x11223344
greeting: .asciz "flash"

	.section .bss,"aw",@nobits
buffer:	.space 256

	.section .calib,"a"
	.long 0xCAFEF00D, 0x0BADBEEF
