/* A stand-in for the sibling product's library, for the wrapper's and the link page's tests.
 *
 * Its "database" is UTF-8 text, one immunizer per line: "name;total;active". The list text is
 * the names, one per line. Check answers a line's numbers; a line whose active field is "fail"
 * makes Check answer false (with nonsense in the outputs). A database that starts with "fill"
 * makes the list text fill the whole buffer with no terminator. Without a database the text
 * functions answer false.
 *
 * Built three times: complete, without QuietlampCheck (STUB_WITHOUT_CHECK) and without the
 * required QuietlampGetLogText (STUB_WITHOUT_REQUIRED). */

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "shell/siblings/QuietlampLibraryExports.h"

#define EXPORT __attribute__((visibility("default")))

static char* database;
static size_t databaseSize;
static int32_t databaseCalls;

/* Test-only: how often the database was handed over. */
EXPORT int32_t QuietlampStubDatabaseCalls(void) { return databaseCalls; }

EXPORT void QuietlampSetDatabase(const void* data, int64_t sizeBytes)
{
    ++databaseCalls;
    free(database);
    database = malloc((size_t)sizeBytes + 1);
    if (database == NULL) {
        databaseSize = 0;
        return;
    }
    memcpy(database, data, (size_t)sizeBytes);
    database[sizeBytes] = '\0';
    databaseSize = (size_t)sizeBytes;
}

/* Line INDEX of the database (without its end), or NULL. */
static const char* FindLine(int32_t index, size_t* length)
{
    const char* line = database;
    const char* end = database + databaseSize;
    for (int32_t i = 0; line != NULL && line < end; ++i) {
        const char* next = memchr(line, '\n', (size_t)(end - line));
        const char* lineEnd = next != NULL ? next : end;
        if (i == index) {
            *length = (size_t)(lineEnd - line);
            return line;
        }
        line = next != NULL ? next + 1 : NULL;
    }
    return NULL;
}

/* Decodes one UTF-8 sequence at TEXT[*at] (well-formed input assumed: the tests write it). */
static uint32_t NextCodePoint(const unsigned char* text, size_t* at)
{
    uint32_t c = text[(*at)++];
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra > 0)
        c &= 0x3F >> extra;
    while (extra-- > 0)
        c = (c << 6) | (text[(*at)++] & 0x3F);
    return c;
}

static int Put(char16_t* buffer, size_t capacity, size_t* used, char16_t unit)
{
    if (*used >= capacity)
        return 0;
    buffer[(*used)++] = unit;
    return 1;
}

EXPORT QuietlampBool QuietlampGetImmunizerListText(char16_t* buffer, int32_t sizeBytes)
{
    const size_t capacity = (size_t)sizeBytes / sizeof(char16_t);
    size_t used = 0;
    if (database == NULL || capacity == 0)
        return 0;
    if (strncmp(database, "fill", 4) == 0) {
        for (size_t i = 0; i < capacity; ++i)
            buffer[i] = u'x';
        return 1;
    }
    for (int32_t index = 0;; ++index) {
        size_t length = 0;
        const char* line = FindLine(index, &length);
        if (line == NULL)
            break;
        const char* nameEnd = memchr(line, ';', length);
        const size_t nameLength = nameEnd != NULL ? (size_t)(nameEnd - line) : length;
        if (index > 0 && !Put(buffer, capacity, &used, u'\n'))
            return 0;
        for (size_t at = 0; at < nameLength;) {
            const uint32_t c = NextCodePoint((const unsigned char*)line, &at);
            if (c >= 0x10000) {
                if (!Put(buffer, capacity, &used, (char16_t)(0xD800 + ((c - 0x10000) >> 10))) ||
                    !Put(buffer, capacity, &used, (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF))))
                    return 0;
            } else if (!Put(buffer, capacity, &used, (char16_t)c)) {
                return 0;
            }
        }
    }
    return Put(buffer, capacity, &used, u'\0');
}

#ifndef STUB_WITHOUT_CHECK
EXPORT QuietlampBool QuietlampCheck(int32_t index, int32_t* total, int32_t* active)
{
    size_t length = 0;
    const char* line = FindLine(index, &length);
    if (line == NULL)
        return 0;
    char copy[256];
    if (length >= sizeof copy)
        return 0;
    memcpy(copy, line, length);
    copy[length] = '\0';
    char* field = strchr(copy, ';');
    if (field == NULL)
        return 0;
    *total = (int32_t)strtol(field + 1, &field, 10);
    if (*field != ';')
        return 0;
    if (strcmp(field + 1, "fail") == 0) {
        *total = 1000000;
        *active = 1000000;
        return 0;
    }
    *active = (int32_t)strtol(field + 1, NULL, 10);
    return 1;
}
#endif

/* Bound but never called by the program. */
#define UNCALLED(name) \
    EXPORT int32_t name(void) { return 0; }

UNCALLED(QuietlampImmunizerCount)
UNCALLED(QuietlampProtect)
UNCALLED(QuietlampUnProtect)
UNCALLED(QuietlampGetTotalCount)
UNCALLED(QuietlampGetProtectedCount)
UNCALLED(QuietlampGetUnprotectedCount)
UNCALLED(QuietlampGetImmunizerListDescriptionText)
UNCALLED(QuietlampGetImmunizerListLevelText)
UNCALLED(QuietlampGetImmunizerGroupsText)
UNCALLED(QuietlampGetGroupFreeText)
UNCALLED(QuietlampGetGroupNamesText)
UNCALLED(QuietlampGetGroupSlugsText)
UNCALLED(QuietlampGetStatusText)
#ifndef STUB_WITHOUT_REQUIRED
UNCALLED(QuietlampGetLogText)
#endif
UNCALLED(QuietlampGetDetailsText)
UNCALLED(QuietlampWriteRollback)
UNCALLED(QuietlampGetImmunizerIPListText)
UNCALLED(QuietlampGetImmunizerDomainListText)
UNCALLED(QuietlampGetIPImmunizerIndex)
UNCALLED(QuietlampSetHostsImmunizationMode)

__attribute__((destructor)) static void ReleaseDatabase(void) { free(database); }
