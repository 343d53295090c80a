/*
 * Holds the parts of the byte source that need the full XMLTree type or the error calls.
 */
#include "engine/objects/xml/xml_parse_source.h"

#include <cerrno>
#include <cstring>

#include "engine/foundation/errors/assertion.h"
#include "engine/objects/xml/xml_tree.h"
#include "platform/base/last_error.h"

XMLParseSource::XMLParseSource(const char* text, XMLTree& tree) : text_(text, std::strlen(text)), tree_(tree) {}

int XMLParseSource::GetFromFile() {
  for (;;) {
    const int c = getc_unlocked(file_);
    if (c > 0) return c;
    if (c == 0) continue;
    // End of file and a failed read both give EOF; only the stream's error flag tells them apart.
    if (ferror(file_)) {
      platform::SetLastErrorFromErrno(errno);
      ThrowWinError("read", "xmlnode", __LINE__);
    }
    return kEnd;
  }
}

void XMLParseSource::CountLine() { tree_.CountLine(); }
