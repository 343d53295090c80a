/*
 * Looks ahead for an assignment, in the token already read or else in the raw text after the
 * current one.
 */
#include "engine/values/access/variable_access.h"

namespace zenop {

AssignmentAhead AssignmentFollows(int token, const ScannerView& scanner) {
  if (token != kNoLookahead) return token == '=' ? kAssignment : kNoAssignment;
  const std::string_view text = scanner.GetTextAfterToken();
  const size_t next = text.find_first_not_of(" \t\r\n");
  if (next == std::string_view::npos) return kNoAssignment;
  const char after = next + 1 < text.size() ? text[next + 1] : '\0';
  // "= 1" is an assignment, "== 1" a comparison; "+= 1" is recognised only here, not from a token.
  if (text[next] == '=' && after != '=') return kAssignment;
  if ((text[next] == '+' || text[next] == '-') && after == '=') return kAddOrSubtractAssignment;
  return kNoAssignment;
}

}  // namespace zenop
