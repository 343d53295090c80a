// ScannerView: what the variable access operations ask of the expression
// scanner while the parser reduces: the raw text after the current token,
// and the strictness of variable lookups that its markers give.
//
// The expression driver implements it; tests give fixed answers.
#pragma once

#include <string_view>

class ScannerView {
 public:
  // The expression text after the token the scanner read last, unscanned.
  virtual std::string_view GetTextAfterToken() const = 0;
  // Above 0: a missing variable or member is an error; below 0: it is not;
  // 0: the variable's scope decides.
  virtual int GetStrictness() const = 0;

 protected:
  ~ScannerView() = default;
};
