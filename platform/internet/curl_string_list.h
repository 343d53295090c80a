// A list of strings in libcurl's form (header lines, FTP commands), owned and
// freed with the object.
#pragma once

#include <curl/curl.h>

#include <string>

namespace platform {

class CurlStringList {
 public:
  CurlStringList() = default;
  CurlStringList(const CurlStringList&) = delete;
  CurlStringList& operator=(const CurlStringList&) = delete;
  ~CurlStringList() { curl_slist_free_all(list_); }

  // False when memory ran out.
  bool Add(const std::string& text) {
    curl_slist* longer = curl_slist_append(list_, text.c_str());
    if (longer == nullptr) return false;
    list_ = longer;
    return true;
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

}  // namespace platform
