// Packaged application data files made as the packager makes them, for
// tests: the plain header lines and version, then scrambled (and, above
// version 20, deflated) the information lines, the count and the records,
// and the end marker; the trailing digest on request. Each part can be
// replaced to make a damaged file.
//
//   AppDataFile file;
//   file.Add("GCacheObj", RecordOf(*object));
//   const std::string bytes = file.Bytes(kDefaultDataFileKey);
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/core/global/data_file_digest.h"
#include "engine/foundation/buffers/data_file_writer.h"
#include "engine/objects/cache/cached_object.h"

struct AppDataFile {
  int version = 34;
  std::string header = "Kestro test application\nmade by a test\n(no notes)\n";
  std::string information = "shop\n2024-03-05 06:07:08\nbuildhost\nbuilder\n3.4.5\n";
  std::string count;  // "" is the number of records
  std::string records;
  std::string tail = "\n--WAD::END--\n";

  void Add(const std::string& class_name, const std::string& record) {
    records += class_name + ":" + record + "\n";
    ++added;
  }

  // The file's bytes, keyed with `key`.
  std::string Bytes(const std::string& key) const {
    FILE* file = tmpfile();
    const int fd = fileno(file);
    {
      DataFileWriter out(fd);
      out.AddKey(key.c_str(), static_cast<int>(key.size()));
      out.AddKey(header.c_str(), static_cast<int>(header.size()));
      const std::string start = header + std::to_string(version) + "@";
      out.Write(start.data(), start.size());
      out.StartScramble();
      if (version > 20) out.StartDeflate();
      const std::string body = (version > 20 ? "\n" + information : std::string("\n")) +
                               (count.empty() ? std::to_string(added) : count) + "@" + records;
      out.Write(body.data(), body.size());
      if (version == 20) out.Close();
      out.Write(tail.data(), tail.size());
      out.Close();
    }
    std::string bytes;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(got));
    fclose(file);
    return bytes;
  }

  int added = 0;
};

// `bytes` followed by the digest the application checks.
inline std::string WithDigest(const std::string& bytes, const std::string& signature) {
  FILE* file = tmpfile();
  const int fd = fileno(file);
  (void)!write(fd, bytes.data(), bytes.size());
  lseek(fd, 0, SEEK_SET);
  const GStr digest = DataFileDigest(fd, static_cast<int64_t>(bytes.size()), GStr(signature.c_str()));
  fclose(file);
  return bytes + digest.str();
}

// The record an object writes into a data file.
inline std::string RecordOf(CachedObject& object) {
  std::ostringstream out;
  object.Write(out);
  return out.str();
}
