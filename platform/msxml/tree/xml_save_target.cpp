/*
 * Keeps one process-wide writer behind a mutex and hands a save to a copy of it, refusing with an
 * error text while none is installed.
 */
#include "platform/msxml/tree/xml_save_target.h"

#include <mutex>

namespace {

std::mutex& WriterLock() {
  static std::mutex lock;
  return lock;
}
XmlSaveWriter& Writer() {
  static XmlSaveWriter writer;
  return writer;
}

}  // namespace

void SetXmlSaveWriter(XmlSaveWriter writer) {
  std::lock_guard hold(WriterLock());
  Writer() = std::move(writer);
}

bool WriteSavedXml(const std::string& destination, std::string_view bytes, std::string& error) {
  // Called on a copy after the lock is released, so a writer may itself install another one
  // without deadlock.
  XmlSaveWriter writer;
  {
    std::lock_guard hold(WriterLock());
    writer = Writer();
  }
  if (!writer) {
    error = "documents cannot be saved here: no file store is set up";
    return false;
  }
  return writer(destination, bytes, error);
}
