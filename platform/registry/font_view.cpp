/*
 * Turns the fonts found on disk into registry values by checking a fixed table of names against
 * the font directory. AddFontTable creates the key path and hands each table row to AddFont twice,
 * for the regular and the bold file. Nothing is cached here: the result shows the files as they
 * were during the call.
 */
#include "platform/registry/font_view.h"

#include <sys/stat.h>

namespace platform {
namespace {

struct FontFace {
  const char* family;  // a DejaVu family
  const char* file;
  const char* bold_file;
};

constexpr FontFace kSans{"DejaVu Sans", "dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf"};
constexpr FontFace kSerif{"DejaVu Serif", "dejavu/DejaVuSerif.ttf", "dejavu/DejaVuSerif-Bold.ttf"};
constexpr FontFace kMono{"DejaVu Sans Mono", "dejavu/DejaVuSansMono.ttf", "dejavu/DejaVuSansMono-Bold.ttf"};

struct FontName {
  const char* name;
  const FontFace* face;
};

// Several names share one face, so a single missing file removes the value of each name that
// points to it.
constexpr FontName kFontNames[] = {
    {"DejaVu Sans", &kSans},   {"DejaVu Serif", &kSerif}, {"DejaVu Sans Mono", &kMono},
    {"Tahoma", &kSans},        {"Verdana", &kSans},       {"Arial", &kSans},
    {"MS Sans Serif", &kSans}, {"Times New Roman", &kSerif}, {"Courier New", &kMono},
};

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void AddFont(RegNode& key, const std::string& font_dir, const std::string& value_name, const char* file) {
  if (!IsFile(font_dir + "/" + file)) return;
  std::string data(file);
  // The stored string carries its terminating NUL, as REG_SZ data does.
  data.push_back('\0');
  key.SetValue({value_name + " (TrueType)", kRegSz, std::move(data)});
}

}  // namespace

void AddFontTable(RegNode& root, const std::string& font_dir) {
  struct stat st;
  // Returning before the first Child call leaves no key behind when the directory is missing.
  if (::stat(font_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  RegNode* key = &root;
  for (const char* name : {"HKEY_LOCAL_MACHINE", "SOFTWARE", "Microsoft", "Windows NT", "CurrentVersion", "Fonts"}) {
    key = &key->Child(name);
    key->set_present(true);
  }
  for (const FontName& font : kFontNames) {
    // "Arial" yields "Arial (TrueType)" with the data "dejavu/DejaVuSans.ttf", and the next line
    // yields "Arial Bold (TrueType)".
    AddFont(*key, font_dir, font.name, font.face->file);
    AddFont(*key, font_dir, std::string(font.name) + " Bold", font.face->bold_file);
  }
}

}  // namespace platform
