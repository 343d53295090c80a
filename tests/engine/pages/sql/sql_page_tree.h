// The database pages the end-to-end tests serve, with their SQLite database
// and an ODBC configuration of their own beside them (readable to all, so
// httpd's account reads it too). The table "item" holds 150 rows named
// "item <n> <b> & co" and the row 151 "O'Brien".
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process/process_run.h"
#include "tests/fakes/odbc_test_drivers.h"

struct SqlSite {
  // ODBCSYSINI and ODBCINI for the engine's process.
  std::vector<std::string> environment;
  // The .reg lines of the instance's "Database Contexts" key and its
  // context "main" on the site's database.
  std::string contexts;
};

// The pages below `source`/public, the database and the ODBC configuration
// in `data` (made when absent); `instance_key` is the instance's registry
// key ("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\<name>").
inline SqlSite WriteSqlSite(const std::filesystem::path& source, const std::filesystem::path& data,
                            const std::string& instance_key) {
  const auto write = [&](const std::string& name, const std::string& text) {
    std::filesystem::create_directories((source / name).parent_path());
    std::ofstream(source / name, std::ios::binary) << text;
  };
  write("public/items.zml",
        "<zsql query=\"select id, name from item order by id\" maxrepeat=\"100\">$id $name\n</zsql>");
  write("public/none.zml", "<zsql query=\"select id from item where id < 0\" minrepeat=\"1\">[$id]</zsql>");
  write("public/start.zml",
        "<zsql query=\"select id from item order by id\" startrow=\"3\" maxrepeat=\"3\">$id,</zsql>");
  write("public/nested.zml",
        "<zsql newscope=\"outer\" query=\"select id from item where id <= 2 order by id\">"
        "<zsql query=\"select name from item where id = $id\">$outer::id=$name;</zsql></zsql>");
  write("public/find.zml", "<zsql query=\"select id from item where name = '$input::n'\">found $id;</zsql>.");
  write("public/cast.zml",
        "<zsql query=\"select $(none)input::cols from item where id = $(int)input::id\">$name</zsql>");
  write("public/error.zml", "before<zsql query=\"select id from nowhere\">x</zsql>after");
  write("_lib/ui.zml",
        "<zprocdef name=\"dberror\"><zprocarg name=\"code\"/><zprocarg name=\"errmsg\"/>"
        "<zprocarg name=\"arg\" value=\"\"/><zprocbody>[sorry $code $arg]</zprocbody></zprocdef>");
  write("public/handled.zml",
        "<zimport file=\"/_lib/ui.zml\" prefix=\"ui\"><zhandler errcode=\"D*\" proc=\"ui.dberror\" arg=\"list\">"
        "before<zsql query=\"select id from nowhere\">x</zsql>after");

  std::filesystem::create_directories(data);
  const std::string database = (data / "site.db").string();
  std::filesystem::remove(database);
  platform::RunProcess({"/usr/bin/python3", "-c",
                        "import sqlite3, sys\n"
                        "c = sqlite3.connect(sys.argv[1])\n"
                        "c.execute('create table item (id integer primary key, name text)')\n"
                        "c.executemany('insert into item values (?, ?)',"
                        " [(i, 'item %d <b> & co' % i) for i in range(1, 151)] + [(151, \"O'Brien\")])\n"
                        "c.commit()\n",
                        database},
                       30000, platform::ProcessOptions());
  const std::string source_name = "kestro_site";
  WriteOdbcConfiguration(data.string(),
                         "[" + source_name + "]\nDriver=SQLite3\nDatabase=" + database + "\nTimeout=5000\n");
  SqlSite site;
  site.environment = {"ODBCSYSINI=" + data.string(), "ODBCINI=" + (data / "odbc.ini").string()};
  site.contexts = "\"Default Context\"=\"main\"\n[" + instance_key +
                  "\\Database Contexts\\main]\n\"database source\"=\"" + source_name + "\"\n";
  return site;
}

// What public/items.zml answers: the first 100 rows, quoted for HTML.
inline std::string ItemsPage() {
  std::string page;
  for (int i = 1; i <= 100; ++i) page += std::to_string(i) + " item " + std::to_string(i) + " &lt;b&gt; &amp; co\n";
  return page;
}
