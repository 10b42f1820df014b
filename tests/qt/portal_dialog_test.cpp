// The pure parts of the desktop's save dialog and of the screenshot
// question: the portal's options and answers, which desktops get their own
// dialog, the permission store's entry, the application id the portal sees.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "portal/portal_save_dialog.h"
#include "portal/screenshot_permission.h"

namespace kwp::qt {
namespace {

// The cases show GNOME accepted when it appears as a whole element of a colon-separated desktop
// list ("ubuntu:GNOME"), and KDE accepted in upper or lower case, while an empty value and a name
// that merely starts with GNOME ("GNOME-Flashback-ish") get no dialog of their own.
TEST(PortalSaveDialogTest, OwnDialogOnGnomeAndKde) {
    for (const char* desktop : {"GNOME", "ubuntu:GNOME", "GNOME-Classic:GNOME", "KDE", "kde"})
        EXPECT_TRUE(DesktopHasOwnFileChooser(desktop)) << desktop;
    for (const char* desktop : {"", "sway", "wlroots", "XFCE", "GNOME-Flashback-ish", "X-Cinnamon"})
        EXPECT_FALSE(DesktopHasOwnFileChooser(desktop)) << desktop;
}

// The filter text alternates a description and its patterns, separated by '|'. Each pattern
// becomes a {0, pattern} pair, 0 being the glob kind in the portal's filter tuple. The description
// is passed on unchanged, even when it already lists its pattern.
TEST(PortalSaveDialogTest, FiltersKeepTheDescriptionAsWritten) {
    const QList<PortalFilter> filters = PortalFilters("JPEG Image File (*.jpg)|*.jpg");
    ASSERT_EQ(filters.size(), 1);
    EXPECT_EQ(filters[0], (PortalFilter{"JPEG Image File (*.jpg)", {{0, "*.jpg"}}}));
    // Four '|' fields make two filters, and ';' splits one field into several patterns:
    // "*.jpg;*.jpeg" gives two glob entries under "Pictures".
    const QList<PortalFilter> two = PortalFilters("Pictures|*.jpg;*.jpeg|All|*");
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0], (PortalFilter{"Pictures", {{0, "*.jpg"}, {0, "*.jpeg"}}}));
    EXPECT_EQ(two[1], (PortalFilter{"All", {{0, "*"}}}));
    // An empty filter text yields no filter at all, rather than one filter with an empty
    // description.
    EXPECT_TRUE(PortalFilters("").isEmpty());
}

TEST(PortalSaveDialogTest, TheLastFileIsOfferedAgain) {
    QTemporaryDir dir;
    const std::string filter = "JPEG Image File (*.jpg)|*.jpg";
    // The last saved path is split into the name offered and the folder opened; the filter text
    // and the default extension come first in the argument.
    const SaveFileOptions last = SaveFileOptionsFor({filter, "jpg", dir.filePath("shot 1.jpg").toStdString()});
    EXPECT_EQ(last.currentName, "shot 1.jpg");
    // The folder is the file system's encoding of the path with a trailing NUL byte, the form the
    // portal's current_folder byte-array option takes.
    EXPECT_EQ(last.currentFolder, QFile::encodeName(dir.path()) + '\0');
    EXPECT_EQ(last.filters.size(), 1);

    // With no earlier file, neither a name nor a folder is set, and the desktop picks both.
    const SaveFileOptions first = SaveFileOptionsFor({filter, "jpg", ""});
    EXPECT_TRUE(first.currentName.isEmpty());
    EXPECT_TRUE(first.currentFolder.isEmpty());

    // A folder that is gone is left to the desktop; the name is still offered.
    const SaveFileOptions gone = SaveFileOptionsFor({filter, "jpg", dir.filePath("gone/x.jpg").toStdString()});
    // The "gone" folder was never created inside the temporary directory, so only the name
    // survives.
    EXPECT_EQ(gone.currentName, "x.jpg");
    EXPECT_TRUE(gone.currentFolder.isEmpty());
}

TEST(PortalSaveDialogTest, ChosenPathGetsTheDefaultSuffix) {
    const struct {
        const char* uri;
        const char* ext;
        const char* path;  // nullptr: no path
    } cases[] = {
        {"file:///home/u/shot.jpg", "*.jpg", "/home/u/shot.jpg"},
        {"file:///home/u/shot", "*.jpg", "/home/u/shot.jpg"},
        {"file:///home/u/shot", "jpg", "/home/u/shot.jpg"},
        {"file:///home/u/shot.png", "*.jpg", "/home/u/shot.png"},
        {"file:///home/u/my%20shot", ".jpg", "/home/u/my shot.jpg"},
        {"file:///home/u/shot", "", "/home/u/shot"},
        {"https://example.org/shot.jpg", "*.jpg", nullptr},
    };
    // The cases show the suffix is added only when the chosen file has none, and that "*.jpg",
    // ".jpg" and "jpg" give the same suffix. A different suffix such as ".png" is kept, %20 is
    // decoded to a space, and an https URI yields no path.
    for (const auto& c : cases) {
        // The answer is the portal's results map, with the chosen files under "uris".
        const auto path = ChosenSavePath({{"uris", QStringList{c.uri}}}, c.ext);
        if (c.path)
            EXPECT_EQ(path, std::optional<std::string>(c.path)) << c.uri;
        else
            EXPECT_FALSE(path) << c.uri;
    }
    // An answer without "uris" yields no path.
    EXPECT_FALSE(ChosenSavePath({}, "jpg"));
}

// Each entry maps an application id to a list of strings: "yes" gives Yes and "no" gives No. Any
// other word, an empty list or a missing id gives Unset. The empty id is looked up like any other
// key.
TEST(ScreenshotPermissionTest, TheProgramsEntry) {
    const std::map<QString, QStringList> entries{
        {"", {"yes"}}, {"org.example.Denied", {"no"}}, {"org.example.Odd", {"ask"}}, {"org.example.Empty", {}}};
    EXPECT_EQ(PermissionOf(entries, ""), ScreenshotPermission::Yes);
    EXPECT_EQ(PermissionOf(entries, "org.example.Denied"), ScreenshotPermission::No);
    EXPECT_EQ(PermissionOf(entries, "org.example.Odd"), ScreenshotPermission::Unset);
    EXPECT_EQ(PermissionOf(entries, "org.example.Empty"), ScreenshotPermission::Unset);
    EXPECT_EQ(PermissionOf(entries, "org.example.Missing"), ScreenshotPermission::Unset);
}

// The id comes from an app-*.scope or app-*.service unit, after an optional "gnome-" prefix, with
// a scope's trailing -number or a service's @instance dropped and systemd's \x2d escapes decoded
// to '-'. A name without a dotted id, units outside app.slice, session scopes, cgroup v1 lines and
// empty text all give "".
TEST(ScreenshotPermissionTest, AppIdFromTheSystemdUnit) {
    // This is the common cgroup v2 prefix of a user manager's units, which the app cases extend.
    const char* user = "0::/user.slice/user-1000.slice/user@1000.service/";
    const struct {
        std::string cgroup;
        const char* id;
    } cases[] = {
        {std::string(user) + "app.slice/app-gnome-org.example.Tool-1234.scope\n", "org.example.Tool"},
        {std::string(user) + "app.slice/app-org.example.Tool@0a1b.service\n", "org.example.Tool"},
        {std::string(user) + "app.slice/app-gnome-org.gnome.Evolution\\x2dalarm\\x2dnotify-2437.scope\n",
         "org.gnome.Evolution-alarm-notify"},
        {std::string(user) + "app.slice/app-gnome-kwpshot-1234.scope\n", ""},  // no reverse-DNS id
        {std::string(user) + "session.slice/org.gnome.Shell@wayland.service\n", ""},
        {"0::/user.slice/user-1000.slice/session-2.scope\n", ""},
        {"12:pids:/\n0::/\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PortalAppId(QString::fromStdString(c.cgroup)), c.id) << c.cgroup;
}

}  // namespace
}  // namespace kwp::qt
