/*
 * Compiles stylesheets and runs them through libxslt, sending the serialised result to a callback.
 * Both entry points first set up a Collecting guard, which routes this thread's library messages
 * into the caller's error string. Once a run has its context, it registers functions, sets
 * parameters, transforms and saves; a failed stage skips the later ones but still reaches the
 * common clean-up.
 */
#include "platform/msxml/xslt/xsl_style.h"

#include <cstdarg>
#include <mutex>

#include <libxml/xmlerror.h>
#include <libxslt/extensions.h>
#include <libxslt/imports.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xsltutils.h>

#include "platform/com/com_critical_section.h"
#include "platform/msxml/tree/xml_access_policy.h"

namespace {

// libxml2's and libxslt's messages of this thread's current compile or run;
// dropped when none is being collected.
thread_local std::string* collected = nullptr;

void Collect(void*, const char* format, ...) {
  if (!collected) return;
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  // The size is tested before appending, so the text can pass 4096 by at most one message of 1023
  // characters.
  if (collected->size() < 4096) *collected += text;
}

// Directs messages to `into`, which must outlive the guard, and puts the previous target back at
// the end. A run started from within an extension function thus returns the collecting to the
// outer run.
class Collecting {
 public:
  explicit Collecting(std::string& into) : previous_(collected) {
    static std::once_flag once;
    std::call_once(once, [] {
      xsltSetGenericErrorFunc(nullptr, Collect);
      xmlThrDefSetGenericErrorFunc(nullptr, Collect);
    });
    // libxml2 keeps its handler per thread: the call above sets the default for threads to come,
    // this one the handler of the current thread.
    xmlSetGenericErrorFunc(nullptr, Collect);
    collected = &into;
  }
  ~Collecting() { collected = previous_; }
  Collecting(const Collecting&) = delete;
  Collecting& operator=(const Collecting&) = delete;

 private:
  std::string* previous_;
};

void TrimEnd(std::string& text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
}

int WriteThrough(void* context, const char* buffer, int length) {
  // libxml2 takes -1 from a write callback as failure and otherwise the number of bytes consumed.
  return (*static_cast<const std::function<bool(const char*, int)>*>(context))(buffer, length) ? length : -1;
}

}  // namespace

XslStyle::~XslStyle() {
  std::lock_guard inside(ProcessComCriticalSection());
  xsltFreeStylesheet(style_);
}

XslStyleRef CompileXslStyle(xmlDocPtr doc, std::string& error) {
  InitXmlLibraries();
  Collecting messages(error);
  XslFileAccess files;
  // libxslt takes ownership of the document it compiles and may change it, so it gets a copy and
  // the caller's stays as it was.
  xmlDocPtr copy = xmlCopyDoc(doc, 1);
  if (!copy) return nullptr;
  xsltStylesheetPtr style = xsltParseStylesheetDoc(copy);
  // A stylesheet object can come back with errors counted in it, so a non-null result alone is no
  // success.
  if (!style || style->errors > 0) {
    if (style) xsltFreeStylesheet(style);  // frees the copy with it
    else xmlFreeDoc(copy);
    if (error.empty()) error = "the document is no XSLT stylesheet";
    TrimEnd(error);
    return nullptr;
  }
  return std::make_shared<XslStyle>(style);
}

bool RunXslTransform(const XslStyle& style, xmlDocPtr input, const std::vector<XslParameter>& parameters,
                     const std::vector<XslFunction>& functions, void* data, bool force_utf8,
                     const std::function<bool(const char*, int)>& write, std::string& error) {
  Collecting messages(error);
  XslFileAccess files;
  xsltTransformContextPtr context = xsltNewTransformContext(style.get(), input);
  if (!context) return false;
  xsltSecurityPrefsPtr prefs = NewXslSecurityPrefs();
  xsltSetCtxtSecurityPrefs(prefs, context);
  context->_private = data;
  for (const XslFunction& function : functions) {
    xsltRegisterExtFunction(context, reinterpret_cast<const xmlChar*>(function.name.c_str()),
                            reinterpret_cast<const xmlChar*>(function.namespace_uri.c_str()), function.call);
  }
  bool done = true;
  for (const XslParameter& parameter : parameters) {
    const auto* name = reinterpret_cast<const xmlChar*>(parameter.name.c_str());
    const auto* value = reinterpret_cast<const xmlChar*>(parameter.value.c_str());
    // A string is taken literally, while another value is evaluated as XPath. The loop goes on
    // after a failure, which collects the messages of the remaining parameters too.
    const int failed = parameter.is_string ? xsltQuoteOneUserParam(context, name, value)
                                           : xsltEvalOneUserParam(context, name, value);
    done = done && failed == 0;
  }
  xmlDocPtr result = done ? xsltApplyStylesheetUser(style.get(), input, nullptr, nullptr, nullptr, context) : nullptr;
  // A result tree may exist although the run was broken off, for instance by a failed extension
  // function; the state tells, and the tree is still freed below.
  done = result && context->state != XSLT_STATE_ERROR && context->state != XSLT_STATE_STOPPED;
  if (done) {
    const xmlChar* encoding = nullptr;
    // Searches the imported stylesheets too when the main one names no encoding.
    XSLT_GET_IMPORT_PTR(encoding, style.get(), encoding)
    xmlCharEncodingHandlerPtr encoder =
        encoding && !force_utf8 ? xmlFindCharEncodingHandler(reinterpret_cast<const char*>(encoding)) : nullptr;
    if (encoder && xmlStrcasecmp(reinterpret_cast<const xmlChar*>(encoder->name),
                                 reinterpret_cast<const xmlChar*>("UTF-8")) == 0) {
      // The result is UTF-8 already, and a null encoder passes it through without conversion.
      encoder = nullptr;
    }
    xmlOutputBufferPtr output =
        xmlOutputBufferCreateIO(WriteThrough, nullptr, const_cast<std::function<bool(const char*, int)>*>(&write),
                                encoder);
    done = output && xsltSaveResultTo(output, result, style.get()) >= 0;
    // Closing flushes what is still buffered, so a failed write may show only here. It stands left
    // of && because the buffer must be closed even after a failed save.
    if (output) done = xmlOutputBufferClose(output) >= 0 && done;
  }
  if (result) xmlFreeDoc(result);
  xsltFreeTransformContext(context);
  // The context refers to these preferences, so they are freed after it.
  xsltFreeSecurityPrefs(prefs);
  if (!done && error.empty()) error = "the transformation failed";
  TrimEnd(error);
  return done;
}
