// The golden vectors of vectors/ (written by vectors/make_vectors.py, run by
// hand): one record a line, "kind field=value ...", bytes in hex, "-" for
// none; and the raw files beside them (keys, blobs, key text blocks).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct VectorRecord {
  std::map<std::string, std::string> fields;

  const std::string& Text(const std::string& name) const {
    static const std::string kMissing;
    auto found = fields.find(name);
    EXPECT_NE(found, fields.end()) << "no field " << name;
    return found != fields.end() ? found->second : kMissing;
  }
  int Number(const std::string& name) const { return std::stoi(Text(name)); }
  // The bytes of a hex field; "-" is none.
  std::string Bytes(const std::string& name) const {
    const std::string& hex = Text(name);
    std::string bytes;
    if (hex == "-") return bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
  }
  std::string Shown() const {
    std::string shown;
    for (const auto& [name, value] : fields) shown += name + "=" + value.substr(0, 40) + " ";
    return shown;
  }
};

inline std::string VectorPath(const std::string& name) { return std::string(KESTRO_TESTS_DIR) + "/engine/extfuncs/crypto/vectors/" + name; }

inline std::string ReadVectorFile(const std::string& name) {
  std::ifstream in(VectorPath(name), std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << VectorPath(name);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The records of one kind, in file order; a file without any fails the test.
inline std::vector<VectorRecord> ReadVectors(const std::string& file, const std::string& kind) {
  std::istringstream lines(ReadVectorFile(file));
  std::vector<VectorRecord> records;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word != kind) continue;
    VectorRecord record;
    while (words >> word) {
      const size_t equals = word.find('=');
      record.fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    records.push_back(record);
  }
  EXPECT_FALSE(records.empty()) << "no " << kind << " records in " << file;
  return records;
}

// `length` bytes of the vectors' data pattern: byte i = seed + 7 i + i / 256.
inline std::string PatternBytes(size_t length, int seed = 0) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((seed + 7 * i + (i >> 8)) & 0xFF);
  return bytes;
}
