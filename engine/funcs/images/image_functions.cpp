/*
 * Tables that bind the script names of the image functions to their handlers, with argument
 * counts, argument types and help texts. An optional argument is expressed as a second entry of
 * the same name and handler with a higher count, and the handler looks at the count it was given.
 */
#include "engine/funcs/images/image_functions.h"

#include "engine/funcs/images/exif_functions.h"
#include "engine/funcs/images/image_create.h"

// Create reads a background only when it gets more than four arguments, which is what the second
// "create" entry allows.
const FuncTableEntry kImgFunctions[] = {
    {"create", images::Create, 4, {ZEN_STRING, ZEN_NUMBER, ZEN_NUMBER, ZEN_LIST},
     {"format, width, height, rows",
      "An image of width by height pixels in format (png, jpg or jpeg, gif; undef for another), each row "
      "of rows a text of runs: `colour[:count]` (hexadecimal, alpha in the top bits) or a marker character and "
      "count that moves on; the background black.", "W018"}},
    {"create", images::Create, 5, {ZEN_STRING, ZEN_NUMBER, ZEN_NUMBER, ZEN_LIST, ZEN_STRING},
     {"format, width, height, rows, background",
      "As img::create(format, width, height, rows), on the hexadecimal colour background.", "W018"}},
    {"exif_info", images::ExifInfo, 1, {ZEN_BINARY},
     {"data",
      "The EXIF data of a JPEG file (or a bare EXIF block) as a list of lists, one per section named by it, each "
      "tag's value as text under its name; undef without EXIF data."}},
    {"exif_thumbnail", images::ExifThumbnail, 1, {ZEN_BINARY},
     {"data", "The thumbnail image the EXIF data of a JPEG file hold, as binary; undef without one."}},
    {nullptr, nullptr, 0, {}},
};

// These entries take one argument fewer than "create", since CreatePng puts the format in front
// and passes the rest on one place later.
const FuncTableEntry kGdFunctions[] = {
    {"createimage", images::CreatePng, 3, {ZEN_NUMBER, ZEN_NUMBER, ZEN_LIST},
     {"width, height, rows", "As img::create(\"png\", width, height, rows).", "W018"}},
    {"createimage", images::CreatePng, 4, {ZEN_NUMBER, ZEN_NUMBER, ZEN_LIST, ZEN_STRING},
     {"width, height, rows, background", "As img::create(\"png\", width, height, rows, background).", "W018"}},
    {nullptr, nullptr, 0, {}},
};
