// The image lock: one process-wide engine mutex around every use of libgd by
// the autoimage renderer and the image functions, because libgd's FreeType
// font cache is shared by the whole process. One image is drawn at a time.
//
// A holder that waited longer than the limit (5000 ms) gets W002 "Mutex
// timeout" with the location "<source>:<line>" and holds nothing. Like every
// engine mutex it can be taken again by the thread that holds it.
#pragma once

#include <cstdint>

#include "engine/foundation/sync/gmutex.h"

class ImageLock {
 public:
  static constexpr uint32_t kWaitMs = 5000;

  // Takes the lock or raises W002 (GFatalExc*).
  ImageLock(const char* source, int line);
  ImageLock(const ImageLock&) = delete;
  ImageLock& operator=(const ImageLock&) = delete;
  ~ImageLock() = default;

  // Tests shorten the wait; it holds for every later lock.
  static void SetWaitMsForTesting(uint32_t ms);

 private:
  GMutex::GLock lock_;
};
