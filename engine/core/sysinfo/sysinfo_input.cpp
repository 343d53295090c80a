/*
 * Gives the admin pages their proof that a POST came from a form of this process: the form start
 * prints a token, and the check compares what comes back with it.
 */
#include "engine/core/sysinfo/sysinfo_input.h"

#include <string>

#include "engine/core/session/session_token.h"

bool InputIs(GHttpRequest& request, const char* name, const char* value) {
  return InputOption(request, name).CompareNoCase(value) == 0;
}

const GStr& AdminToken() {
  // Drawn on the first call and kept until the process ends; after a process restart, forms still
  // open in a browser are refused.
  static const GStr token((NewSessionToken() + NewSessionToken()).c_str());
  return token;
}

bool IsAdminPost(GHttpRequest& request) {
  if (request.GetMethod() != "POST") return false;
  const GStr given = InputOption(request, "token");
  return given.GetLength() == AdminToken().GetLength() && TokensMatch(given.c_str(), AdminToken().c_str());
}

GStr AdminFormStart(GHttpRequest& request) {
  return GStr::Format("<form method=\"post\" action=\"%s\">\n<input type=\"hidden\" name=\"token\" value=\"%s\">\n",
                      EscapedHtml(request.GetURL(false)).c_str(), AdminToken().c_str());
}

GStr TablePageHead(GHttpRequest& request, const char* title, const char* heading) {
  return SysinfoPageHead(request, GStr::Format("Sysinfo: %s", title).c_str(), heading, SysinfoCellAlignment::kTop);
}
