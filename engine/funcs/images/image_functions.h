// The image functions. Scope "img": create (format "png", "jpg"/"jpeg" or
// "gif", any case, from run-length pixel rows, pixel_rows.h; another format
// gives undef), exif_info (the EXIF data of a JPEG photograph as a list of
// IFD lists named "0", "1", "EXIF", "GPS", "Interoperability", each a list of
// entry texts named by their tags; undef without EXIF data) and
// exif_thumbnail (the embedded thumbnail's bytes, or undef). Scope "gd":
// createimage, img::create with the format "png".
//
// Drawing runs under the image lock (image_lock.h; W002 after its wait);
// sizes beyond libgd's limits raise W018. The EXIF functions take no lock.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kImgFunctions[];
extern const FuncTableEntry kGdFunctions[];
