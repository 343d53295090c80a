// Autoimages: buttons and labels drawn from request parameters under
// "/autoimage[/<type>]", with client caching.
//
// The image time is the engine module's modification time, read once per
// process. A client that sends it back in "If-Modified-Since", or the
// image's entity tag in "If-None-Match", gets "304 Not Modified", unless it
// asked for a fresh copy ("Cache-Control" or "Pragma" no-cache) or the
// application parameter "expire_autoimages" is set. Images answered with a
// body expire at once when they may not be cached, must be fresh, or are
// included in a page; otherwise they are kept until 2038.
#pragma once

#include <string_view>

class GHttpRequest;

// Answers the request with the image, or with 304. `name_part` is the path
// after "/autoimage"; its text after the first character is the image type.
// An `included` image takes its parameters from the request's "input"
// scope and is never answered from the client's cache; a direct one takes
// them from the query. Unknown parameters are logged and skipped; a
// "template" or "font" outside its directory is refused (H025, 403); no
// generator at all is H015 (404).
void ViewAutoImage(GHttpRequest& request, std::string_view name_part, bool included);
// The "/autoimage" route of the built-in actions: a direct image.
void ShowAutoImage(GHttpRequest& request, std::string_view name_part);
