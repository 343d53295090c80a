// The system-information view of a shared scope (the application scope, a
// session's scope): its variables as a nested list of name, type and value,
// every text HTML-escaped.
#pragma once

#include <string_view>

class GHttpRequest;
class GTSScope;

// With `full_page` the view is a page of its own ("Sysinfo: <name> scope");
// without, it is written into the page being written.
void DisplayScope(GHttpRequest& request, GTSScope& scope, bool full_page);

// "/appscope": the application scope as a full page.
void ShowAppScopePage(GHttpRequest& request, std::string_view rest);
