// Where a document's save may write. The program installs the writer that
// resolves a destination text to a file it permits and writes the bytes
// there; without one, every save is refused.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Writes `bytes` to `destination` (UTF-8 text as the caller gave it); false
// with `error` (UTF-8) saying why nothing was written.
using XmlSaveWriter =
    std::function<bool(const std::string& destination, std::string_view bytes, std::string& error)>;

// Installs the writer (an empty one: none).
void SetXmlSaveWriter(XmlSaveWriter writer);
// Hands the save to the installed writer.
bool WriteSavedXml(const std::string& destination, std::string_view bytes, std::string& error);
