#pragma once
// Exceptions of the print module. Messages are UTF-8 German texts.
#include <stdexcept>
#include <string>

namespace kesp {

class EKespError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A list index out of range ("Listenindex überschreitet das Maximum").
class EListError : public EKespError {
 public:
  explicit EListError(long index);
};

// A stored picture class that this program does not know.
class EClassNotFound : public EKespError {
 public:
  explicit EClassNotFound(const std::string& className);
};

// Reading past the end of a stream, or a stream that cannot be read.
class EReadError : public EKespError {
 public:
  using EKespError::EKespError;
};

// Writing to a stream failed.
class EWriteError : public EKespError {
 public:
  using EKespError::EKespError;
};

// zlib reported an error.
class EZlibError : public EKespError {
 public:
  using EKespError::EKespError;
};

// Picture data that is not a valid picture of its class.
class EInvalidGraphic : public EKespError {
 public:
  using EKespError::EKespError;
};

// A file could not be opened or created.
class EFOpenError : public EKespError {
 public:
  using EKespError::EKespError;
};

}  // namespace kesp
