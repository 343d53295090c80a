/*
 * Cuts a form body into fields while it arrives, URL-encoded and multipart alike. NextPart moves
 * past a separator and reads the field's name; NextValue then hands out the value in pieces and
 * leaves the next separator at the front for the following NextPart. Both look at the bytes
 * through Find and Front, which hide the buffer's block borders, and advance with Take. The source
 * appends to the same buffer the reader consumes, so a pointer from Front must not be used after a
 * Take or a read.
 */
#include "engine/core/request_input/async_form_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/request_input/async_separator.h"
#include "engine/core/request_input/url_value_cut.h"
#include "engine/foundation/headers/gheader_list.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/memory_scan.h"
#include "engine/values/model/zen_item.h"
#include "platform/time/clock.h"

namespace {

constexpr char kHeadersEnd[] = "\r\n\r\n";
constexpr int kHeadersEndLength = 4;
constexpr int kLineEndLength = 2;  // the CR LF between a value and its separator

uint64_t NowMs() { return platform::CurrentClock().MonotonicMs(); }

void AddMember(ZenItem& description, const char* name, const GStr& text) {
  ZenItem member(text.c_str(), text.GetLength());
  description.AddToList(&member, name, true);
}

}  // namespace

AsyncFormReader::AsyncFormReader(const GStr& separator, refptr<GDataBuffer> buffer, AsyncBodySource& source)
    : separator_(separator), buffer_(std::move(buffer)), source_(source) {}

// The callback cannot stop the walk, so a flag keeps the first block. With no block the result is
// null and 0.
std::pair<const char*, int> AsyncFormReader::HeadBlock() const {
  std::pair<const char*, int> head{nullptr, 0};
  bool first = true;
  buffer_->ForEachBlock([&](const char* data, int used, int) {
    if (first) head = {data, used};
    first = false;
  });
  return head;
}

// Points straight into the first block when the length fits there, else gathers the bytes in
// scratch_, which the next Front or Find may overwrite. The caller makes sure that `length` bytes
// are held.
const char* AsyncFormReader::Front(int length) {
  const auto [head, head_used] = HeadBlock();
  if (consumed_ + length <= head_used) return head + consumed_;
  scratch_.resize(static_cast<size_t>(length));
  buffer_->CopyOut(consumed_, scratch_.data(), length);
  return scratch_.data();
}

int AsyncFormReader::Find(const char* pattern, int pattern_length, int limit) {
  const int length = std::min(limit, Buffered());
  if (length < pattern_length) return -1;
  // Most searches end in the first block, which needs no copy.
  const auto [head, head_used] = HeadBlock();
  const int contiguous = std::clamp(head_used - consumed_, 0, length);
  if (contiguous > 0) {
    const char* found = MemSearch(head + consumed_, contiguous, pattern, pattern_length);
    if (found != nullptr) return static_cast<int>(found - (head + consumed_));
    if (contiguous == length) return -1;
  }
  // The rest, from where a match across the block's end could begin.
  const int from = std::max(contiguous - (pattern_length - 1), 0);
  // With 10 contiguous bytes and a 4-byte pattern the copy starts at offset 7: a match beginning
  // there would end in the next block.
  scratch_.resize(static_cast<size_t>(length - from));
  buffer_->CopyOut(consumed_ + from, scratch_.data(), length - from);
  const char* found = MemSearch(scratch_.data(), length - from, pattern, pattern_length);
  return found != nullptr ? from + static_cast<int>(found - scratch_.data()) : -1;
}

void AsyncFormReader::Take(int count) {
  consumed_ += count;
  // A block taken whole is dropped at once: the front stays in the first block.
  if (consumed_ >= HeadBlock().second && consumed_ > 0) Compact();
}

void AsyncFormReader::Compact() {
  buffer_->Consume(consumed_);
  consumed_ = 0;
}

// Compacting first keeps taken bytes from piling up in the buffer. Offsets counted from the front
// stay right, since consumed_ falls to 0 together with the dropped bytes.
bool AsyncFormReader::ReadMore() {
  if (!source_.BytesLeft()) return false;
  Compact();
  return source_.ReadMore();
}

bool AsyncFormReader::NextPart(ZenItem& description) {
  description.SetList();
  value_cut_ = false;
  if (!Multipart()) {
    // The separator's byte, when it comes, even after reads that brought nothing.
    while (Buffered() == 0) {
      if (!ReadMore()) return false;
    }
    // The first field has no "&" before it, so the byte is taken only when it is there.
    if (Front(1)[0] == '&') Take(1);
    return ReadUrlencodedName(description);
  }
  bool closing = false;
  if (!SkipToField(closing)) return false;
  return closing || ReadPartHeaders(description);
}

bool AsyncFormReader::SkipToField(bool& closing) {
  const int separator_length = separator_.GetLength();
  for (;;) {
    const int found = Find(separator_, kWindow);
    if (found < 0) {
      const int looked = std::min(kWindow, Buffered());
      // The last bytes may be the beginning of a separator and are kept: with 1000 bytes looked at
      // and a separator of 30, 970 are taken.
      if (looked > separator_length) Take(looked - separator_length);
      if (Buffered() < kWindow && !ReadMore()) return false;
      continue;
    }
    const int after = Buffered() - found - separator_length;
    TraceLine("Found boundary after %d bytes, with %d bytes available after boundary", found, after);
    // The two bytes behind the separator tell the closing "--" from the line end before a part's
    // headers, so both must be held before deciding.
    if (after < 2) {
      if (!ReadMore()) return false;
      continue;
    }
    const char* next = Front(found + separator_length + 2) + found + separator_length;
    closing = next[0] == '-' && next[1] == '-';
    // At the closing boundary nothing is taken, so another NextPart finds it again and gives the
    // same answer.
    if (!closing) Take(found + separator_length + 2);
    return true;
  }
}

bool AsyncFormReader::ReadUrlencodedName(ZenItem& description) {
  for (;;) {
    const int equals = Find("=", 1, kWindow);
    if (equals >= 0) {
      bool at_nul = false;
      const std::string decoded = UrlDecodedUpToNul(Front(equals), equals, at_nul);
      const GStr name(decoded.data(), static_cast<int>(decoded.size()));
      TraceLine("Found name '%s'", name.c_str());
      AddMember(description, "name", name);
      Take(equals + 1);
      return true;
    }
    if (Buffered() > kWindow) RaiseInvalidPostData("Form element name too long!");
    if (!ReadMore()) return false;
  }
}

bool AsyncFormReader::ReadPartHeaders(ZenItem& description) {
  int end;
  while ((end = Find(kHeadersEnd, kHeadersEndLength, Buffered())) < 0) {
    // Tested only while the end of the headers is not held, so that a part without one cannot make
    // the buffer grow without end.
    if (Buffered() > kWindow) RaiseInvalidPostData("MIME header part too long!");
    if (!ReadMore()) return false;
  }
  GHeaderList headers;
  // Parsing comes before Take, because Take may drop the bytes that Front points to.
  headers.Parse(Front(end + kHeadersEndLength), end + kHeadersEndLength);
  Take(end + kHeadersEndLength);
  refptr<GHeader> disposition = headers.Find("content-disposition");
  if (!disposition) RaiseInvalidPostData("No 'Content-Disposition' header in MIME part");
  if (disposition->GetValue().CompareNoCase("form-data") != 0) {
    RaiseInvalidPostData(GStr::Format("Not form-data in Content-Disposition: %s", disposition->GetRawValue().c_str()));
  }
  const GStr* name = disposition->GetAttribute("name");
  if (name == nullptr) {
    RaiseInvalidPostData(GStr::Format("Missing name in Content-Disposition: %s", disposition->GetRawValue().c_str()));
  }
  AddMember(description, "name", *name);
  if (const GStr* filename = disposition->GetAttribute("filename")) AddMember(description, "filename", *filename);
  if (const GStr* type = headers.GetValue("content-type")) AddMember(description, "type", *type);
  return true;
}

// The loop only fills the buffer, until the separator is within the window, enough is held or the
// time is up; TakePiece then decides what the held bytes amount to. The time is looked at between
// reads, so a read that blocks can outlast it.
AsyncFormReader::ValueRead AsyncFormReader::NextValue(ZenItem& value, int maximum, int wanted, int timeout_ms) {
  value.SetBinary(nullptr, 0);
  if (timeout_ms < 0 || timeout_ms > kLongestWaitMs) timeout_ms = kLongestWaitMs;
  const uint64_t started = NowMs();
  // With a timeout of 0 this holds at once (0 >= 0), and the loop below reads nothing.
  const std::function<bool()> waited_out = [&] { return NowMs() - started >= static_cast<uint64_t>(timeout_ms); };
  if (value_cut_) return SkipCutValue(waited_out);
  // Room for what a piece must keep back: with a separator of 30 bytes the margin is 32, and a
  // maximum of 1000 gives a window of 1032.
  const int margin = separator_.GetLength() + kLineEndLength;
  // At least one byte, so that a piece can always be taken; a URL-encoded
  // window always has room for a whole escape.
  const int window = std::max(std::max(maximum, 1) + margin, Multipart() ? 0 : kLongestUrlEscape);
  while (source_.BytesLeft() && !waited_out()) {
    if (Find(separator_, window) >= 0) break;
    // Holding `wanted` bytes is not enough when all of them might still belong to a separator or
    // an escape; then no piece could be given, and reading goes on.
    if (Buffered() >= wanted && TakeableLength(std::min(window, Buffered()), true) > 0) break;
    if (!ReadMore()) return ValueRead::kFailed;
  }
  return TakePiece(value, window, waited_out);
}

int AsyncFormReader::TakeableLength(int looked, bool more_follows) {
  if (!more_follows) return looked;
  // The tail might be a CR LF and an unfinished separator: of 100 bytes with a separator of 30, 68
  // may be taken.
  if (Multipart()) return std::max(looked - (separator_.GetLength() + kLineEndLength), 0);
  return UrlPieceLength(Front(looked), looked);
}

AsyncFormReader::ValueRead AsyncFormReader::TakePiece(ZenItem& value, int window,
                                                     const std::function<bool()>& waited_out) {
  const int looked = std::min(window, Buffered());
  const int found = Find(separator_, looked);
  // Bytes past the window, or still to come, may continue the value.
  const bool more_follows = source_.BytesLeft() || looked < Buffered();
  const int taken = found >= 0 ? found : TakeableLength(looked, more_follows);
  // A separator at offset 0 does not stop here: it passes on with nothing to take and ends the
  // value below.
  if (found < 0 && taken == 0) return more_follows ? ValueRead::kNothingYet : ValueRead::kEnded;
  const char* front = Front(looked);
  if (Multipart()) {
    // The CR LF before the separator is not part of the value: a separator at 12 gives 10 bytes,
    // yet all 12 are taken, so that the next call finds the separator at 0 and answers kEnded.
    const int length = found >= kLineEndLength ? found - kLineEndLength : taken;
    value.SetBinary(front, length);
    Take(taken);
    return length > 0 ? ValueRead::kPiece : ValueRead::kEnded;
  }
  // A piece that ends before the value does is decoded as part of the whole
  // value; one that ends it is the value's end, and decodes as one.
  bool at_nul = false;
  std::string decoded;
  if (found < 0 && more_follows) {
    // The same bytes that TakeableLength measured for `taken`, this time with their decoded text.
    UrlPieceLength(front, looked, &decoded);
    at_nul = CutAtNul(decoded);
  } else {
    decoded = UrlDecodedUpToNul(front, taken, at_nul);
  }
  Take(taken);
  // With the separator found, the bytes behind the NUL are among those taken, and nothing is left
  // to skip.
  value_cut_ = at_nul && found < 0;
  if (!decoded.empty()) {
    value.SetBinary(decoded.data(), static_cast<int>(decoded.size()));
    return ValueRead::kPiece;
  }
  return value_cut_ ? SkipCutValue(waited_out) : ValueRead::kEnded;
}

AsyncFormReader::ValueRead AsyncFormReader::SkipCutValue(const std::function<bool()>& waited_out) {
  for (;;) {
    const int found = Find(separator_, Buffered());
    // No tail is kept back here: only URL-encoded values are cut at a NUL, and their one-byte
    // separator cannot be split between reads.
    Take(found >= 0 ? found : Buffered());
    if (found >= 0 || !source_.BytesLeft()) {
      value_cut_ = false;
      return ValueRead::kEnded;
    }
    // value_cut_ stays set, so the next NextValue goes on with the skipping.
    if (waited_out()) return ValueRead::kNothingYet;
    if (!ReadMore()) return ValueRead::kFailed;
  }
}
