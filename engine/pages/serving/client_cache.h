// Conditional requests of pages: whether the client's copy may be answered
// "304 Not Modified" instead of running the page.
#pragma once

class CachedObject;
class GHttpRequest;

// The client asks for a fresh copy: "no-cache" (in any case) in
// "Cache-Control", or in "Pragma" without it.
bool IsBrowserRefresh(GHttpRequest& request);

// False when the client asks for a refresh ("no-cache" in "Cache-Control",
// or in "Pragma" without it, in any case), when the model or the page
// object (may be null) is not cacheable (state 1) or is expired, or for a
// method other than GET and HEAD. Clears the request's entity-tag flag for
// a model that is not cacheable at all, with a page object that is, and
// for other methods.
bool MayAnswerFromClientCache(GHttpRequest& request, CachedObject& model, CachedObject* page);

// Whether the client holds the generator's current output: its
// "If-None-Match" names one of the entity tags the generator served (that
// tag becomes the response's "ETag"); else, without such a header or
// without served tags, its "If-Modified-Since" is a valid date not before
// the generator's change nor the creation of the request's session (when it
// has an id).
bool ClientCopyIsCurrent(GHttpRequest& request, CachedObject& generator);
