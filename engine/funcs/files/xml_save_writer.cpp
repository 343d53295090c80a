/*
 * Writes a saved XML document to the temporary directory or the file store. Once
 * InstallXmlSaveWriter has registered it, WriteSavedDocument receives the destination and bytes,
 * and WriteDocument chooses the tree, validates, reserves quota for a store file, opens and
 * writes. Engine errors raised on the way come back as false and a text.
 */
#include "engine/funcs/files/xml_save_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/files/file_errors.h"
#include "engine/funcs/files/file_handlers.h"
#include "engine/funcs/files/tree_path.h"
#include "engine/funcs/registry/coded_errors.h"
#include "platform/msxml/tree/xml_save_target.h"
#include "platform/text/codepage.h"

namespace files {
namespace {

// Writes `bytes` to the file `text` names; raises the store's errors.
void WriteDocument(const GStr& text, std::string_view bytes) {
  const TraceScope trace("IXMLDOMDocument::save", [&] { return GStr::Format("filename='%.128s'", text.c_str()); });
  TreePath path;
  RfsStore::Reservation reservation;
  if (IsTemporaryPath(text.c_str())) {
    path = ValidateTmpfile(text.c_str());
  } else {
    const std::shared_ptr<RfsStore> store = CurrentRfsStore();
    path = ValidatePath(store.get(), text.c_str());
    // The store cannot be null here: ValidatePath has already raised R002 for that.
    if (store->Quota() == RfsStore::kReadOnly) RaiseCoded('R', 10);
    struct stat status;
    const bool existing = StatusOf(path, status) && S_ISREG(status.st_mode);
    // Must precede OpenIn, whose truncation would lose the old size. Replacing a 300-byte file
    // with 500 bytes passes 500 and 300; a new file passes 0 as the old size.
    reservation = store->Reserve(bytes.size(), existing ? static_cast<uint64_t>(status.st_size) : 0);
  }
  const platform::UniqueFd fd = OpenIn(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd) RaiseOpenFailure(text, errno);
  if (!WriteAll(fd.get(), bytes)) RaiseCoded('R', 16, {{"path", text}, {"description", ErrnoText(errno)}});
  reservation.Settle();
}

bool WriteSavedDocument(const std::string& destination, std::string_view bytes, std::string& error) {
  try {
    WriteDocument(GStr(platform::Utf8ToCp1252(destination)), bytes);
    return true;
  } catch (GFatalExc* raised) {
    // Takes ownership of the thrown pointer; `message` refers into it, so the text is built before
    // it goes.
    const std::unique_ptr<GFatalExc> owned(raised);
    const refptr<GErrMsg>& message = owned->GetError();
    message->SetAttr("func", "save", false);
    const GStr text = GStr::Format("%s %s", message->GetCode().c_str(), message->GetMessage().c_str());
    error = platform::Cp1252ToUtf8(text.view());
    return false;
  }
}

}  // namespace
}  // namespace files

void InstallXmlSaveWriter() { SetXmlSaveWriter(files::WriteSavedDocument); }
