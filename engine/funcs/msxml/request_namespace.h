// The namespace under which every XSLT processor the engine makes receives
// the request object: stylesheets declare it to call the request, as in
// xmlns:req="http://strovane.invalid/strovane-3/request" and
// req:GetVariable('x'). The host is ours and never resolves (".invalid").
#pragma once

constexpr char kRequestNamespaceUri[] = "http://strovane.invalid/strovane-3/request";
