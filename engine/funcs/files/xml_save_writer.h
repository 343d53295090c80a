// Where the documents of the MSXML classes may be saved: a full path in the
// temporary directory is a temporary file; every other text is a path of
// the file store, written within its quota. Refusals name the store's or the
// temporary directory's error, as the store and temporary-file functions
// raise it.
#pragma once

// Installs the writer for the process (platform/msxml/tree/xml_save_target.h).
void InstallXmlSaveWriter();
