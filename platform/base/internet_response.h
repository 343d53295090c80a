// The last reply text of an FTP or HTTP server, kept per thread.
//
// The FTP layer records the server's last reply here; error texts for
// WinINet's "extended error" (12003) show it on the line after the message.
#pragma once

#include <string>

namespace platform {

void SetLastInternetResponse(std::string reply);
const std::string& GetLastInternetResponse() noexcept;

}  // namespace platform
