// A document's save: its markup in the encoding its declaration names,
// handed to the program's save writer (xml_save_target.h).
#pragma once

#include <libxml/tree.h>

#include "platform/com/variant.h"

// Writes `doc` to `destination`, a text; E_INVALIDARG for another value,
// E_ACCESSDENIED when the writer refuses it, each with the reason reported.
HRESULT SaveXmlDocument(xmlDocPtr doc, const VARIANT& destination);
