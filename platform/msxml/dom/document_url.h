// The URL of a document object, for what its stylesheets read.
#pragma once

#include <string>

#include "platform/com/unknown.h"

// Sets the URL (the physical path) of a document of ours, the base against
// which its stylesheet's xsl:include, xsl:import and document() resolve;
// kept for its next loads. False for another object.
bool SetXmlDocumentUrl(IUnknown* document, const std::string& url);
