// An instance that runs from a packaged application data file alone (its
// source directory empty), through `strovane-cli`: the file is made here
// from pages loaded out of a temporary source directory, with an error
// catalogue of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/foundation/settings/gsettings.h"
#include "engine/host/host_layers.h"
#include "engine/pages/models/gpage_model.h"
#include "engine/pages/rawfiles/graw_file.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"
#include "tests/fakes/app_data_file.h"
#include "tests/fakes/cli_instance.h"

namespace {

class AppDataFileCli : public ObjectCacheTestBase {
 protected:
  AppDataFileCli() {
    InstallEngineHostLayers();
    environment_.application_cache = &cache_;
    std::filesystem::create_directories(dir_ / "empty");
    std::filesystem::create_directories(dir_ / "src/public");
  }

  // The data file of the pages written so far, with `errors` (the record's
  // entries after the header) as the error catalogue; its path.
  std::string PackSources(const std::string& errors) {
    AppDataFile file;
    file.Add("GPageModel", RecordOf(*GPageModel::Find(GStr("/public/index.zml"), nullptr)));
    file.Add("GRawFile", RecordOf(*GRawFile::Find(GStr("/public/style.css"), nullptr)));
    const refptr<CachedObject> header = new CachedObject("errors", nullptr);
    file.Add("GCErrors", RecordOf(*header) + errors);
    return dir_.Write("app.wad", WithDigest(file.Bytes(kDefaultDataFileKey), kDefaultDataFileSignature));
  }
};

TEST_F(AppDataFileCli, AnInstanceWithOnlyADataFileStartsAndAnswersFromIt) {
  WriteSource("public/index.zml", "<zif cond=\"1 + 1 == 2\">packed page</zif>", kStart);
  WriteSource("public/style.css", "body { color: red }", kStart);
  static constexpr char kEntries[] = "1{H015.en\0" "404 Not Found\0" "Not in the package: $url\0}";
  const std::string data_file = PackSources(std::string(kEntries, sizeof kEntries - 1));
  std::filesystem::remove_all(dir_ / "src");

  const CliInstance instance(STROVANE_CLI, dir_.path(), "packed" + std::to_string(getpid()), dir_ / "empty",
                             "\"datafile\"=\"" + data_file + "\"\n");
  const platform::ProcessResult init = instance.Run({"init"});
  EXPECT_EQ(init.exit_code, 0) << init.output;
  EXPECT_NE(init.output.find("initialised"), std::string::npos) << init.output;

  const CliAnswer page = instance.Request("/public/index.zml");
  EXPECT_EQ(page.status_line, "HTTP/1.1 200 OK") << page.body;
  EXPECT_EQ(page.body, "packed page");
  const CliAnswer style = instance.Request("/public/style.css");
  EXPECT_EQ(style.status_line, "HTTP/1.1 200 OK") << style.body;
  EXPECT_EQ(style.body, "body { color: red }");
  const CliAnswer missing = instance.Request("/public/missing.zml");
  EXPECT_EQ(missing.status_line, "HTTP/1.1 404 Not Found") << missing.body;
  EXPECT_NE(missing.body.find("Not in the package: /public/missing.zml"), std::string::npos) << missing.body;
}

}  // namespace
