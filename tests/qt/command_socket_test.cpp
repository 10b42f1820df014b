// The socket on which a running copy takes the commands of later starts:
// how many connections it reads at once, what it does when it runs out of
// descriptors, and a folder whose path is too long for a socket address.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <random>
#include <vector>

#include "core/unique_fd.h"
#include "platform/headless/headless_platform.h"
#include "posix/command_socket.h"

namespace kwp::qt {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "qt_unit_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// Runs the event loop for `time`.
void RunLoop(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++count;
        ::closedir(dir);
    }
    return count;
}

double CpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

class CommandSocketTest : public testing::Test {
protected:
    void SetUp() override {
        App();
        folder_ = fs::temp_directory_path() / ("kwpshot-socket-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
        ::chmod(folder_.c_str(), 0700);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The first copy: holds the guard in `folder` and listens beside it.
    std::unique_ptr<platform::SessionLock> Listen(const fs::path& folder) {
        auto lock = std::make_unique<FlockSessionLock>("test", ":1", folder.string());
        EXPECT_FALSE(lock->AlreadyExisted());
        socketPath_ = lock->BasePath() + ".sock";
        return first_.Guard(std::move(lock));
    }

    // A client that connects and says nothing (yet).
    core::UniqueFd Connect() const {
        core::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        return fd;
    }

    // Names a command on `fd` and waits, running the loop, for the answer.
    static std::string Ask(int fd) {
        EXPECT_EQ(::send(fd, "show\n", 5, MSG_NOSIGNAL), 5);
        std::string answer;
        for (int turn = 0; turn < 200 && answer.find('\n') == std::string::npos; ++turn) {
            RunLoop(10ms);
            char chunk[8];
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got > 0) answer.append(chunk, size_t(got));
        }
        return answer;
    }

    fs::path folder_;
    std::string socketPath_;
    headless::HeadlessSystem desktop_;
    headless::HeadlessPlatform platform_{desktop_};
    CommandChannel first_{platform_, std::nullopt};
};

// Connections that name no command are read 16 at a time; the rest wait in
// the queue and are taken as places come free.
TEST_F(CommandSocketTest, AtMostSixteenConnectionsAreOpenAtOnce) {
    const auto guard = Listen(folder_);
    const int before = OpenDescriptors();
    std::vector<core::UniqueFd> clients;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(Connect());
        RunLoop(5ms);
    }
    RunLoop(100ms);
    EXPECT_EQ(OpenDescriptors() - before, 20 + 16) << "the clients' ends and the ones taken";

    EXPECT_EQ(Ask(clients[0].Get()), "ok\n");
    EXPECT_EQ(Ask(clients[16].Get()), "ok\n") << "the first one waiting in the queue takes the place come free";
}

// With no descriptor left, a waiting connection cannot be taken; the loop
// does not spin on it, and takes it once descriptors are back.
TEST_F(CommandSocketTest, OutOfDescriptorsTheLoopRestsAndTakesTheConnectionLater) {
    const auto guard = Listen(folder_);
    // One command first: the code on the way has run once, so the
    // sanitizers' first look at each type (which takes a pipe) is behind us.
    core::UniqueFd first = Connect();
    ASSERT_EQ(Ask(first.Get()), "ok\n");
    core::UniqueFd client = Connect();
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // the lowest free number: none from here on
    ASSERT_GE(next, 0);
    ::close(next);
    rlimit none = old;
    none.rlim_cur = rlim_t(next);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const double cpuBefore = CpuSeconds();
    RunLoop(1000ms);
    const double cpu = CpuSeconds() - cpuBefore;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    EXPECT_LT(cpu, 0.1) << "seconds of processor time in one second of waiting";
    EXPECT_EQ(Ask(client.Get()), "ok\n");
}

// A folder deeper than a socket address can name (108 bytes): the command
// still reaches the running copy, so the later start neither loses it nor
// shows the box that says a copy runs.
TEST_F(CommandSocketTest, AFolderPathTooLongForAnAddressStillTakesCommands) {
    fs::path deep = folder_;
    while (deep.string().size() < 150) deep /= std::string(40, 'd');
    fs::create_directories(deep);
    const auto guard = Listen(deep);
    ASSERT_GE(socketPath_.size(), sizeof(sockaddr_un{}.sun_path));
    EXPECT_TRUE(fs::is_socket(socketPath_));

    auto lock = std::make_unique<FlockSessionLock>("test", ":1", deep.string());
    ASSERT_TRUE(lock->AlreadyExisted());
    CommandChannel later(platform_, platform::Command::Capture);
    const auto laterGuard = later.Guard(std::move(lock));
    auto handed = std::async(std::launch::async, [&] { return later.HandOver(); });
    while (handed.wait_for(0ms) != std::future_status::ready) RunLoop(10ms);
    EXPECT_TRUE(handed.get());
}

}  // namespace
}  // namespace kwp::qt
