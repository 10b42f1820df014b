#pragma once
// What a display's probe says before Qt starts: whether the session offers
// that display at all (its variable set), and if so why it cannot be used.
#include <string>

namespace kwp::qt {

struct DisplayProbe {
    bool offered = false;  // the session names such a display
    std::string declined;  // one line: why it cannot be used (also when not
                           // offered); empty when it can

    bool Usable() const { return offered && declined.empty(); }
};

}  // namespace kwp::qt
