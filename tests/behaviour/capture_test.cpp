// A capture from the frozen screen to the written file: crosshair, outline,
// the region on the clipboard, the save dialog and the JPEG.
#include "program_fixture.h"

#include "core/bmp.h"
#include "core/hotkey_value.h"
#include "core/jpeg.h"

#include <utility>

namespace kwp::testing {
namespace {

// The path each test's save dialog answers with. In these fakes the bitmap and then the JPEG are
// written under this one name.
constexpr const char* kPath = "C:\\shots\\region.jpg";
// Boxes() lists each message box as caption, text and flags joined by '|'. Every box these tests
// expect carries this caption.
constexpr const char* kTitle = "Pixnab简体中文免费版V3.02.29";

// The picture is taken by value, so the caller's bitmap is left unchanged. Inverting keeps only
// the low 24 bits. A pixel listed twice comes back to its first value, because (~(~p & 0xFFFFFF))
// & 0xFFFFFF equals p when the top byte of p is 0.
core::Bitmap Inverted(core::Bitmap picture, const std::vector<std::pair<int, int>>& pixels) {
    for (auto [x, y] : pixels) picture.SetPixel(x, y, ~picture.Pixel(x, y) & 0xFFFFFF);
    return picture;
}

// The screen with the crosshair at (x, y): its column and row inverted, the
// crossing pixel inverted twice.
core::Bitmap WithCrosshair(const core::Bitmap& screen, int x, int y) {
    // On a 640×480 screen the list has 480 column entries and then 640 row entries, and (x, y)
    // appears once in each. This matches the overlay drawing its two lines with a Not pen.
    std::vector<std::pair<int, int>> pixels;
    for (int row = 0; row < screen.Height(); ++row) pixels.push_back({x, row});
    for (int col = 0; col < screen.Width(); ++col) pixels.push_back({col, y});
    return Inverted(screen, pixels);
}

class CaptureTest : public ProgramTest {
protected:
    // The quality defaults to 50, the quality the other expectations in this file use.
    core::Bytes ExpectedJpeg(const core::Rect& region, int quality = 50) {
        return core::EncodeJpeg(desktop.screen.Crop(region), quality);
    }
};

// Timer1Timer sets the crosshair to (-1, -1). The first move therefore erases a crosshair that
// lies off the picture, which changes nothing, and then draws the new one.
TEST_F(CaptureTest, CrosshairFollowsThePointerAndLeavesNothingBehind) {
    Run([&] {
        ASSERT_TRUE(Capture());
        Tick();
        EXPECT_EQ(*Overlay().Picture(), desktop.screen) << "nothing drawn before the first move";
        Overlay().MoveMouse(100, 50);
        EXPECT_EQ(*Overlay().Picture(), WithCrosshair(desktop.screen, 100, 50));
        // Both crosshair lines run the full width and height, so the repainted area is the whole
        // 640×480 picture.
        EXPECT_EQ(Overlay().TakeRepainted(), (core::Rect{0, 0, 640, 480}));
        // The move erases the crosshair at (100, 50) and draws it again at the same place.
        Overlay().MoveMouse(100, 50);  // the same place: no net change
        EXPECT_EQ(*Overlay().Picture(), WithCrosshair(desktop.screen, 100, 50));
        Overlay().MoveMouse(639, 0);
        EXPECT_EQ(*Overlay().Picture(), WithCrosshair(desktop.screen, 639, 0));
        // Pointer positions off the picture (a button held outside) are clipped.
        Overlay().MoveMouse(-20, 900);
        // The crosshair drawn at (-20, 900) lies wholly off the picture. Erasing it changes
        // nothing, so the only mark left is the crosshair at (5, 6).
        Overlay().MoveMouse(5, 6);
        EXPECT_EQ(*Overlay().Picture(), WithCrosshair(desktop.screen, 5, 6));
        // The first click erases the crosshair where it was drawn, not at the press.
        Overlay().Press(MouseButton::Left, 30, 40);
        EXPECT_EQ(*Overlay().Picture(), desktop.screen);
    });
}

TEST_F(CaptureTest, OutlineFollowsThePointerAndRepaintsOnlyItsBox) {
    Run([&] {
        ASSERT_TRUE(Capture());
        Tick();
        // No move has come yet, so the crosshair is still at (-1, -1) and erasing it touches
        // nothing.
        Overlay().Press(MouseButton::Left, 10, 20);  // before any move: nothing to erase
        EXPECT_EQ(*Overlay().Picture(), desktop.screen);
        Overlay().TakeRepainted();
        // Erasing the empty box (10, 20, 10, 20) draws nothing. Rectangle(10, 20, 13, 23) leaves
        // out its right and bottom edges, so it inverts columns 10 to 12 on rows 20 and 22 and the
        // side pixels (10, 21) and (12, 21).
        Overlay().MoveMouse(13, 23);
        std::vector<std::pair<int, int>> outline;
        for (int x = 10; x < 13; ++x) outline.insert(outline.end(), {{x, 20}, {x, 22}});
        outline.push_back({10, 21});
        outline.push_back({12, 21});
        EXPECT_EQ(*Overlay().Picture(), Inverted(desktop.screen, outline));
        // Only the outline's bounding box is repainted, not the whole screen.
        EXPECT_EQ(Overlay().TakeRepainted(), (core::Rect{10, 20, 13, 23}));
        Overlay().MoveMouse(5, 5);  // up and to the left of the start
        // Each move erases the last outline before drawing the next. A box from (10, 20) to itself
        // is empty, so every outline drawn is gone.
        Overlay().MoveMouse(10, 20);
        EXPECT_EQ(*Overlay().Picture(), desktop.screen) << "a box from the start to itself marks nothing";
    });
}

// SecondClick builds the region from min and llabs. For the corners (160, 50) and (100, 90) it
// gets left 100, top 50, width 60 and height 40, which is {100, 50, 160, 90} whatever the order.
TEST_F(CaptureTest, RegionIsTheSameWhateverCornerComesFirst) {
    const core::Rect region{100, 50, 160, 90};
    const std::pair<int, int> corners[4][2] = {
        {{100, 50}, {160, 90}}, {{160, 90}, {100, 50}}, {{160, 50}, {100, 90}}, {{100, 90}, {160, 50}}};
    for (const auto& corner : corners) {
        // Each corner order runs on its own system and platform, so no clipboard, file or
        // remembered dialog path carries over to the next.
        HeadlessSystem system(640, 480);
        HeadlessPlatform run(system);
        run.saveDialogAnswers.push_back(kPath);
        run.Run([&] {
            // The main window's capture button starts the capture, and 300 ms is the timer delay
            // the overlay waits before it takes the screen.
            run.MainWindow()->ClickButton("截图&N");
            run.AdvanceClock(300);
            auto& overlay = *run.Overlay();
            overlay.MoveMouse(corner[0].first, corner[0].second);
            overlay.Press(MouseButton::Left, corner[0].first, corner[0].second);
            // The detour to (300, 300) draws an outline and erases it again before the second
            // corner.
            overlay.MoveMouse(300, 300);
            overlay.MoveMouse(corner[1].first, corner[1].second);
            // The second click uses another button than the first; Image1MouseDown ignores the
            // button.
            overlay.Press(MouseButton::Right, corner[1].first, corner[1].second);
            EXPECT_FALSE(overlay.Visible());
            EXPECT_FALSE(run.MainWindow()->Visible()) << "the main window stays in the tray";
            // The overlay is hidden, but its picture is already cropped to the region.
            EXPECT_EQ(*overlay.Picture(), system.screen.Crop(region));
        });
        // The trace is set up after Run, so it labels only the checks that follow.
        SCOPED_TRACE(std::to_string(corner[0].first) + "," + std::to_string(corner[0].second));
        ASSERT_TRUE(system.clipboard.has_value());
        EXPECT_EQ(*system.clipboard, system.screen.Crop(region));
        EXPECT_EQ(system.files.at(kPath), core::EncodeJpeg(system.screen.Crop(region), 50));
        EXPECT_TRUE(run.messageBoxes.empty());
        ASSERT_EQ(run.saveDialogsShown.size(), 1u);
        EXPECT_EQ(run.saveDialogsShown[0].filter, "JPEG Image File (*.jpg)|*.jpg");
        EXPECT_EQ(run.saveDialogsShown[0].defaultExt, "jpg");
        // A new system has no earlier path, so the dialog offers an empty name.
        EXPECT_EQ(run.saveDialogsShown[0].fileName, "");
    }
}

TEST_F(CaptureTest, ThinAndEmptyRegions) {
    struct Case {
        int x1, y1, x2, y2;
        size_t minimumFileSize;  // 0: the file is empty
    };
    // A region with x1 equal to x2 or y1 equal to y2 has zero width or height, and its crop is
    // empty. A region one pixel wide or high still gives a real JPEG.
    for (const Case& c : {Case{10, 10, 11, 30, 100}, Case{10, 10, 40, 11, 100}, Case{10, 10, 10, 30, 0},
                          Case{10, 10, 40, 10, 0}, Case{10, 10, 10, 10, 0}}) {
        HeadlessSystem system(640, 480);
        // A 1×1 bitmap already on the clipboard shows whether the empty region replaces it.
        system.clipboard = core::Bitmap(1, 1);  // something from before
        HeadlessPlatform run(system);
        run.saveDialogAnswers.push_back(kPath);
        run.Run([&] {
            run.MainWindow()->ClickButton("截图&N");
            run.AdvanceClock(300);
            auto& overlay = *run.Overlay();
            // The middle button starts the selection like any other, and the press comes with no
            // move before it.
            overlay.Press(MouseButton::Middle, c.x1, c.y1);
            overlay.Press(MouseButton::Left, c.x2, c.y2);  // no move in between
        });
        SCOPED_TRACE(std::to_string(c.x2) + "," + std::to_string(c.y2));
        EXPECT_EQ(run.saveDialogsShown.size(), 1u) << "the dialog opens for an empty region too";
        EXPECT_TRUE(run.messageBoxes.empty());
        // The expected region is built like SecondClick's: the smaller corner comes first whatever
        // order the clicks came in.
        const core::Rect region{std::min(c.x1, c.x2), std::min(c.y1, c.y2), std::max(c.x1, c.x2),
                                std::max(c.y1, c.y2)};
        if (c.minimumFileSize == 0) {
            EXPECT_TRUE(system.files.at(kPath).empty());
            EXPECT_FALSE(system.clipboard.has_value()) << "emptied, nothing usable on it";
        } else {
            EXPECT_EQ(system.files.at(kPath), core::EncodeJpeg(system.screen.Crop(region), 50));
            EXPECT_EQ(system.clipboard->Width(), region.Width());
            EXPECT_EQ(system.clipboard->Height(), region.Height());
        }
    }
}

TEST_F(CaptureTest, CancelKeepsTheRegionOnTheClipboardAndWritesNothing) {
    desktop.files[kPath] = Bytes("old");
    Run([&] {
        // std::nullopt as the dialog's answer stands for Cancel. Execute returns false, the early
        // JPEG is dropped and the overlay hides. The region reached the clipboard before the
        // dialog opened.
        CaptureRegion(1, 2, 30, 40, std::nullopt);
        EXPECT_FALSE(Overlay().Visible());
    });
    EXPECT_EQ(*desktop.clipboard, desktop.screen.Crop({1, 2, 30, 40}));
    EXPECT_EQ(desktop.files.at(kPath), Bytes("old"));
}

TEST_F(CaptureTest, NextDialogOffersThePreviousPathAndOverwritesWithoutAsking) {
    Run([&] {
        // TSavePictureDialog keeps FileName after a run, so the second dialog opens offering
        // kPath.
        CaptureRegion(0, 0, 20, 20, kPath);
        process.PressHotKey(core::kModControl, kVkQ);
        Tick();
        process.saveDialogAnswers.push_back(kPath);
        SelectRegion(50, 60, 70, 90);
    });
    ASSERT_EQ(process.saveDialogsShown.size(), 2u);
    EXPECT_EQ(process.saveDialogsShown[1].fileName, kPath);
    // The old file is replaced with no question asked. No message box comes.
    EXPECT_EQ(desktop.files.at(kPath), core::EncodeJpeg(desktop.screen.Crop({50, 60, 70, 90}), 50));
    EXPECT_TRUE(process.messageBoxes.empty());
}

TEST_F(CaptureTest, QualityIsTheBoxTextAtConversionTime) {
    Run([&] {
        // The text is parsed when the region is converted, and the expected JPEG at quality 75 is
        // what it gives. Typing it does not write the settings file.
        TypeQuality("$4B");  // typed, never saved
        CaptureRegion(0, 0, 33, 17, kPath);
    });
    EXPECT_EQ(desktop.files.at(kPath), ExpectedJpeg({0, 0, 33, 17}, 75));
    EXPECT_FALSE(SettingsExist());
}

TEST_F(CaptureTest, ClipboardBusyLeavesTheOverlayShowingTheRegion) {
    desktop.clipboardBusy = true;
    Run([&] {
        // SetClipboardBitmap comes before window_->Hide() in SecondClick. When the clipboard
        // cannot be opened, the overlay stays up showing the cropped picture and no dialog opens.
        CaptureRegion(10, 10, 50, 30, kPath);
        EXPECT_EQ(Boxes(), (std::vector<std::string>{std::string(kTitle) + "|Cannot open clipboard.|16"}));
        EXPECT_TRUE(Overlay().Visible());
        EXPECT_EQ(*Overlay().Picture(), desktop.screen.Crop({10, 10, 50, 30}));
        EXPECT_TRUE(process.saveDialogsShown.empty());
        // Further clicks start a new selection on that picture.
        desktop.clipboardBusy = false;
        // SecondClick set Dragging to false before the failure, so this press is a first click on
        // the cropped picture. The press at (5, 5) ends the selection and crops that picture
        // again.
        Overlay().Press(MouseButton::Left, 0, 0);
        Overlay().Press(MouseButton::Left, 5, 5);
        EXPECT_FALSE(Overlay().Visible());
    });
    EXPECT_EQ(*desktop.clipboard, desktop.screen.Crop({10, 10, 50, 30}).Crop({0, 0, 5, 5}));
}

TEST_F(CaptureTest, FileThatCannotBeCreatedIsReportedAndTheOldOneKept) {
    desktop.files[kPath] = Bytes("old");
    desktop.unwritablePaths.insert(kPath);
    Run([&] {
        // The overlay hid before the dialog opened, and the clipboard was filled before that.
        // Failing to create the file leaves only the error box, and the loop keeps running.
        CaptureRegion(10, 10, 50, 30, kPath);
        EXPECT_EQ(Boxes(), (std::vector<std::string>{std::string(kTitle) + "|Cannot create file \"" + kPath +
                                                     "\". Access is denied.|16"}));
        EXPECT_FALSE(Overlay().Visible());
        EXPECT_TRUE(process.LoopRunning());
    });
    EXPECT_EQ(*desktop.clipboard, desktop.screen.Crop({10, 10, 50, 30}));
    EXPECT_EQ(desktop.files.at(kPath), Bytes("old"));
}

TEST_F(CaptureTest, HotKeyCaptureWithAQualityThatIsNotAnIntegerKeepsTheBitmapFile) {
    // "abc" is not an integer, so no early JPEG starts. The bitmap file is written, and then
    // ConvertFileToJpeg's ParseInt reports the text, so the file stays a bitmap.
    StoreSettings(SettingsFileText("abc", 16465, 1));
    Run([&] {
        process.PressHotKey(core::kModControl, kVkQ);
        Tick();
        process.saveDialogAnswers.push_back(kPath);
        SelectRegion(3, 4, 20, 9);
        EXPECT_EQ(Boxes(), (std::vector<std::string>{std::string(kTitle) + "|'abc' is not a valid integer value.|16"}));
        EXPECT_FALSE(Overlay().Visible());
    });
    EXPECT_EQ(desktop.files.at(kPath), core::EncodeBmp(desktop.screen.Crop({3, 4, 20, 9})));
    EXPECT_EQ(*desktop.clipboard, desktop.screen.Crop({3, 4, 20, 9}));
}

TEST_F(CaptureTest, HotKeyCaptureNamesAGbkQualityInItsOwnCharacters) {
    StoreSettings(SettingsFileText("\xCE\xE5\xCA\xAE", 16465, 1));  // 五十 in GBK
    Run([&] {
        process.PressHotKey(core::kModControl, kVkQ);
        Tick();
        process.saveDialogAnswers.push_back(kPath);
        SelectRegion(3, 4, 20, 9);
        // The box shows the quality text changed from GBK, not its raw bytes.
        EXPECT_EQ(Boxes(), (std::vector<std::string>{std::string(kTitle) + "|'五十' is not a valid integer value.|16"}));
    });
    EXPECT_EQ(desktop.files.at(kPath), core::EncodeBmp(desktop.screen.Crop({3, 4, 20, 9})));
}

TEST_F(CaptureTest, BitmapFileThatCannotBeReadBackStaysAsItIs) {
    desktop.unreadablePaths.insert(kPath);
    // The bitmap is written, but opening it again to read it back fails. The box text is checked
    // only up to the path, because the system's reason comes after it.
    Run([&] { CaptureRegion(3, 4, 20, 9, kPath); });
    ASSERT_EQ(process.messageBoxes.size(), 1u);
    EXPECT_EQ(process.messageBoxes[0].text.rfind(std::string("Cannot open file \"") + kPath + "\". ", 0), 0u);
    EXPECT_EQ(desktop.files.at(kPath), core::EncodeBmp(desktop.screen.Crop({3, 4, 20, 9})));
}

// The JPEG made from the region's pixels while the dialog showed is taken
// only while the file holds exactly the bytes written from them; a file
// changed in the meantime (another size, or only other pixels under the same
// headers) is read back as it is.
TEST_F(CaptureTest, BitmapFileChangedBeforeItIsReadBackIsConvertedAsFound) {
    // The region (3, 4, 20, 9) is 17×5. otherSize is 17×6, while sameSize is 17×5 but taken from
    // other pixels.
    const core::Bitmap otherSize = desktop.screen.Crop({100, 100, 117, 106});
    const core::Bitmap sameSize = desktop.screen.Crop({100, 100, 117, 105});
    const core::Bitmap* other = nullptr;
    // The hook runs after each replace of a file. std::exchange makes it swap the file only once,
    // right after the bitmap is written, so the JPEG written afterwards is not swapped too.
    desktop.afterFileReplaced = [&](const std::string& path) {
        if (other) desktop.files[path] = core::EncodeBmp(*std::exchange(other, nullptr));
    };
    Run([&] {
        other = &otherSize;
        CaptureRegion(3, 4, 20, 9, kPath);
        EXPECT_EQ(desktop.files.at(kPath), core::EncodeJpeg(otherSize, 50)) << "another size";

        other = &sameSize;
        process.saveDialogAnswers.push_back(kPath);
        process.PressHotKey(core::kModControl, kVkQ);  // the main window is hidden now
        Tick();
        SelectRegion(3, 4, 20, 9);
        // The headers match but the pixels do not, so IsBmpOf fails and the JPEG is encoded from
        // what the file holds.
        EXPECT_EQ(desktop.files.at(kPath), core::EncodeJpeg(sameSize, 50)) << "the same size";
    });
    EXPECT_TRUE(process.messageBoxes.empty());
}

// A capture started by the hotkey while the save dialog shows takes a new
// picture; the JPEG of the old region, made while the dialog showed, is
// dropped then, and what is saved is the JPEG of what the file holds.
TEST_F(CaptureTest, CaptureDuringTheSaveDialogDropsTheJpegOfTheOldRegion) {
    Run([&] {
        // Timer1Timer runs while the dialog shows. It drops the early JPEG. The overlay is hidden,
        // so the old picture is cleared and the changed screen taken in its place.
        process.whileSaveDialogShows = [&] {
            desktop.screen.SetPixel(5, 5, 0x123456);  // the screen has changed meanwhile
            process.PressHotKey(core::kModControl, kVkQ);
            Tick();
        };
        CaptureRegion(0, 0, 400, 300, kPath);
        ASSERT_NE(Overlay().Picture()->Width(), 400) << "no new snapshot";
        // The bitmap file is written from Image1's picture, which by then is the whole new
        // snapshot, not the 400×300 region.
        EXPECT_EQ(desktop.files.at(kPath), core::EncodeJpeg(*Overlay().Picture(), 50));
        EXPECT_EQ(*Overlay().Picture(), desktop.screen);
    });
    EXPECT_TRUE(process.messageBoxes.empty());
}

TEST_F(CaptureTest, OutOfRangeQualityKeepsItsLowEightBits) {
    // The quality is cut to its low eight bits by the uint8_t cast.
    StoreSettings(SettingsFileText("300", 16465, 1));  // 300 & 0xFF = 44
    Run([&] {
        process.PressHotKey(core::kModControl, kVkQ);
        Tick();
        process.saveDialogAnswers.push_back(kPath);
        SelectRegion(0, 0, 16, 16);
    });
    EXPECT_EQ(desktop.files.at(kPath), ExpectedJpeg({0, 0, 16, 16}, 44));
}

TEST_F(CaptureTest, RestartWhileShowingRetakesTheOverlaysOwnPicture) {
    StoreSettings(SettingsFileText("50", 16465, 1));
    Run([&] {
        process.PressHotKey(core::kModControl, kVkQ);
        Tick();
        Overlay().MoveMouse(7, 8);
        process.PressHotKey(core::kModControl, kVkQ);
        // The overlay is showing, so its picture is kept and taken again along with the crosshair
        // drawn on it. The crosshair is reset to (-1, -1), so the old one is never erased.
        Tick();
        // The crosshair on screen became part of the new snapshot; the new
        // crosshair starts from nothing.
        EXPECT_EQ(*Overlay().Picture(), WithCrosshair(desktop.screen, 7, 8));
        Overlay().MoveMouse(9, 9);
        EXPECT_EQ(*Overlay().Picture(), WithCrosshair(WithCrosshair(desktop.screen, 7, 8), 9, 9));

        // A restart during a drag keeps the drag: the next press is the second click.
        Overlay().Press(MouseButton::Left, 10, 10);
        process.PressHotKey(core::kModControl, kVkQ);
        Tick();
        Overlay().Press(MouseButton::Left, 20, 20);
        EXPECT_FALSE(Overlay().Visible());
        EXPECT_EQ(process.saveDialogsShown.size(), 1u);
    });
}

TEST_F(CaptureTest, OverlayClosedByTheWindowSystemEndsTheDrag) {
    StoreSettings(SettingsFileText("50", 16465, 1));
    Run([&] {
        process.PressHotKey(core::kModControl, kVkQ);
        Tick();
        Overlay().Press(MouseButton::Left, 10, 10);
        Overlay().MoveMouse(30, 30);
        // The close event sets Dragging to false, so the press at (10, 10) is forgotten.
        ASSERT_TRUE(Overlay().CloseByWindowSystem());
        process.PressHotKey(core::kModControl, kVkQ);
        Tick();
        // A fresh start: the first press is a first click, and the snapshot
        // (taken of the screen, not of the hidden overlay) has no old outline.
        Overlay().Press(MouseButton::Left, 50, 50);
        EXPECT_TRUE(Overlay().Visible());
        EXPECT_TRUE(process.saveDialogsShown.empty());
        // The overlay was hidden when the timer fired, so the new snapshot comes from the screen
        // with no outline on it, and the press at (50, 50) only starts a selection.
        EXPECT_EQ(*Overlay().Picture(), desktop.screen);
    });
}

TEST_F(CaptureTest, EscCancelsTheCaptureAndStoresNothing) {
    // The same key code as the overlay's escape constant.
    constexpr uint8_t kVkEscape = 0x1B;
    // Esc with the crosshair only, and half-way through a selection.
    for (bool dragging : {false, true}) {
        SCOPED_TRACE(dragging ? "dragging" : "crosshair");
        HeadlessSystem system(640, 480);
        HeadlessPlatform run(system);
        system.files[system.SettingsPath("kwpshot.ini")] = Bytes(SettingsFileText("50", 16465, 1));
        run.Run([&] {
            run.PressHotKey(core::kModControl, kVkQ);
            run.AdvanceClock(300);
            auto& overlay = *run.Overlay();
            overlay.MoveMouse(10, 10);
            if (dragging) {
                overlay.Press(MouseButton::Left, 10, 10);
                overlay.MoveMouse(30, 30);
            }
            // FormKeyDown returns at once for any key other than Esc, so the overlay stays up.
            EXPECT_TRUE(overlay.PressKey('A')) << "another key";
            EXPECT_TRUE(overlay.Visible());
            ASSERT_TRUE(overlay.PressKey(kVkEscape));
            EXPECT_FALSE(overlay.Visible());
            // Dragging is the program's global selection flag, which the test can read directly.
            EXPECT_FALSE(Dragging);
            EXPECT_EQ(system.clipboardWrites, 0);
            EXPECT_TRUE(run.saveDialogsShown.empty());
            EXPECT_TRUE(run.messageBoxes.empty());
            // Nothing was written: only the settings file put there before the run is present.
            EXPECT_EQ(system.files.size(), 1u) << "the settings file only";

            // The next capture starts afresh: its first press is a first click.
            run.PressHotKey(core::kModControl, kVkQ);
            run.AdvanceClock(300);
            // The same overlay object serves the next capture, so the reference taken earlier
            // still points at it.
            EXPECT_EQ(*overlay.Picture(), system.screen);
            overlay.Press(MouseButton::Left, 50, 50);
            EXPECT_TRUE(overlay.Visible());
            EXPECT_TRUE(run.saveDialogsShown.empty());
        });
    }
}

}  // namespace
}  // namespace kwp::testing
