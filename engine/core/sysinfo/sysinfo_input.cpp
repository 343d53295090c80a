#include "engine/core/sysinfo/sysinfo_input.h"

#include <string>

#include "engine/core/session/session_token.h"
#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/values/model/zen_item.h"

GStr InputText(GHttpRequest& request, const char* name) {
  const refptr<ZenItem> value = request.GetVariable(GStr::Format("input::%s", name).c_str(), 0);
  return value ? GStr(value->GetString()) : GStr();
}

bool HasInput(GHttpRequest& request, const char* name) {
  return request.GetVariable(GStr::Format("input::%s", name).c_str(), 0) != nullptr;
}

bool InputIs(GHttpRequest& request, const char* name, const char* value) {
  return InputText(request, name).CompareNoCase(value) == 0;
}

const GStr& AdminToken() {
  static const GStr token((NewSessionToken() + NewSessionToken()).c_str());
  return token;
}

bool IsAdminPost(GHttpRequest& request) {
  if (request.GetMethod() != "POST") return false;
  const GStr given = InputText(request, "token");
  return given.GetLength() == AdminToken().GetLength() && TokensMatch(given.c_str(), AdminToken().c_str());
}

GStr AdminFormStart(GHttpRequest& request) {
  return GStr::Format("<form method=\"post\" action=\"%s\">\n<input type=\"hidden\" name=\"token\" value=\"%s\">\n",
                      Escaped(request.GetURL(false)).c_str(), AdminToken().c_str());
}

GStr TablePageHead(GHttpRequest& request, const char* title, const char* heading) {
  return GStr::Format(
      "<html><head><title>Sysinfo: %s</title>\n<style>\ntable { border-collapse: collapse; }\nth { background-color: "
      "#d0d0e0; border: 1px solid #909090; font: bold 9pt Arial; }\ntd { border: 1px solid #909090; font: normal 9pt "
      "Arial; padding-left: 6px; padding-right: 6px; vertical-align: top; }\n</style>\n</head>\n<body "
      "bgcolor=\"#ffffff\"><h1><a href=\"%s/sysinfo\">Sysinfo</a>: %s</h1>\n",
      title, Escaped(request.GetScriptName()).c_str(), heading);
}

GStr Escaped(GStr text) {
  HtmlEscape(text);
  return text;
}
