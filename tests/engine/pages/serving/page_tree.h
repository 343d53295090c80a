// The page tree the end-to-end tests serve (pages below /public/, which
// needs no login): a page showing its input and a zrepeat table, a
// subdirectory with its index, a directory handler, a library page that
// clients may not ask for, a page that does not parse, and a page calling
// procedures of its own, of an imported library and of another file.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

inline void WritePageTree(const std::filesystem::path& source) {
  const auto write = [&](const std::string& name, const std::string& text) {
    std::filesystem::create_directories((source / name).parent_path());
    std::ofstream(source / name, std::ios::binary) << text;
  };
  write("public/show.zml",
        "x=$input::x y=$input::y\n<table><zrepeat count=\"3\"><tr><td>$iter</td></tr></zrepeat></table>\n");
  write("public/sub/index.zml", "sub index\n");
  write("public/docs/_dhandler.zml", "handler for ${request::path_info}\n");
  write("public/_lib.zml", "library\n");
  write("public/broken.zml", "first line\n<zif cond=\"1\">\nnever closed\n");
  write("public/proc.zml",
        "<zimport file=\"/public/_lib/ui.zml\" prefix=\"ui\"/>"
        "<zprocdef name=\"box\"><zprocarg name=\"title\"/><zprocarg name=\"state\" value=\"normal\"/>"
        "<zprocbody><b>$title</b> ($state)</zprocbody></zprocdef>"
        "[<@box title=\"$input::t\">][<@ui.button label=\"Order\">][<@/public/common/util.zml/tag text=\"x\">]");
  write("public/_lib/ui.zml",
        "<zprocdef name=\"button\"><zprocarg name=\"label\"/><zprocbody><button>$label</button></zprocbody></zprocdef>");
  write("public/common/util.zml",
        "<zprocdef name=\"tag\"><zprocarg name=\"text\"/><zprocbody>{$text}</zprocbody></zprocdef>");
}

// What public/show.zml answers for x and y (as HTML text: the page quotes them).
inline std::string ShownPage(const std::string& x, const std::string& y) {
  return "x=" + x + " y=" + y + "\n<table><tr><td>1</td></tr><tr><td>2</td></tr><tr><td>3</td></tr></table>\n";
}
