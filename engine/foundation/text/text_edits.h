// Small in-place edits of engine text: path slashes, trimmed heap copies,
// and removing or replacing a run of characters.
//
// Positions and counts are byte counts; a position beyond the string's length
// changes nothing, and a negative count means "to the end".
#pragma once

#include "engine/foundation/text/gstr.h"

// Every '\' becomes '/', in place; nothing for null.
void BackslashesToSlashes(char* text);
// Every '/' becomes '\', in place; nothing for null.
void SlashesToBackslashes(char* text);

// A new NUL-terminated heap copy of `text`, freed with StrFree; null for
// null. `length` -1 copies up to the NUL; a given length never reads past the
// NUL either. With `trim`, blanks, tabs, CR and LF are skipped at the start
// before the length is applied, and cut from the end of the copy.
char* StrDupTrim(const char* text, bool trim, int length = -1);
// Frees a copy made by StrDupTrim and sets the pointer to null; nothing for null.
void StrFree(char** text);

// Removes `count` characters at `position`.
void StrRemove(GStr& text, int position, int count = -1);
// The characters before `position`, then `replacement`, then those after
// position + count.
void StrReplaceAt(GStr& text, int position, int count, const GStr& replacement);
