// AsyncFormReader: the fields of a form body taken one at a time while the
// body is still arriving, holding only a window of it (about 1 MB) at once.
//
// The body arrives in `buffer`, appended by the source; the reader consumes
// it from the front. A form alternates NextPart (the field's name, and for
// multipart its file name and type) with NextValue (the field's value in
// pieces of at most the caller's maximum), until NextPart describes no field
// (a multipart body's closing boundary) or answers false (the body ended or
// a read failed). NextValue tells a piece from the value's end and from
// "nothing yet": a wait that ends before more of the value arrived never ends
// the value, so a slow client gets the same fields as a fast one.
//
// Separators and escapes split by a read boundary are found whole: bytes
// that may begin a separator are kept back until more of the body decides,
// and a URL-encoded piece never ends inside a "%xx" or "%uXXXX" escape. A
// URL-encoded value ends at its first NUL (url_value_cut.h): the rest of it
// is skipped. Malformed bodies raise W033 with the reason.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "common/refptr.h"
#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/foundation/text/gstr.h"

class ZenItem;

// Where the reader gets more of the body.
class AsyncBodySource {
 public:
  virtual ~AsyncBodySource() = default;
  // Appends more of the body to the buffer; false when the read failed or
  // the body ended short of its announced length.
  virtual bool ReadMore() = 0;
  // True while part of the body has not been read yet.
  virtual bool BytesLeft() const = 0;
};

class AsyncFormReader {
 public:
  static constexpr int kWindow = 1048576;
  static constexpr int kLongestWaitMs = 600000;

  // What NextValue gives.
  enum class ValueRead {
    kPiece,       // `value` holds the next piece of the value
    kEnded,       // the value ended (`value` is empty): its separator is next
    kNothingYet,  // the wait ended before more of the value was held (`value`
                  // is empty): the value goes on, ask again
    kFailed,      // a read failed
  };

  // `separator` is "&" (URL-encoded) or "--" and the boundary (multipart).
  AsyncFormReader(const GStr& separator, refptr<GDataBuffer> buffer, AsyncBodySource& source);

  // Moves to the next field and describes it in `description` (made an
  // empty list first): "name", and for multipart "filename" when the part
  // has one and "type" when it has a content type. True with an empty
  // description at the closing boundary; false when the body ended or a
  // read failed.
  bool NextPart(ZenItem& description);
  // The next piece of the current value (binary) in `value`: at most about
  // `maximum` bytes, after waiting up to `timeout_ms` (0..600000, else
  // 600000) for `wanted` bytes, or for any of the value, to be held. A zero
  // wait reads nothing: it takes what is held.
  ValueRead NextValue(ZenItem& value, int maximum, int wanted, int timeout_ms);

  // The bytes held and not yet taken.
  int Buffered() const { return buffer_->GetLength() - consumed_; }

 private:
  bool Multipart() const { return separator_.GetLength() > 1; }
  // Skips to the field after the next separator; false when the body ended.
  bool SkipToField(bool& closing);
  bool ReadUrlencodedName(ZenItem& description);
  bool ReadPartHeaders(ZenItem& description);
  // How many of the first `looked` held bytes, which hold no separator, a
  // piece may take when `more_follows`.
  int TakeableLength(int looked, bool more_follows);
  ValueRead TakePiece(ZenItem& value, int window, const std::function<bool()>& waited_out);
  // Drops the rest of a value that a NUL ended, up to its separator.
  ValueRead SkipCutValue(const std::function<bool()>& waited_out);
  // The buffer's first block and its used bytes.
  std::pair<const char*, int> HeadBlock() const;
  // The first `length` held bytes, contiguous.
  const char* Front(int length);
  // Offset of `pattern` in the first `limit` held bytes, or -1.
  int Find(const char* pattern, int pattern_length, int limit);
  int Find(const GStr& pattern, int limit) { return Find(pattern.c_str(), pattern.GetLength(), limit); }
  // Takes `count` bytes from the front; the buffer drops them later.
  void Take(int count);
  void Compact();
  // Drops what was taken, then asks the source for more; false when nothing
  // is left or the read failed.
  bool ReadMore();

  GStr separator_;
  refptr<GDataBuffer> buffer_;
  AsyncBodySource& source_;
  int consumed_ = 0;  // taken bytes still in the buffer, dropped before the next read
  bool value_cut_ = false;  // a NUL ended the current value; its rest is skipped
  std::string scratch_;
};
