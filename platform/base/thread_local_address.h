// A thread-local's address, looked up once per call.
//
// In a program a thread-local costs no more than the thread pointer, but in
// a loaded module (the httpd module) each access is a call to the loader's
// look-up, and the compiler repeats that call at every access of one
// function, even to one variable. Code that touches a thread-local a few
// times per lock or per allocation takes its address here once and works
// through that.
#pragma once

namespace platform {

template <class T>
inline T& LookedUpOnce(T& thread_local_object) {
  T* address = &thread_local_object;
  asm("" : "+r"(address));  // the address found is used from here on, not found again
  return *address;
}

}  // namespace platform
