// CSV text read into a list of rows. The first row is the header unless
// no_header is set: it names the fields of the data rows. The separator may
// be a set of candidates, of which the first one the data uses decides.
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/csv/csv_handlers.h"
#include "engine/funcs/registry/func_options.h"
#include "engine/values/model/zen_list.h"

namespace csv {
namespace {

const FuncParamEntry kDecodeOptions[] = {
    {"separator", false, {ZEN_STRING}},
    {"strict", false, {ZEN_BOOL}},
    {"skip_empty_lines", false, {ZEN_BOOL}},
    {"trim_names", false, {ZEN_BOOL}},
    {"trim_data", false, {ZEN_BOOL}},
    {"no_header", false, {ZEN_BOOL}},
    {nullptr, false, {}},
};

// The separator is held in a buffer of 256 bytes: a longer one is cut.
constexpr size_t kMaxSeparator = 255;

struct DecodeOptions {
  std::string separator = ",;\t";
  bool strict = false;
  bool skip_empty_lines = false;
  bool trim_names = false;
  bool trim_data = false;
  bool no_header = false;
};

DecodeOptions ReadOptions(const PositionalArguments& arguments) {
  DecodeOptions options;
  const ZenItem* named = nullptr;
  for (int i = 1; i < arguments.Count(); ++i) {
    const ZenItem& argument = arguments[i];
    if (argument.GetType() == ZEN_BOOL) options.strict = argument.GetBool();
    if (argument.GetType() == ZEN_STRING) options.separator = argument.GetString();
    if (argument.GetType() == ZEN_LIST || argument.GetType() == ZEN_HASH) named = &argument;
  }
  if (named) {
    ValidateFuncArgParams(*named, "csv_decode", "options", kDecodeOptions);
    options.separator = GetParamString(named, "separator", options.separator.c_str()).str();
    options.strict = GetParamBool(named, "strict", options.strict);
    options.skip_empty_lines = GetParamBool(named, "skip_empty_lines", false);
    options.trim_names = GetParamBool(named, "trim_names", false);
    options.trim_data = GetParamBool(named, "trim_data", false);
    options.no_header = GetParamBool(named, "no_header", false);
  }
  if (options.separator.size() > kMaxSeparator) options.separator.resize(kMaxSeparator);
  return options;
}

// The data up to its first zero byte, for strings and binary data alike.
std::string DataOf(const ZenItem& data) {
  if (data.GetType() == ZEN_STRING) return data.GetString();
  const char* bytes = reinterpret_cast<const char*>(data.GetBinaryData());
  const size_t length = static_cast<size_t>(data.GetBinaryLength());
  return std::string(bytes, bytes ? strnlen(bytes, length) : 0);
}

bool IsTrimmedSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

class Decoder {
 public:
  Decoder(std::string data, DecodeOptions options) : data_(std::move(data)), options_(std::move(options)) {}

  void Run(ZenItem& result) {
    result.SetList();
    for (;;) {
      // A row left open by a separator at the very end still gets its last,
      // empty field: no row is lost.
      if (p_ >= data_.size() && !row_open_) break;
      if (!row_open_ && data_[p_] == '\n') {
        if (++p_ >= data_.size()) break;
        if (options_.strict && cols_ > 0 && !options_.skip_empty_lines) Raise(19);
        ++row_;
        continue;
      }
      const bool trim = has_header_ || options_.no_header ? options_.trim_data : options_.trim_names;
      AddField(ReadField(trim));
      if (p_ < data_.size() && data_[p_] == '\n') {
        ++p_;
      } else if (p_ < data_.size()) {
        if (data_[p_] == options_.separator[0]) ++p_;
        continue;  // the next field; text after a closing quote starts one at once
      }
      EndRow(result);
    }
    TraceLine("Decoded %d rows", row_);
  }

 private:
  [[noreturn]] void Raise(int number) const {
    refptr<GErrMsg> error = new GErrMsg('S', number);
    error->SetAttrNumber("row", row_ + 1);
    error->SetAttrNumber("field", field_);
    error->SetAttrNumber("cols", cols_);
    throw new GFuncExc(error.get());
  }

  bool Undecided() const { return options_.separator.size() > 1; }

  void SkipBlanks() {
    while (p_ < data_.size() && data_[p_] == ' ') ++p_;
  }

  std::string ReadField(bool trim) {
    if (trim) SkipBlanks();
    std::string field;
    const char quote = p_ < data_.size() ? data_[p_] : '\0';
    if (quote == '"' || quote == '\'') {
      for (size_t q = p_ + 1;;) {
        const size_t close = data_.find(quote, q);
        if (close == std::string::npos) Raise(18);
        field.append(data_, q, close - q);
        if (close + 1 < data_.size() && data_[close + 1] == quote) {
          field += quote;
          q = close + 2;
          continue;
        }
        p_ = close + 1;
        break;
      }
    } else {
      if (Undecided()) {
        const size_t first = data_.find_first_of(options_.separator + "\r\n", p_);
        if (first != std::string::npos && data_[first] != '\r' && data_[first] != '\n')
          options_.separator.assign(1, data_[first]);
      }
      const char ends[] = {'\r', '\n', options_.separator.empty() ? '\r' : options_.separator[0], '\0'};
      size_t end = data_.find_first_of(ends, p_);
      if (end == std::string::npos) end = data_.size();
      size_t start = p_;
      p_ = end;
      if (trim) {
        while (start < end && IsTrimmedSpace(data_[start])) ++start;
        while (end > start && IsTrimmedSpace(data_[end - 1])) --end;
      }
      field.assign(data_, start, end - start);
    }
    if (trim) SkipBlanks();
    if (Undecided() && p_ < data_.size() && std::strchr(",;\t", data_[p_]) && data_[p_]) {
      options_.separator.assign(1, data_[p_]);
    }
    if (p_ < data_.size() && data_[p_] == '\r') ++p_;
    return field;
  }

  void AddField(const std::string& text) {
    if (!text.empty()) has_data_ = true;
    if (!row_open_) {
      fields_.SetList();
      row_open_ = true;
    }
    Append(text);
  }

  void Append(const std::string& text) {
    const ZenItem field(text.c_str(), static_cast<int>(text.size()));
    const char* name = has_header_ && field_ < cols_ ? header_[static_cast<size_t>(field_)].c_str() : nullptr;
    fields_.GetList()->Append(&field, name);
    ++field_;
  }

  void EndRow(ZenItem& result) {
    if (!has_header_ && !options_.no_header) {
      const ZenList& fields = *fields_.GetList();
      for (int i = 0; i < fields.GetCount(); ++i) header_.emplace_back(fields.GetItem(i)->GetString());
      cols_ = fields.GetCount();
      has_header_ = true;
    } else {
      if (cols_ > 0 && field_ != cols_) {
        if (options_.strict) Raise(19);
        while (field_ < cols_) Append(std::string());
      }
      if (has_data_ || !options_.skip_empty_lines) {
        result.GetList()->Append(&fields_, std::to_string(row_).c_str());
      }
    }
    ++row_;
    fields_.Reset();
    row_open_ = false;
    field_ = 0;
    has_data_ = false;
  }

  std::string data_;
  DecodeOptions options_;
  size_t p_ = 0;
  std::vector<std::string> header_;
  bool has_header_ = false;
  int cols_ = -1;
  ZenItem fields_;  // the open row
  bool row_open_ = false;
  int field_ = 0;
  int row_ = 0;
  bool has_data_ = false;
};

}  // namespace

bool Decode(ZenItem& result, const PositionalArguments& arguments) {
  Decoder decoder(DataOf(arguments[0]), ReadOptions(arguments));
  ZenItem rows;
  decoder.Run(rows);
  result.Reset();
  result.TakeFrom(rows);
  return true;
}

}  // namespace csv
