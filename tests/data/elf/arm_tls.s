@ Thread-local initialised data, linked with arm.s: its load address comes from the PT_TLS
@ segment.
	.section .tdata,"awT",%progbits
	.word 0xA1A2A3A4, 0xB1B2B3B4
