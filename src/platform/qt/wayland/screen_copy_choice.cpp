/*
 * Picks the screen copy that serves by probing candidates in list order and stopping at the first
 * that accepts. A non-empty wanted name restricts the choice to that candidate alone. If that
 * candidate refuses, the refusal becomes an UnavailableCopy that throws the reason on every copy.
 */
#include "screen_copy_choice.h"

#include <ostream>

#include "core/error.h"

namespace kwp::qt {

namespace {

class UnavailableCopy : public ScreenCopy {
public:
    UnavailableCopy(std::string name, std::string reason) : name_(std::move(name)), reason_(std::move(reason)) {}
    const char* Name() const override { return name_.c_str(); }
    // Every call throws the same reason, and no copy is ever attempted.
    core::Bitmap CopyScreen(const QRect&) override { throw core::Error(reason_); }

private:
    std::string name_;
    std::string reason_;
};

}  // namespace

std::unique_ptr<ScreenCopy> UnavailableScreenCopy(std::string name, std::string reason) {
    return std::make_unique<UnavailableCopy>(std::move(name), std::move(reason));
}

std::unique_ptr<ScreenCopy> ChooseScreenCopy(const std::vector<ScreenCopyCandidate>& candidates,
                                             std::string_view wanted, bool verbose, std::ostream& out) {
    if (!wanted.empty()) {
        for (const ScreenCopyCandidate& candidate : candidates) {
            // Names compare exactly, and only the first candidate with that name is probed.
            if (candidate.name != wanted) continue;
            ScreenCopyProbe probe = candidate.probe();
            if (probe.copy) {
                if (verbose) out << "kwpshot: screen copy: " << candidate.name << " (KWPSHOT_SCREEN_COPY)\n";
                return std::move(probe.copy);
            }
            const std::string reason = "The screen copy \"" + candidate.name +
                                       "\" that KWPSHOT_SCREEN_COPY asks for cannot be used: " + probe.declined;
            out << "kwpshot: " << reason << "\n";
            return UnavailableScreenCopy(candidate.name, reason);
        }
        // Reached only when no candidate has the name; this report is written even without
        // verbose, and the loop below then runs as for an empty name.
        out << "kwpshot: KWPSHOT_SCREEN_COPY=" << wanted << " is none of";
        for (const ScreenCopyCandidate& candidate : candidates) out << " " << candidate.name;
        out << "; the first that can serve is taken\n";
    }
    // Each probe runs at most once here, and probing stops at the first that accepts, so later
    // candidates cost nothing.
    for (const ScreenCopyCandidate& candidate : candidates) {
        ScreenCopyProbe probe = candidate.probe();
        if (probe.copy) {
            if (verbose) out << "kwpshot: screen copy: " << candidate.name << "\n";
            return std::move(probe.copy);
        }
        if (verbose) out << "kwpshot: screen copy " << candidate.name << " declined: " << probe.declined << "\n";
    }
    return nullptr;
}

}  // namespace kwp::qt
