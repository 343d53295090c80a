/*
 * Writes the value to its serial form and reads a new holder back, without whatever that form
 * drops.
 */
#include "engine/values/serial/independent_copy.h"

#include <sstream>
#include <string>

#include "engine/values/serial/zen_serial.h"

refptr<ZenItem> IndependentCopy(const ZenItem& source) {
  std::string form;
  AppendSerial(form, source);
  std::istringstream in(form);
  refptr<ZenItem> copy = new ZenItem();
  in >> *copy;
  return copy;
}
