// The type library of the MSXML classes ("MSXML2", version 6.0) and the call
// tables of its interfaces, bound to the methods of msxml_interfaces.h.
//
// A table's bodies take `self` as the interface's own pointer: IXMLDOMNode*
// for the node interfaces (documents, elements, attributes ... included;
// comments as IXMLDOMText), IXMLDOMNodeList*, IXMLDOMNamedNodeMap*,
// IXMLDOMParseError*, IXSLTemplate*, IXSLProcessor*.
#pragma once

#include "platform/com/dispatch_table.h"
#include "platform/com/guid_text.h"

// The library's text (type_library.h's grammar).
const char* MsxmlTypeLibraryText();
// The call table of the interface `iid` (one of msxml_interfaces.h), loaded
// once per process; null for another identifier.
DispatchTable* MsxmlDispatchTable(const IID& iid);
// The library itself (loaded with the tables; the process keeps it), for
// its registration; null when it does not load.
ITypeLib* MsxmlTypeLibrary();
