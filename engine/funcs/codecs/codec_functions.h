// The text codecs: base64, URL encoding, internationalised domain names,
// values as binary blobs, the safe "$[name]" substitution and the scrambled
// "&[...]" form of short texts.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kCodecFunctions[];
