// What mod_strovane.so serves: the engine, made per child process for the
// configured instance.
#include "engine/httpd/module/served_extension.h"

// The engine has no request layer yet, so this build serves nothing: its
// children log so at start and refuse requests with 503.
std::unique_ptr<ExtensionEntry> MakeServedExtension() { return nullptr; }
