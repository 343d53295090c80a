// The class library's own failures, apart from the engine's coded exceptions:
// an invalid argument to a string operation (a length beyond the capacity).
// Memory exhaustion is std::bad_alloc.
#pragma once

#include <stdexcept>

class CException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CInvalidArgException : public CException {
 public:
  using CException::CException;
};
