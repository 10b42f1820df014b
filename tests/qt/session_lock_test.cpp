// Where the single-instance guard keeps its files: only a folder no other
// user can enter or write to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "posix/session_lock.h"

namespace kwp::qt {
namespace {
namespace fs = std::filesystem;

// Sets an environment variable for the test's time, then puts it back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::string HostFolderName() {
    char host[HOST_NAME_MAX + 1] = {};
    gethostname(host, sizeof host - 1);
    return std::string("kwpshot-") + (host[0] ? host : "localhost");
}

TEST(SessionLockFolderTest, TheRuntimeFolderOnlyWhenItIsTheUsersOwnWithMode0700) {
    const fs::path root = fs::temp_directory_path() / ("kwpshot-guard-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "cache");
    ::chmod(root.c_str(), 0700);
    ::chmod((root / "cache").c_str(), 0700);
    const ScopedEnv cache("XDG_CACHE_HOME", (root / "cache").string());
    const std::string fallback = (root / "cache" / HostFolderName()).string();

    struct Case {
        const char* what;
        mode_t mode;
        bool someoneElses;
        bool used;
    };
    const Case cases[] = {
        {"the user's own, 0700", 0700, false, true},
        {"others may enter", 0755, false, false},
        {"the group may write", 0770, false, false},
        {"all may write", 0777, false, false},
        {"sticky, all may write", 01777, false, false},
        {"another user's", 0700, true, false},
    };
    for (const Case& c : cases) {
        if (c.someoneElses && geteuid() != 0) continue;  // only root can make one
        const fs::path runtime = root / "runtime";
        fs::create_directory(runtime);
        ASSERT_EQ(::chmod(runtime.c_str(), c.mode), 0);
        if (c.someoneElses) {
            ASSERT_EQ(::chown(runtime.c_str(), 64101, 64101), 0);
        }
        const ScopedEnv env("XDG_RUNTIME_DIR", runtime.string());
        EXPECT_EQ(SessionLockFolder(), c.used ? runtime.string() : fallback) << c.what;
        fs::remove_all(runtime);
    }
    {
        const ScopedEnv env("XDG_RUNTIME_DIR", "relative/folder");
        EXPECT_EQ(SessionLockFolder(), fallback) << "a relative path";
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace kwp::qt
