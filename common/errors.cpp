/*
 * Builds the German messages of the list-index and unknown-class exceptions from the given index
 * or class name.
 */
#include "common/errors.h"

namespace kesp {

EListError::EListError(long index)
    : EKespError("Listenindex überschreitet das Maximum (" + std::to_string(index) + ")") {}

EClassNotFound::EClassNotFound(const std::string& className)
    : EKespError("Klasse " + className + " nicht gefunden") {}

}  // namespace kesp
