// The MSXML functions (scope "msxml"): create_document, load_xml, parse_xml,
// get_processor and transform, on documents and XSLT processors that
// expressions then use through their own methods. Every processor made here
// has the request as an extension object (request_namespace.h). load_xml,
// parse_xml, get_processor and transform run inside the process-wide COM
// critical section.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kMsxmlFunctions[];
