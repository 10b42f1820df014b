#pragma once
// Which screen copy serves a Wayland desktop: the first in a list of
// candidates whose probe accepts, or the one KWPSHOT_SCREEN_COPY names (so
// a test can take the portal where a faster way exists). With
// KWPSHOT_DEBUG set, the choice and each candidate's reason to decline are
// written to stderr, once, at start; otherwise only a variable that cannot be
// followed is mentioned there.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "screen_copy.h"

namespace kwp::qt {

struct ScreenCopyCandidate {
    std::string name;  // what the candidate's ScreenCopy::Name() says
    std::function<ScreenCopyProbe()> probe;
};

// `wanted` empty: the candidates in order, the first that accepts (null
// when none does). A candidate's name: that one alone; when it declines,
// every copy fails with its reason (it was asked for by name, so no other
// stands in). Any other name is reported and counts as empty. `out` gets the
// reports: the choice and every reason to decline when `verbose`, else only
// what concerns a `wanted` name.
std::unique_ptr<ScreenCopy> ChooseScreenCopy(const std::vector<ScreenCopyCandidate>& candidates,
                                             std::string_view wanted, bool verbose, std::ostream& out);

// A screen copy that cannot be had: every copy fails with `reason`.
std::unique_ptr<ScreenCopy> UnavailableScreenCopy(std::string name, std::string reason);

}  // namespace kwp::qt
