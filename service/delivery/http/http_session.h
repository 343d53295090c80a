// The process-wide HTTP session of the HTTP and HTTPS senders
// (platform/internet/http_session.h), made by the first HTTP delivery of any
// section and let go at shut-down.
//
// Making it logs "Initializing WinHTTP Library" at level 5; it takes the
// agent "Kestro/<version>" and the service's "Proxy" and "ProxyAuth" as the
// last read_settings read them. A session that cannot be made is thrown as
// "WinHttpOpen failed! Reason: %s\n", which stops the service.
#pragma once

#include <memory>

#include "platform/internet/http_session.h"

// The session, made on first use.
std::shared_ptr<platform::HttpSession> TheHttpSession();

// Lets go of the session (at shut-down); the sections' connections keep it
// until they are gone, and the next delivery would make a new one.
void close_winhttp();
