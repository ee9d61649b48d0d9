#include "tools/vdes/failure.h"

#include <cstring>

namespace Vdes {

std::string ErrnoMessage(const std::string& what, int error) { return what + ": " + std::strerror(error); }

}  // namespace Vdes
