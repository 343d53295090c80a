// The request parameters of an autoimage and the generator fields they set.
//
// Each parameter name (case-sensitive) sets one field: texts as the value's
// text, integers truncated toward zero, numbers as numbers. The request
// comes from anyone, so the fields that decide how much is drawn and what
// is read are bounded: width and height to 0..kMaxImageSide, the font size
// to 0..kMaxFontSize, the text to its first kMaxTextLength characters,
// "template" to a path inside the source directory (beginning with '/', no
// "." or ".." segment, no backslash) and "font" to a bare name inside the
// font directory. Drawing a glyph costs about its area, so the text's
// length and size bound the time an image holds the image lock: the
// longest text at the largest size took about 0.2 s on a busy machine, well
// below the lock's 5 s wait.
#pragma once

#include "engine/core/pagelayer/page_layer.h"
#include "engine/values/model/zen_item.h"

constexpr int32_t kMaxImageSide = 4096;
constexpr double kMaxFontSize = 256;
constexpr int kMaxTextLength = 256;

enum class AutoImageParameter {
  kApplied,
  kUnknown,  // no field has this name
  kOutside,  // a template or font outside its directory
};

AutoImageParameter ApplyAutoImageParameter(AutoImageFields& fields, const char* name, const ZenItem& value);

// A template path that stays inside the source directory.
bool IsConfinedTemplatePath(const GStr& path);
// A font name that names a file of the font directory and nothing beyond it.
bool IsBareFontName(const GStr& name);
