#include "engine/foundation/buffers/cstreambuf.h"

#include <cstring>

#include "engine/foundation/buffers/descriptor_io.h"
#include "engine/foundation/buffers/zlib_error.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gfatalexc.h"

cstreambuf::cstreambuf(int fd)
    : fd_(fd), file_buffer_(new char[kBufferSize]), user_buffer_(new char[kBufferSize]) {
  setg(user_buffer_.get(), user_buffer_.get(), user_buffer_.get());
}

cstreambuf::~cstreambuf() {
  try {
    sync();
  } catch (GFatalExc* reported) {
    delete reported;  // its report is in the error log; a destructor goes no further
  }
  if (inflating_) inflateEnd(&zstream_);
}

void cstreambuf::AddKey(const char* text, int length) { key_digest_.Update(text, length); }

void cstreambuf::StartDecipher() {
  sync();
  key_stream_.emplace(key_digest_.Digest());
}

void cstreambuf::StartInflate() {
  sync();
  EndInflate();
  const int result = inflateInit(&zstream_);
  if (result != Z_OK) ThrowZlibError("inflateInit", result, zstream_.msg);
  inflating_ = true;
}

void cstreambuf::Close() {
  sync();
  key_digest_ = GMD5();
  key_stream_.reset();
  EndInflate();
}

void cstreambuf::EndInflate() {
  if (!inflating_) return;
  inflateEnd(&zstream_);
  zstream_ = z_stream{};
  inflating_ = false;
  stream_ended_ = false;
  // Inflated bytes not read yet belong to the body that ends here.
  setg(user_buffer_.get(), user_buffer_.get(), user_buffer_.get());
}

int cstreambuf::sync() {
  if (pptr() > pbase()) FlushBuffer();
  GiveBackInput();
  return 0;
}

void cstreambuf::GiveBackInput() {
  if (inflating_) {
    // The get area holds inflated bytes, still to be read from the stream; the
    // file bytes inflate has not taken go back.
    SeekBack(fd_, file_count_);
    if (key_stream_) key_stream_->Rewind(file_count_);
    file_count_ = 0;
    return;
  }
  const size_t unread = egptr() - gptr();
  SeekBack(fd_, unread);
  if (key_stream_) key_stream_->Rewind(unread);
  setg(user_buffer_.get(), user_buffer_.get(), user_buffer_.get());
}

cstreambuf::int_type cstreambuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // Pending output goes to the file before anything is read behind it.
  if (pptr() > pbase()) FlushBuffer();
  setp(nullptr, nullptr);
  if (!FillBuffer()) return traits_type::eof();
  return traits_type::to_int_type(*gptr());
}

cstreambuf::int_type cstreambuf::overflow(int_type ch) {
  // Read-ahead goes back first, so that the output lands where reading stopped.
  sync();
  if (!put_buffer_) put_buffer_.reset(new char[kBufferSize]);
  setp(put_buffer_.get(), put_buffer_.get() + kBufferSize);
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

void cstreambuf::FlushBuffer() {
  char* pending = pbase();
  const size_t count = pptr() - pbase();
  // Emptied first: a failed write is reported once, not again at every sync.
  setp(pbase(), epptr());
  WriteAll(fd_, pending, count);
}

bool cstreambuf::FillBuffer() { return inflating_ ? FillInflated() : FillPlain(); }

bool cstreambuf::FillPlain() {
  char* user = user_buffer_.get();
  const size_t count = ReadSome(fd_, user, kBufferSize);
  if (key_stream_) key_stream_->Apply(user, count);
  setg(user, user, user + count);
  return count > 0;
}

void cstreambuf::ReadFileSide() {
  char* free = file_buffer_.get() + file_count_;
  const size_t count = ReadSome(fd_, free, kBufferSize - file_count_);
  if (key_stream_) key_stream_->Apply(free, count);
  file_count_ += count;
}

bool cstreambuf::FillInflated() {
  if (stream_ended_) return false;
  char* file = file_buffer_.get();
  char* user = user_buffer_.get();
  for (;;) {
    if (file_count_ < kBufferSize) ReadFileSide();
    // An empty file-side buffer after a read means the file has ended.
    const int flush = file_count_ == 0 ? Z_FINISH : Z_NO_FLUSH;
    zstream_.next_in = reinterpret_cast<Bytef*>(file);
    zstream_.avail_in = static_cast<uInt>(file_count_);
    zstream_.next_out = reinterpret_cast<Bytef*>(user);
    zstream_.avail_out = kBufferSize;
    const int err = inflate(&zstream_, flush);
    const size_t consumed = file_count_ - zstream_.avail_in;
    const size_t produced = kBufferSize - zstream_.avail_out;
    // A step without progress would be taken again and again: the body is bad.
    if ((err != Z_OK && err != Z_STREAM_END) || (consumed == 0 && produced == 0 && err == Z_OK)) {
      inflate_error_ = err == Z_OK ? Z_BUF_ERROR : err;
      inflate_message_ = zstream_.msg ? zstream_.msg : (file_count_ == 0 ? "unexpected end of file" : "no progress");
      ThrowAssertion("err==Z_OK || err==Z_STREAM_END", "cstream", __LINE__);
    }
    memmove(file, file + consumed, file_count_ - consumed);
    file_count_ -= consumed;
    setg(user, user, user + produced);
    if (err == Z_STREAM_END) stream_ended_ = true;
    if (produced > 0) return true;
    if (stream_ended_) return false;
  }
}
