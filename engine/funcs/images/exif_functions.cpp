/*
 * Reads EXIF data from binary input through libexif and hands it to scripts as nested lists or as
 * the thumbnail's bytes. Both handlers load the data with LoadExif and leave the result undef when
 * there is none. For the lists, libexif calls AddIfd for each section, which in turn has it call
 * AddEntry for each tag.
 */
#include "engine/funcs/images/exif_functions.h"

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>

#include <memory>

#include "engine/foundation/hooks/trace_hooks.h"

namespace images {
namespace {

constexpr unsigned int kValueBufferSize = 1024;

struct ExifDataDeleter {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataDeleter>;

// The EXIF data of a JPEG file (or of a bare EXIF block); null without any.
ExifDataPtr LoadExif(const ZenItem& data) {
  ExifLoader* loader = exif_loader_new();
  if (!loader) return nullptr;
  exif_loader_write(loader, const_cast<unsigned char*>(data.GetBinaryData()),
                    static_cast<unsigned int>(data.GetBinaryLength()));
  // The data carry a reference of their own, so the loader can be released while the smart pointer
  // keeps them.
  ExifDataPtr exif(exif_loader_get_data(loader));
  exif_loader_unref(loader);
  return exif;
}

// What AddEntry needs besides the entry, passed through libexif's single context pointer.
struct IfdVisit {
  ExifIfd ifd;
  ZenItem* list;
};

void AddEntry(ExifEntry* entry, void* context) {
  auto* visit = static_cast<IfdVisit*>(context);
  char value[kValueBufferSize] = {};
  exif_entry_get_value(entry, value, sizeof value);
  ZenItem text;
  text.SetString(value);
  // The section is needed for the name, because tag numbers repeat between sections: tag 1 is
  // GPSLatitudeRef under GPS but InteroperabilityIndex under Interoperability.
  visit->list->AddToList(&text, exif_tag_get_name_in_ifd(entry->tag, visit->ifd), true);
}

void AddIfd(ExifContent* content, void* context) {
  auto* result = static_cast<ZenItem*>(context);
  ZenItem list;
  list.SetList();
  IfdVisit visit{exif_content_get_ifd(content), &list};
  exif_content_foreach_entry(content, AddEntry, &visit);
  // A section without entries is left out.
  if (list.GetListCount() > 0) result->AddToList(&list, exif_ifd_get_name(visit.ifd), true);
}

}  // namespace

bool ExifInfo(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("img::exif_info");
  result.SetUndef();
  const ExifDataPtr exif = LoadExif(arguments[0]);
  if (!exif) return true;
  result.SetList();
  exif_data_foreach_content(exif.get(), AddIfd, &result);
  return true;
}

bool ExifThumbnail(ZenItem& result, const PositionalArguments& arguments) {
  result.SetUndef();
  const ExifDataPtr exif = LoadExif(arguments[0]);
  if (exif && exif->data && exif->size > 0) result.SetBinary(exif->data, static_cast<int>(exif->size));
  return true;
}

}  // namespace images
