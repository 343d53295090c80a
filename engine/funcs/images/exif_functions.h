// img::exif_info and img::exif_thumbnail over libexif.
#pragma once

#include "engine/funcs/registry/func_table.h"

namespace images {

bool ExifInfo(ZenItem& result, const PositionalArguments& arguments);
bool ExifThumbnail(ZenItem& result, const PositionalArguments& arguments);

}  // namespace images
