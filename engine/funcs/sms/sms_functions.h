// The SMS function (scope "sms"): send writes one record
// "<sms id>:<msid>:<validity>:<message>" and its zero byte into the mailslot
// of the SMS gateway Parvel ("\\.\mailslot\parvel\outgoing") and answers 1
// when the record went in whole, 0 when it could not (reported to the
// request as C010, not raised). It learns nothing of the message's fate.
// A recipient other than an optional '+' and digits (a ':' or a line break
// would change the record) raises S057 with "msid" before anything is sent.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kSmsFunctions[];
