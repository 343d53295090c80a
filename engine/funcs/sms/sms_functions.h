// The SMS function (scope "sms"): send writes one record
// "<sms id>:<msid>:<validity>:<message>" and its zero byte into the mailslot
// of the SMS gateway Parvel ("\\.\mailslot\parvel\outgoing") and answers 1
// when the record went in whole, 0 when it could not (reported to the
// request as C010, not raised). It learns nothing of the message's fate.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kSmsFunctions[];
