/*
 * Ties each error function's script name to its handler in the errors namespace, along with the
 * argument count, the argument types and the help text.
 */
#include "engine/funcs/errors/error_functions.h"

#include "engine/funcs/errors/error_handlers.h"

// A name has one row for each number of arguments it takes. Both assert rows lead to the same
// handler, which looks at the argument count to choose between the caller's message and its own.
// The row with a null name marks the end, so new rows go above it. The type list must have as many
// entries as the count before it.
const FuncTableEntry kErrorFunctions[] = {
    {"error_categories", errors::Categories, 0, {},
     {"", "The list of the code letters that have an error catalogue, in character order."}},
    {"error_codes", errors::Codes, 1, {ZEN_STRING},
     {"letter",
      "Every entry of letter's catalogue (exact case) from 1 on, named by its code: a hash of its fields with "
      "raw_error and raw_info, the unexpanded templates."}},
    {"error_format_msg", errors::FormatMessage, 1, {ZEN_STRING},
     {"code",
      "The error list (code, type, level, field, error, info, debug, location) of code (\"S004\"), its texts "
      "expanded: the application's error text in the request's language first, then the built-in catalogue; undef "
      "when neither has it."}},
    {"error_addrow", errors::AddRow, 1, {ZEN_LIST},
     {"error",
      "Adds the error list (code, error, info, ...) to the request's errors, which shows and logs it as any other; "
      "without a request it goes to the error log."}},
    {"log_error", errors::LogError, 1, {ZEN_STRING},
     {"text", "Writes text to the error log (line ends made harmless); repeats within a few seconds are dropped."}},
    {"assert", errors::Assert, 1, {kAnyType},
     {"condition", "Nothing when condition is true; else the error Z002 (Assert failed).", "Z002"}},
    {"assert", errors::Assert, 2, {kAnyType, ZEN_STRING},
     {"condition, message", "As assert(condition), Z002 carrying message as its text.", "Z002"}},
    {nullptr, nullptr, 0, {}},
};
