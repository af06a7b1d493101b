/* tolvane: the expected MISR signatures of a flash array integrity check, for other programs.
 *
 * Every function returns 0 on success and 1 on failure. On failure, message receives the
 * message that the tolvane command line prints for the same failure, without the blank line
 * before it, the line after it that points to the usage text, and its final line end; it is
 * cut to message_size - 1 bytes and always ends with a NUL (nothing is written for a null
 * message or a message_size of 0). No function prints, ends the process or keeps state between
 * calls: two threads may call them at once, on the same tolvane_check too.
 *
 * Options are those of one check as a line of a checks file gives them after the check's name,
 * for example "-m 0x000F1A3C -t 1 -ba 0x08000000 -lo 0xFFF": the same names, the same values
 * (hexadecimal ones plainly written: one to eight digits after an optional 0x) and the same
 * messages. An input file is read as --input-format auto reads it: S-record, Intel HEX or ELF,
 * as its content says; its path is UTF-8 text on every platform, as the tool's arguments are. A
 * null options or path is an absent one, refused as the command line refuses it.
 *
 * words has room for TOLVANE_MAX_WORDS words; count may be null.
 */
#ifndef TOLVANE_TOLVANE_H
#define TOLVANE_TOLVANE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The functions that the shared library libtolvane exports; it exports nothing else. */
#if defined(__GNUC__)
#define TOLVANE_API __attribute__((visibility("default")))
#else
#define TOLVANE_API
#endif

/* The most signature words of a check: C Flash and D Flash give 5, Optimized D Flash 2. */
#define TOLVANE_MAX_WORDS 5

/* The flash types, as -t names them (cf or 0, df or 1, dfo or 2). */
#define TOLVANE_C_FLASH 0
#define TOLVANE_D_FLASH 1
#define TOLVANE_OPTIMIZED_D_FLASH 2

/* The signature words of the check's options over the input file at path: *count words (5, or
 * 2 for Optimized D Flash) in words[0] on, in the order of the report's initializer; the other
 * words are set to 0. On failure every word and *count are 0; so for tolvane_check_file and
 * tolvane_check_image. */
TOLVANE_API int tolvane_signatures(const char* options, const char* path, uint32_t words[5],
                                   size_t* count, char* message, size_t message_size);

/* A check whose options were read and validated once, for many inputs. */
typedef struct tolvane_check tolvane_check;

/* What a check reads: the array it checks and how its signatures are computed. */
typedef struct tolvane_check_info {
  int flash_type;         /* TOLVANE_C_FLASH, TOLVANE_D_FLASH or TOLVANE_OPTIMIZED_D_FLASH */
  uint32_t array_size;    /* bytes of the array, from the SIZE field of the MCR value */
  uint32_t array_address; /* global address of the array's first byte */
  size_t word_count;      /* signature words that the check gives: 5, or 2 */
  int sequential;         /* 1: the sequential address sequence, 0: the proprietary one */
} tolvane_check_info;

/* Reads and validates the options of one check into *check (null on failure), to be freed with
 * tolvane_check_free. */
TOLVANE_API int tolvane_check_create(const char* options, tolvane_check** check, char* message,
                                     size_t message_size);

/* Frees a check made by tolvane_check_create; a null check is nothing to free. */
TOLVANE_API void tolvane_check_free(tolvane_check* check);

/* The array and the computation of check. */
TOLVANE_API void tolvane_check_describe(const tolvane_check* check, tolvane_check_info* info);

/* The signature words of check over the input file at path, as tolvane_signatures gives them. */
TOLVANE_API int tolvane_check_file(const tolvane_check* check, const char* path, uint32_t words[5],
                                   size_t* count, char* message, size_t message_size);

/* The signature words of check over the content of its array as the device holds it: image[k]
 * the byte at array_address + k, 0xFF where the flash is erased; with interleaved banks the
 * content of the check's bank. An image of array_size bytes is the whole array; bytes past the
 * array lie outside it and are left out, as those of an input file are, and the flash that a
 * shorter image does not reach is erased. */
TOLVANE_API int tolvane_check_image(const tolvane_check* check, const uint8_t* image, size_t size,
                                    uint32_t words[5], size_t* count, char* message,
                                    size_t message_size);

#ifdef __cplusplus
}
#endif

#endif /* TOLVANE_TOLVANE_H */
