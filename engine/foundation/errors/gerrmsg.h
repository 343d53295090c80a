// GErrMsg: the coded error that every engine failure carries.
//
// A code (catalogue letter and number, printed "%c%03d"), the class and level
// of its catalogue row, named attributes, and a message and details text made
// from the row's title and template by expanding the attributes into them.
// Expansion is lazy and needs the calling thread's request: without one the
// texts stay as the templates. Counted (held through refptr); filled by one
// thread, read anywhere once raised.
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "engine/foundation/errors/error_attributes.h"
#include "engine/foundation/text/gstr.h"

// "Ok", "Info", "Warning", "Error", "Fatal" for levels 0..4.
const char* ErrorLevelName(int level);

class GErrMsg : public RefBase_TS {
 public:
  // `field` names the form or database field concerned; `location` is the
  // "location" attribute, the thread's script location when null. Looks the
  // code up: a code no catalogue holds (negative numbers included) reads
  // "[Unknown error code %c%03d]" with class 2 and level 3.
  GErrMsg(char letter, int number, const char* field = nullptr, const char* location = nullptr);

  // Each sets one attribute; an existing one changes only when `replace`.
  void SetAttr(const char* name, const char* text, bool replace = true);
  void SetAttrNumber(const char* name, int64_t number, bool replace = true);
  // Stores an attribute prepared by the caller; values of the expression
  // language come this way (SetAttrItem, engine/values/model/error_values.h).
  void SetAttribute(ErrorAttribute attribute, bool replace);

  void AddDebugInfo(const char* text);

  GStr GetCode() const;
  char GetLetter() const { return letter_; }
  int GetNumber() const { return number_; }
  int GetType() const { return type_; }
  int GetLevel() const { return level_; }
  bool IsCatalogued() const { return catalogued_; }
  const GStr& GetField() const { return field_; }
  const ErrorAttributes& Attributes() const { return attributes_; }

  GStr GetMessage();
  GStr GetDetails();
  const GStr& GetRawMessage() const { return raw_message_; }
  const GStr& GetRawDetails() const { return raw_details_; }
  const GStr& GetDebugInfo() const { return debug_; }

  // "%s %c%03d: %s\n%s": level name, code, message, details. The named-list
  // form is ToHash (engine/values/model/error_values.h).
  GStr ToString();

 private:
  void LookupCatalog();
  void ExpandTexts();

  bool expanded_ = false;
  bool catalogued_ = false;
  char letter_;
  int32_t number_;
  int32_t type_ = -1;
  int32_t level_ = -1;
  GStr field_;
  GStr raw_message_;
  GStr message_;
  GStr raw_details_;
  GStr details_;
  GStr debug_;
  ErrorAttributes attributes_;
};
