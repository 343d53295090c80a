// ISequentialStream and IStream: byte streams of the object model, the
// interface through which objects write into (or read from) their caller.
#pragma once

#include <cstdint>

#include "platform/com/unknown.h"

// Declares the identifiers and abstract calls of sequential and seekable streams. IStream derives
// from ISequentialStream, so a full stream can be passed where only reading and writing are
// needed.
constexpr IID IID_ISequentialStream{0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
constexpr IID IID_IStream{0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// A declaration is enough because Stat takes only a pointer; code that fills or reads the
// structure needs its definition.
struct STATSTG;

class ISequentialStream : public IUnknown {
 public:
  // Success does not promise a full buffer, so callers should go by the count returned through
  // `read`.
  virtual HRESULT Read(void* buffer, uint32_t count, uint32_t* read) = 0;
  virtual HRESULT Write(const void* buffer, uint32_t count, uint32_t* written) = 0;
};

class IStream : public ISequentialStream {
 public:
  virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) = 0;
  virtual HRESULT SetSize(uint64_t size) = 0;
  virtual HRESULT CopyTo(IStream* target, uint64_t count, uint64_t* read, uint64_t* written) = 0;
  virtual HRESULT Commit(uint32_t flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(uint64_t offset, uint64_t count, uint32_t type) = 0;
  virtual HRESULT UnlockRegion(uint64_t offset, uint64_t count, uint32_t type) = 0;
  virtual HRESULT Stat(STATSTG* stat, uint32_t flags) = 0;
  virtual HRESULT Clone(IStream** copy) = 0;
};
