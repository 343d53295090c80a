// The families of built-in functions, in the order they are registered;
// nothing registers after start-up. The order decides only the order of
// overloads within one key. The core library is one library split by concern,
// so one key may span two of its families: "replace" takes its text and
// binary forms from the strings and its regexp form from the regular
// expressions; the registry keeps them as one key whose overloads come in
// family order. No key is in two families outside the core library.
//
// A new family (README.md, "The engine's folders"):
// 1. a folder below engine/funcs/ holding its table (`const FuncTableEntry
//    kXxxFunctions[]`, ended by a row with a null name, declared in a header
//    of the folder), its handlers and a one-line CMakeLists.txt making
//    kestro_engine_funcs_<folder> on kestro_engine_funcs_registry; the build
//    finds the folder;
// 2. here, its header's #include and one line in kFamilies, in its place,
//    with its scope name or nullptr and its heading in the reference.
#include "engine/funcs/library/function_library.h"

#include "engine/funcs/caching/cache_functions.h"
#include "engine/funcs/callnet/callnet_functions.h"
#include "engine/funcs/charsets/charset_functions.h"
#include "engine/funcs/codecs/codec_functions.h"
#include "engine/funcs/com/com_functions.h"
#include "engine/funcs/compression/compression_functions.h"
#include "engine/funcs/conversions/conversion_functions.h"
#include "engine/funcs/crypt/crypt_functions.h"
#include "engine/funcs/csv/csv_functions.h"
#include "engine/funcs/dates/date_functions.h"
#include "engine/funcs/db/db_functions.h"
#include "engine/funcs/errors/error_functions.h"
#include "engine/funcs/files/file_functions.h"
#include "engine/funcs/identities/identity_functions.h"
#include "engine/funcs/images/image_functions.h"
#include "engine/funcs/iteration/iteration_functions.h"
#include "engine/funcs/json/json_functions.h"
#include "engine/funcs/lists/list_functions.h"
#include "engine/funcs/msxml/msxml_functions.h"
#include "engine/funcs/numberformat/number_format_functions.h"
#include "engine/funcs/numbers/number_functions.h"
#include "engine/funcs/procedures/procedure_functions.h"
#include "engine/funcs/regexps/regexp_functions.h"
#include "engine/funcs/requests/request_functions.h"
#include "engine/funcs/sessions/session_functions.h"
#include "engine/funcs/sms/sms_functions.h"
#include "engine/funcs/smtp/smtp_functions.h"
#include "engine/funcs/strings/string_functions.h"
#include "engine/funcs/valueinfo/value_info_functions.h"

namespace {

const FunctionFamily kFamilies[] = {
    // The core library: values and variables, scopes, iteration, lists,
    // strings, character sets, regular expressions, numbers, dates.
    {nullptr, kValueInfoFunctions, "Values and variables"},
    {nullptr, kConversionFunctions, "Scopes, lists and hashes"},
    {nullptr, kIterationFunctions, "Iteration"},
    {nullptr, kListFunctions, "Lists"},
    {nullptr, kStringFunctions, "Strings"},
    {nullptr, kCharsetFunctions, "Character sets"},
    {nullptr, kRegexpFunctions, "Regular expressions"},
    {nullptr, kNumberFunctions, "Numbers"},
    {nullptr, kNumberFormatFunctions, "Number parsing and formatting"},
    {nullptr, kDateFunctions, "Dates and times"},
    // The exchange with the client and the application.
    {nullptr, kRequestFunctions, "The request and its response"},
    {nullptr, kSessionFunctions, "Sessions"},
    {nullptr, kCacheFunctions, "The object cache"},
    // Then identities and rights, errors and codecs.
    {nullptr, kIdentityFunctions, "Identities, groups, rights and passwords"},
    {nullptr, kErrorFunctions, "Errors"},
    {nullptr, kCodecFunctions, "Text codecs"},
    {nullptr, kJsonFunctions, "JSON"},
    {nullptr, kCsvFunctions, "CSV and XML lists"},
    // Then procedures, network and the database functions.
    {nullptr, kProcedureFunctions, "Procedures"},
    {nullptr, kCallNetFunctions, "Trace, clipboard and network"},
    {nullptr, kDbFunctions, "Database",
     "They work in the thread's current transaction (a ztransaction tag's), else in a transaction of their own on the "
     "default context, whose changes do not last unless committed. db_create_record, db_update_record and "
     "db_delete_single_record take a row's values as the name of a variable holding a list or hash (a form's fields "
     "person.name, person.city: basename person) or as that list or hash; their third argument is a bool (false: do "
     "nothing) or the options, a list or hash of: really (default true), always_true (default true: the result when "
     "no row changed; for delete false makes a missing row a false result rather than D012), strict (members that are "
     "no column are D037), dbcontext, use_current_transaction (default true), isolation, commit; for create and "
     "update also ignore_nonupdatable (values of columns that cannot be written are left out rather than D036) and "
     "output_clause (taken, changing nothing); for update collation, compare_data (default true: change only when a "
     "value differs) and skip_compare (columns left out of that comparison); for create identity_insert (values given "
     "for an autoincrement key are inserted). The errors of the database and its connection pass through with the "
     "attribute func: D015 (Invalid database context), D016 and D020 (Cannot connect to database), D019 (ODBC Error), "
     "D024 (Integrity constraint violation), D031 (User-defined exception), D032 (Serialization error), D033 (Invalid "
     "isolation level), D035 (Operation cancelled); most errors inside a transaction count toward its db_errorcount, "
     "and a transaction with errors is rolled back at its end."},
    // Compression and ZIP archives; the restricted file store and temporary
    // files.
    {nullptr, kCompressionFunctions, "Compression and ZIP archives"},
    {nullptr, kFileFunctions, "The restricted file store and temporary files",
     "The store is the directory tree of the instance's setting \"rfs directory\"; its paths are relative to that "
     "root (\"/\" and a backslash alike; no \"..\", \":\", \"//\" or control characters), the directory holding a "
     "path must exist, and no link is followed. What is written must fit the setting \"rfs quota\" (0: the store is "
     "read-only). Temporary files live in the directory of the application parameter tmpdir (else $TMPDIR, $TEMP, "
     "$TMP, /var/tmp, /tmp, the first writable; with tmpdir set, no name elsewhere passes), named by the full path "
     "a function gave or by a bare name placed there; only regular files of the engine's own account are touched. "
     "A datetime given is local time; only the modification time can be set."},
    // Then "sms", "com", "smtp", "msxml", "crypt", "gd", "img".
    {"sms", kSmsFunctions, "SMS"},
    {"com", kComFunctions, "Automation objects"},
    {"smtp", kSmtpFunctions, "Mail"},
    {"msxml", kMsxmlFunctions, "XML and XSLT"},
    {"crypt", kCryptFunctions, "Cryptography"},
    {"gd", kGdFunctions, "Images: gd"},
    {"img", kImgFunctions, "Images: img"},
};

}  // namespace

std::span<const FunctionFamily> FunctionFamilies() { return kFamilies; }
