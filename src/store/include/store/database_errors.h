#pragma once

#include "base/exception.h"

namespace nx::store {

// The database file is open in another program: another NivexDataCoff or nivexctl, whose
// engine holds it for itself. The message says so in plain words.
class DatabaseInUse final : public Exception {
public:
    using Exception::Exception;
};

}  // namespace nx::store
