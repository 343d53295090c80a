// GRawFile: a static file of the application (an image, a script, a style
// sheet, anything that is no page, module or XML file) in the object cache:
// its content type, fixed when the object is made (content_type.h), and its
// current bytes (GRawData), whose MD5 is the object's one entity tag.
//
// A reload runs only when the file changed (dirty); an object that is only
// expired keeps its bytes. A file that does not open stores H015 ("url",
// "description": the system's text of the error) as the load error, which
// every use raises until a reload succeeds; the bytes loaded before stay.
// Objects read from an application data file never read the disk.
//
// Threads: reloads run under the object lock (one thread loads while the
// others wait); the data reference is swapped under a small lock of its
// own, so a sender keeps the version it took while a reload replaces it.
#pragma once

#include <iosfwd>
#include <mutex>

#include "common/refptr.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/pages/rawfiles/graw_data.h"

class GHttpRequest;

class GRawFile : public CachedObject {
 public:
  // `name` the URL path (null: a record about to be read), `file` the
  // physical file (null: none).
  GRawFile(const char* name, const char* file);
  ~GRawFile() override;

  // The file of `name` from the application's object cache, made with
  // `physical_file`, else (null) the file of the name below the source
  // directory (its components matched without case when the exact path
  // does not exist). Null for an empty name; W001 "raw!=NULL" when the
  // cache holds another kind of object under the name. The stored load
  // error is not raised here.
  static refptr<GRawFile> Find(const GStr& name, const char* physical_file);
  // The cache's factory (GCacheObj::Factory).
  static GCacheObj* Create(const char* name, const char* file);
  // A file read from a record of an application data file.
  static refptr<GRawFile> ReadNew(std::istream& in);

  const GStr& GetContentType() const { return content_type_; }
  // The current bytes; null before the first load.
  refptr<GRawData> GetRawData();
  // Sends the file (GRawData::Run) and counts its bytes; W001 "data !=
  // NULL" before the first load.
  void Run(GHttpRequest& request, bool included);

  // Reloads when dirty, else the base flush.
  void Flush() override;
  // Reads the file into new data, its MD5 the entity tag.
  virtual void Reload();

  GStr Display(GHttpRequest& request) override;
  // The base record, the content type NUL, the byte count in decimal, ':',
  // the bytes. Reading makes new data (with its gzip copy) and the tag.
  void Write(std::ostream& out) override;
  void Read(std::istream& in) override;

 protected:
  bool IsStaticFile() const override { return true; }

 private:
  // Makes `data` the current bytes and its MD5 the entity tag.
  void Install(refptr<GRawData> data);
  bool WantsGzip() const;

  GStr content_type_;
  std::mutex data_lock_;
  refptr<GRawData> data_;
};
