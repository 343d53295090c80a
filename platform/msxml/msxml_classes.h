// The MSXML classes as in-process automation classes: "Msxml2.DOMDocument.6.0",
// "Msxml2.FreeThreadedDOMDocument.6.0" (the same free-threaded document: every
// call runs inside the process-wide COM critical section) and
// "Msxml2.XSLTemplate.6.0". Their type library ("MSXML2" 6.0) describes the
// members each interface answers through IDispatch; other names are unknown.
#pragma once

#include <string>

#include "platform/com/unknown.h"
#include "platform/msxml/xml_access_policy.h"

// Registers the three classes (once per process) and initialises libxml2
// and libxslt.
void RegisterMsxmlClasses();
// Sets the URL (the physical path) of a document of ours, the base against
// which its stylesheet's xsl:include, xsl:import and document() resolve;
// kept for its next loads. False for another object.
bool SetXmlDocumentUrl(IUnknown* document, const std::string& url);
