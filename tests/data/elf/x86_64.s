# A routine that sums a table of constants into a counter, initialised data, zeroed data, and
# calibration words linked outside every segment; linked as a shared object.
	.section .text,"ax"
	.globl sum
sum:
	leaq table(%rip), %rsi
	xorl %eax, %eax
	movl $4, %ecx
1:	addl (%rsi), %eax
	addq $4, %rsi
	loop 1b
	movl %eax, counter(%rip)
	ret

	.section .rodata,"a"
table:	.long 0x01020304, 0xA5A5A5A5, 0xFFFFFFFF, 0x00000000

	.section .data,"aw"
counter: .long 0x11223344
greeting: .asciz "flash"

	.section .bss,"aw",@nobits
buffer:	.space 256

	.section .calib,"a"
	.long 0xCAFEF00D, 0x0BADBEEF
