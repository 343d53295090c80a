// GXMLFile: an XML or XSL file of the source directory in the object cache.
// It is a static file (GRawFile) whose bytes are also held as one parsed
// MSXML document, the master, built on first demand; users get deep copies
// of it (GetClonedDOMDocument), stylesheets one compiled template.
//
// Per language: the plain file is cached under its full path, each language
// under MakeIdentityKey's name without identity ("en@/news.xml"). A
// per-language file keeps the plain file as its base, builds its master from
// a clone of the base's master and translates every element with a "uid"
// attribute from the translation table: the texts of the node of the file's
// guid, the uid and the language; the empty name replaces the element's
// text (literally), other names set attributes.
//
// The master is dropped and rebuilt after more than 10 clones, by a reload
// of a plain file with a physical file, and by every flush of a per-language
// file. A file that cannot be read stores H015 when it is the requested URL,
// else S039 "XML file not found" ("path"), so a page using a deleted file
// says which one.
//
// Threads: the object lock guards master, template, clone count and base;
// clones are made outside it. Every MSXML call runs inside the process-wide
// COM critical section.
#pragma once

#include <iosfwd>

#include "engine/com/gcom_obj_instance.h"
#include "engine/pages/rawfiles/graw_file.h"
#include "platform/msxml/automation/msxml_interfaces.h"

class GXMLFile : public GRawFile {
 public:
  // Clones taken from one master before it is rebuilt.
  static constexpr int kMaxClones = 10;

  GXMLFile(const char* name, const char* file);
  ~GXMLFile() override;

  static GCacheObj* Create(const char* name, const char* file);
  static refptr<GXMLFile> ReadNew(std::istream& in);
  // The cached file of `name` for `language` (null or empty: the plain
  // file); with a null `physical_file` the name is resolved against the
  // current page first. Z004 ("file", "type" "XML") when the cache holds
  // another kind of object under the name.
  static refptr<GXMLFile> Find(const GStr& name, const char* physical_file, const char* language);

  // The master with a reference for the caller; a load that fails raises
  // S028 (ThrowXmlParseError, "load", the name), a per-language file its
  // base's stored error.
  ComPtr<IXMLDOMDocument2> GetDOMDocument();
  // A deep copy of the master for the caller alone.
  refptr<GComObjInstance> GetClonedDOMDocument();
  // The compiled stylesheet of the master, with a reference for the caller.
  ComPtr<IXSLTemplate> GetXSLTemplate();
  // Drops the master and the template (holders keep theirs).
  void ReleaseDocuments();

  const GStr& GetLanguage() const { return language_; }
  int GetCloneCount();

  void Flush() override;
  void Reload() override;
  void SetDirty(bool propagate, bool touch_shared) override;
  GStr Display(GHttpRequest& request) override;

 private:
  // The translation pass over the master (the object lock is held).
  void Translate();
  ComPtr<IXMLDOMDocument2> LoadMaster();

  refptr<GXMLFile> base_;
  GStr language_;
  int32_t translatable_nodes_ = 0;
  ComPtr<IXMLDOMDocument2> master_;
  ComPtr<IXSLTemplate> template_;
  int clone_count_ = 0;
};
