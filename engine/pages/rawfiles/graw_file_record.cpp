// The static file in application data files and on the system-information
// page.
#include <cinttypes>
#include <istream>
#include <ostream>
#include <string>

#include "engine/pages/rawfiles/graw_file.h"
#include "engine/values/serial/invalid_data.h"
#include "engine/values/serial/serial_reader.h"

namespace {

constexpr char kContext[] = "GRawFile::Read";

}  // namespace

// A style sheet holding "a{}" is written, after the base record, as "text/css", a NUL, "3:" and
// the three bytes. Read must take the parts in this same order.
void GRawFile::Write(std::ostream& out) {
  CachedObject::Write(out);
  const refptr<GRawData> data = GetRawData();
  // The extra byte is the NUL that ends c_str(), the mark at which Read stops.
  out.write(content_type_.c_str(), content_type_.GetLength() + 1);
  // Missing data is written as "0:", which reads back as empty data rather than null.
  const int64_t length = data ? data->GetLength() : 0;
  out << length << ':';
  if (data) out.write(data->GetBytes(), static_cast<std::streamsize>(length));
}

void GRawFile::Read(std::istream& in) {
  CachedObject::Read(in);
  SerialReader reader(in);
  // Set before Assign, because WantsGzip decides by this type.
  content_type_ = reader.ReadText('\0', kContext);
  const int64_t length = reader.ReadInteger(kContext, "byte count", 0, INT64_MAX);
  const int marker = reader.ReadMarker(kContext);
  if (marker != ':') RaiseInvalidData(GStr::Format("GRawFile::Read: Expected ':' got '%c'", marker));
  // The bytes are complete before new data is made and installed; a record that fails up to here
  // leaves data_ untouched.
  const std::string bytes = reader.ReadBytes(length, kContext);
  refptr<GRawData> data = new GRawData();
  data->Assign(bytes.data(), length, WantsGzip());
  Install(std::move(data));
}

refptr<GRawFile> GRawFile::ReadNew(std::istream& in) {
  refptr<GRawFile> file(new GRawFile(nullptr, nullptr));
  file->Read(in);
  return file;
}

GStr GRawFile::Display(GHttpRequest& request) {
  GStr page = CachedObject::Display(request);
  page += "\nGRawFile data:\n";
  page.AppendFormat("  Content-Type: %s\n", content_type_.c_str());
  if (const refptr<GRawData> data = GetRawData()) {
    page.AppendFormat("  File is %" PRId64 " bytes\n", data->GetLength());
    if (data->GetCompressedLength() >= 0) {
      page.AppendFormat("  Compressed variant is %" PRId64 " bytes\n", data->GetCompressedLength());
    }
  } else {
    page += "No data!\n";
  }
  page += "--END--\n";
  return page;
}
