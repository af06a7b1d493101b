# Zeroed data and nothing else: an executable whose one allocated section has no bytes in the
# file, so that it gives no data to load.
	.section .bss,"aw",@nobits
buffer:	.space 256
