#ifndef QUIETLAMP_API_EXPORTS_H
#define QUIETLAMP_API_EXPORTS_H

/* The C interface of the sibling product's shared library, as this program calls it. Any library
 * that stands in for it must keep these names and, for the three functions declared below, these
 * signatures. Text is UTF-16 (char16_t: wchar_t is 32 bits wide on Linux); a size is in bytes.
 * This header is plain C so that the library can be written in either language. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

/* Non-zero means true. */
typedef int32_t QuietlampBool;

/* Measures immunizer INDEX (line INDEX of the immunizer list text): how many settings it covers
 * and how many of them are in force. */
QuietlampBool QuietlampCheck(int32_t index, int32_t* total, int32_t* active);

/* Writes the immunizer list, one immunizer per line, into BUFFER as UTF-16 text with a zero
 * terminator. BUFFER holds SIZE_BYTES bytes, terminator included; the library never writes
 * past them. */
QuietlampBool QuietlampGetImmunizerListText(char16_t* buffer, int32_t sizeBytes);

/* Hands the product's database over. The library copies what it needs before it returns. */
void QuietlampSetDatabase(const void* data, int64_t sizeBytes);

typedef QuietlampBool (*TQuietlampCheckFunction)(int32_t index, int32_t* total, int32_t* active);
typedef QuietlampBool (*TQuietlampTextFunction)(char16_t* buffer, int32_t sizeBytes);
typedef void (*TQuietlampSetDatabaseFunction)(const void* data, int64_t sizeBytes);

#ifdef __cplusplus
}
#endif

#endif
