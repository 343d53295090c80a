// The handlers of the CSV and XML-list functions (the table is
// csv_functions.cpp).
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace csv {

// csv_decode.cpp: (data[, strict | separator | both | options]). Rows are
// named by their number counting the header and empty lines; S018 for an
// unclosed quote and S019 for a row of another width, with "row" (1-based),
// "field" and "cols".
bool Decode(ZenItem& result, const PositionalArguments& arguments);

// csv_encode.cpp: (value[, separator][, header]).
bool Encode(ZenItem& result, const PositionalArguments& arguments);

// xml_lists.cpp: (xml[, expand]).
bool XmlToList(ZenItem& result, const PositionalArguments& arguments);

}  // namespace csv
