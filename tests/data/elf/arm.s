@ A Thumb routine that sums a table of constants into a counter, initialised data, zeroed data,
@ and calibration words linked outside every segment.
	.syntax unified
	.thumb
	.section .vectors,"a"
	.word 0x20001000, reset + 1

	.section .text,"ax"
	.globl reset
	.thumb_func
reset:
	ldr r0, =table
	movs r1, #0
	movs r2, #4
1:	ldr r3, [r0], #4
	adds r1, r1, r3
	subs r2, r2, #1
	bne 1b
	ldr r0, =counter
	str r1, [r0]
	b .
	.ltorg

	.section .rodata,"a"
table:	.word 0x01020304, 0xA5A5A5A5, 0xFFFFFFFF, 0x00000000

	.section .data,"aw"
counter: .word 0x11223344
greeting: .asciz "flash"

	.section .bss,"aw",%nobits
buffer:	.space 256

	.section .calib,"a"
	.word 0xCAFEF00D, 0x0BADBEEF
