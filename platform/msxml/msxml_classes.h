// The MSXML classes as in-process automation classes: "Msxml2.DOMDocument.6.0",
// "Msxml2.FreeThreadedDOMDocument.6.0" (the same free-threaded document: every
// call runs inside the process-wide COM critical section) and
// "Msxml2.XSLTemplate.6.0". Their type library ("MSXML2" 6.0) describes the
// members each interface answers through IDispatch and is registered as a
// loaded library is (HKEY_CLASSES_ROOT\Interface\{IID} names each
// interface); other names are unknown.
#pragma once


#include "platform/msxml/dom/document_url.h"
#include "platform/msxml/tree/xml_access_policy.h"
#include "platform/msxml/tree/xml_save_target.h"

// Registers the three classes and their type library (once per process) and
// initialises libxml2 and libxslt.
void RegisterMsxmlClasses();
