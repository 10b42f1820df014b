// kwpshot for Linux: the command line, a display to run on, Qt's application
// object, the Qt platform, and the program's entry routine.
//
//   kwpshot             the program
//   kwpshot --capture   a capture, by the copy running in this session or by a new one
//   kwpshot --show      the main window, the same way
#include <malloc.h>

#include <QApplication>
#include <cstdio>
#include <optional>
#include <string_view>

#include "posix/command_socket.h"
#include "display_choice.h"
#include "kwpshot.h"
#include "platform/dispatch.h"
#include "posix/command_socket.h"
#include "qt_dialogs.h"
#include "qt_platform.h"
#include "setkey.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kStartUpError = 1;

// False for anything but no argument or one known command.
bool ReadCommandLine(int argc, char** argv, std::optional<kwp::platform::Command>& command) {
    if (argc == 1) return true;
    if (argc != 2) return false;
    const std::string_view argument = argv[1];
    if (argument.substr(0, 2) != "--") return false;
    command = kwp::qt::CommandFromWord(argument.substr(2));
    return command.has_value();
}

// An error before the message loop: on stderr, and in the default error
// report while Qt can show one.
int ReportStartUpError(const std::exception_ptr& error, bool canShowBox) {
    const kwp::platform::ErrorReport report = kwp::platform::DefaultErrorReport(error, kwp::kApplicationTitle);
    std::fprintf(stderr, "kwpshot: %s\n", report.text.c_str());
    if (canShowBox) {
        try {
            kwp::qt::ShowMessageBox(report.text, report.caption, report.flags);
        } catch (...) {
            // Already on stderr.
        }
    }
    return kStartUpError;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<kwp::platform::Command> command;
    if (!ReadCommandLine(argc, argv, command)) {
        std::fputs("usage: kwpshot [--capture | --show]\n", stderr);
        return kUsageError;
    }
    // A command for a copy already running in this session goes to it before
    // the display is probed or Qt starts: the start ends at once, having made
    // no connection, window or service.
    if (command && kwp::qt::HandCommandToListeningCopy(kwp::kGuardName, kwp::qt::GuardKey(), *command)) return 0;

    const kwp::qt::DisplayChoice display = kwp::qt::ChooseDisplay();
    if (display.qtPlatform.empty()) {
        std::fprintf(stderr, "kwpshot: %s\n", display.problem.c_str());
        return kStartUpError;
    }
    kwp::qt::PrepareQtPlatform(display);

    // Qt sees none of the program's arguments, only the display chosen.
    std::string platformName = display.qtPlatform;
    char platformOption[] = "-platform";
    char* qtArgv[] = {argv[0], platformOption, platformName.data(), nullptr};
    int qtArgc = 3;
    // Screen-sized blocks (the clipboard's image, Qt's buffers) are mapped
    // afresh and go back to the system when freed. Left to itself the
    // allocator raises this limit past a 4K screen's size after the first
    // such block is freed, and keeps every later one in its heap.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // One heap for every thread: Qt's helper threads and the JPEG worker
    // allocate little, and a heap of their own each would hold its free
    // pages apart from the rest for the life of the program.
    mallopt(M_ARENA_MAX, 1);
    try {
        QApplication app(qtArgc, qtArgv);
        int code = 0;
        try {
            kwp::qt::QtPlatform platform(app, display.kind, command);
            code = kwp::KwpshotMain(platform);
        } catch (...) {
            // A box on a platform with no screen to see it (offscreen,
            // minimal) would wait for ever.
            const QString shown = QGuiApplication::platformName();
            const bool visible = shown == u"xcb" || shown.startsWith(u"wayland");
            return ReportStartUpError(std::current_exception(), visible);
        }
        // Leaving this block destroys the application object last; Qt then
        // hands a clipboard image it still owns to the clipboard manager, if
        // one runs.
        return code;
    } catch (...) {
        return ReportStartUpError(std::current_exception(), false);
    }
}
