#include "engine/funcs/images/image_functions.h"

#include "engine/funcs/images/exif_functions.h"
#include "engine/funcs/images/image_create.h"

const FuncTableEntry kImgFunctions[] = {
    {"create", images::Create, 4, {ZEN_STRING, ZEN_NUMBER, ZEN_NUMBER, ZEN_LIST}},
    {"create", images::Create, 5, {ZEN_STRING, ZEN_NUMBER, ZEN_NUMBER, ZEN_LIST, ZEN_STRING}},
    {"exif_info", images::ExifInfo, 1, {ZEN_BINARY}},
    {"exif_thumbnail", images::ExifThumbnail, 1, {ZEN_BINARY}},
    {nullptr, nullptr, 0, {}},
};

const FuncTableEntry kGdFunctions[] = {
    {"createimage", images::CreatePng, 3, {ZEN_NUMBER, ZEN_NUMBER, ZEN_LIST}},
    {"createimage", images::CreatePng, 4, {ZEN_NUMBER, ZEN_NUMBER, ZEN_LIST, ZEN_STRING}},
    {nullptr, nullptr, 0, {}},
};
