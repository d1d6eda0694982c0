// The three mode panels of the main window on the test display: their rows for the devices
// the machine has, the stored values they show and write, the pop-up lists of further rows,
// the camera choices, and what a recording takes from them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/left_tab_bar.h"
#include "app/main_wnd.h"
#include "platform/camera_device.h"
#include "platform/pulse_audio.h"
#include "platform/synthetic_camera_config.h"
#include "settings/settings_table.h"
#include "tests/app/main_window_test.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/media_file.h"
#include "tests/support/sound_tools.h"
#include "toolkit/button_ui.h"
#include "toolkit/check_box_ui.h"
#include "toolkit/edit_ui.h"
#include "toolkit/option_ui.h"
#include "toolkit/paint_manager_ui.h"
#include "toolkit/slider_ui.h"
#include "ui/audio_area.h"
#include "ui/camera_area.h"
#include "ui/camera_wnd.h"
#include "ui/camera_wnd_geometry.h"
#include "ui/desktop_area.h"
#include "ui/float_wnd_host.h"
#include "ui/pop_list_wnd.h"
#include "ui/record_area.h"

namespace orvane {
namespace {

const QRect kScreen(0, 0, 1920, 1080);

// Makes the synthetic camera list `count` cameras long (0: none).
void UseCameras(int count) {
    std::string list;
    for (int i = 1; i <= count; ++i) {
        if (!list.empty())
            list += ';';
        list += "Test Cam " + std::to_string(i) + "=YUYV 640x480@30,MJPG 320x240@15";
    }
    if (count == 0)
        qunsetenv(kSyntheticCamerasVariable);
    else
        qputenv(kSyntheticCamerasVariable, QByteArray::fromStdString(list));
}

class Panels : public test::MainWindowTest {
  protected:
    void SetUp() override {
        UseCameras(1);
        MainWindowTest::SetUp();
    }
    // The machine's sound devices, and `cameras` synthetic cameras.
    static RecordingDevices MachineDevices(int cameras = 1) {
        UseCameras(cameras);
        return ReadRecordingDevices("panels test");
    }
    void Open(int tab, std::optional<RecordingDevices> devices = std::nullopt) {
        CMainWnd::Options options;
        options.devices = std::move(devices);
        MainWindowTest::Open(tab, std::move(options));
    }
    // Where the slider's thumb is drawn on the screen: the middle of its white inside, the
    // brightest part of the slider's middle line (the track is grey or coloured; a disabled
    // slider fades both, the thumb still the brighter).
    static double ThumbCentreOnScreen(CSliderUI* slider) {
        const QPoint at = slider->mapToGlobal(QPoint(0, 0));
        const QImage image = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, at.x(), at.y(), slider->width(), slider->height())
                                 .toImage();
        const int y = image.height() / 2;
        auto brightness = [&](int x) {
            const QColor c = image.pixelColor(x, y);
            return std::min({c.red(), c.green(), c.blue()});
        };
        int brightest = 0;
        for (int x = 0; x < image.width(); ++x)
            brightest = std::max(brightest, brightness(x));
        double sum = 0;
        int count = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (brightness(x) >= brightest - 6) {
                sum += x;
                ++count;
            }
        }
        return count > 0 ? sum / count : -1;
    }
    // Waits until the screen shows the slider's thumb where `value` puts it (a repaint may
    // still be on its way); false, with the place seen, when it never does.
    static testing::AssertionResult ThumbDrawnAt(CSliderUI* slider, int value) {
        double seen = -1;
        const double wanted = ExpectedThumbCentre(slider, value);
        if (test::WaitFor(
                [&] {
                    seen = ThumbCentreOnScreen(slider);
                    return std::abs(seen - wanted) <= 3;
                },
                3000))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "thumb drawn at " << seen << ", not at " << wanted << " for " << value;
    }
    // Where the thumb belongs for `value`: its 16-pixel thumb travels the slider's width.
    static double ExpectedThumbCentre(CSliderUI* slider, int value) {
        const double span = slider->width() - 16;
        return 8 + span * (value - slider->GetMinValue()) /
                       (slider->GetMaxValue() - slider->GetMinValue());
    }

    std::optional<BinaryValue> StoredRect(const std::string& name) {
        return window_->Settings().ReadBinary(name);
    }
    // Clicks at a point of a camera window, given in the window's coordinates.
    static void ClickIn(QWidget* window, const QPoint& local) {
        test::MovePointer(window->mapToGlobal(local));
        QTest::qWait(100);
        test::ClickAt(window->mapToGlobal(local));
    }
    static bool ShowsPictures(CCameraWnd* window) {
        return test::WaitFor(
            [&] { return window->OpenDone() && window->OpenResult() == kCameraOk; }, 10000);
    }
    // A click at the left end of a slider: its lowest value.
    static void ClickLowEnd(CSliderUI* slider) {
        test::ClickAt(slider->mapToGlobal(QPoint(2, slider->height() / 2)));
    }
};

CModePanel* PanelOf(int tab) {
    switch (tab) {
        case 0:
            return CDesktopArea::Instance();
        case 1:
            return CAudioArea::Instance();
        default:
            return CCameraArea::Instance();
    }
}

template <typename T>
T* In(CControlUI* panel, const char* name) {
    return dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(panel, QString::fromUtf8(name)));
}

TEST_F(Panels, FirstStartTicksPerModeAndStoresWhatItShows) {
    RecordingDevices devices = MachineDevices();
    ASSERT_GE(devices.speakers.size(), 2u);
    ASSERT_GE(devices.microphones.size(), 1u);
    devices.speakers.resize(2);
    devices.microphones.resize(1);
    Open(0, devices);
    struct Case {
        int tab;
        RecordMode mode;
        bool speaker1, speaker2, mic;
    };
    const Case cases[] = {{0, RecordMode::Desktop, true, false, false},
                          {1, RecordMode::Audio, true, false, true},
                          {2, RecordMode::Camera, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        CModePanel* panel = PanelOf(c.tab);
        EXPECT_EQ(panel->SoundRowCheck(AudioFlow::Render, 0)->GetCheck(), c.speaker1);
        EXPECT_EQ(panel->SoundRowCheck(AudioFlow::Render, 1)->GetCheck(), c.speaker2);
        EXPECT_EQ(panel->SoundRowCheck(AudioFlow::Capture, 0)->GetCheck(), c.mic);
        EXPECT_EQ(panel->SoundRowCheck(AudioFlow::Capture, 1), nullptr);
        // A row's slider can be moved only while it is ticked.
        EXPECT_EQ(panel->SoundRowVolume(AudioFlow::Render, 1)->IsEnabled(), c.speaker2);
        for (AudioFlow kind : {AudioFlow::Render, AudioFlow::Capture})
            EXPECT_EQ(panel->SoundRowVolume(kind, 0)->GetValue(), 100);
        // What the rows show is stored at once, for the next start and orvane-record.
        EXPECT_EQ(Stored(settings::SpeakerSel(c.mode, 0).name), c.speaker1 ? 1 : 0);
        EXPECT_EQ(Stored(settings::SpeakerSel(c.mode, 1).name), c.speaker2 ? 1 : 0);
        EXPECT_EQ(Stored(settings::MicSel(c.mode, 0).name), c.mic ? 1 : 0);
        // Two speakers have a list button; one microphone has none.
        EXPECT_TRUE(In<CButtonUI>(panel, "speaker_list_btn")->IsVisible());
        EXPECT_FALSE(In<CButtonUI>(panel, "mic_list_btn")->IsVisible());
        // The recording takes exactly the ticked rows.
        const RecordingStreams streams = panel->StreamSettings();
        EXPECT_EQ(streams.sound.size(), size_t(c.speaker1 + c.speaker2 + c.mic));
        for (const AudioDeviceRequest& d : streams.sound)
            EXPECT_EQ(d.volume, 100);
    }
}

TEST_F(Panels, WithoutDevicesTheRowsAreOffAndNothingCanStartThatNeedsThem) {
    Open(1, RecordingDevices{});
    for (int tab = 0; tab < 3; ++tab) {
        SCOPED_TRACE(tab);
        CModePanel* panel = PanelOf(tab);
        for (const char* name : {"speaker_select_box", "mic_select_box"}) {
            auto* box = In<CCheckBoxUI>(panel, name);
            EXPECT_FALSE(box->GetCheck()) << name;
            EXPECT_FALSE(box->IsEnabled()) << name;
        }
        for (const char* name : {"speaker_vol_slider", "mic_vol_slider", "speaker_icon"})
            EXPECT_FALSE(In<CControlUI>(panel, name)->IsEnabled()) << name;
        // The disabled rows' sliders stand where their numbers say.
        CLeftTabBar::Instance()->Select(tab);
        for (const char* row : {"speaker", "mic"}) {
            SCOPED_TRACE(row);
            const std::string name = row;
            const int shown = In<CEditUI>(panel, (name + "_vol_value").c_str())->GetText().toInt();
            auto* slider = In<CSliderUI>(panel, (name + "_vol_slider").c_str());
            EXPECT_EQ(slider->GetValue(), shown);
            EXPECT_TRUE(ThumbDrawnAt(slider, shown));
        }
        for (const char* name : {"speaker_list_btn", "mic_list_btn"})
            EXPECT_FALSE(In<CControlUI>(panel, name)->IsVisible()) << name;
        EXPECT_TRUE(panel->StreamSettings().sound.empty());
    }
    EXPECT_FALSE(In<CControlUI>(CCameraArea::Instance(), "camera_select_box")->IsEnabled());
    // Rows that do not exist are neither read nor written.
    EXPECT_EQ(Stored("audio_speaker_0_sel"), -1);
    EXPECT_FALSE(Button("start_stop_btn")->IsEnabled()) << "nothing to record sound from";
    CLeftTabBar::Instance()->Select(2);
    EXPECT_FALSE(Button("start_stop_btn")->IsEnabled()) << "no camera";
    CLeftTabBar::Instance()->Select(0);
    EXPECT_TRUE(Button("start_stop_btn")->IsEnabled()) << "the screen is always there";
}

TEST_F(Panels, StoredValuesOutsideTheirRangeReadAsTheDefaults) {
    struct Case {
        const char* name;
        std::optional<uint32_t> stored;  // none: missing
        int tab;
        const char* slider;
        const char* number;
        int shown;
    };
    const Case cases[] = {
        {"desktop_video_quality", 0, 0, "video_quality_slider", "video_quality_val", 55},
        {"desktop_video_quality", 150, 0, "video_quality_slider", "video_quality_val", 55},
        {"desktop_video_quality", 80, 0, "video_quality_slider", "video_quality_val", 80},
        {"camera_video_quality", std::nullopt, 2, "video_quality_slider", "video_quality_val", 30},
        {"audio_audio_quality", std::nullopt, 1, "audio_quality_slider", "audio_quality_val", 70},
        {"camera_speaker_0_vol", 250, 2, "speaker_vol_slider", "speaker_vol_value", 100},
        {"audio_mic_0_vol", 42, 1, "mic_vol_slider", "mic_vol_value", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.stored ? std::to_string(*c.stored) : "none"));
        ResetSettings();
        if (c.stored)
            StoreDword(c.name, *c.stored);
        Open(c.tab);
        CModePanel* panel = PanelOf(c.tab);
        EXPECT_EQ(In<CSliderUI>(panel, c.slider)->GetValue(), c.shown);
        EXPECT_EQ(In<CEditUI>(panel, c.number)->GetText(), QString::number(c.shown));
        Close();
    }
}

TEST_F(Panels, AStoredCameraChoiceBeyondTheListSelectsTheFirst) {
    StoreDword("camera_sel_index", 5);
    Open(1, MachineDevices(2));
    CCameraArea* panel = CCameraArea::Instance();
    EXPECT_TRUE(In<COptionUI>(panel, "camera_select_box")->IsSelected());
    EXPECT_TRUE(panel->AnyCameraSelected());
    // Two cameras stand side by side; the list button is for a fourth.
    auto* row = In<CControlUI>(panel, "camera_row");
    int options = 0;
    for (QObject* child : row->children())
        options += dynamic_cast<COptionUI*>(child) != nullptr;
    EXPECT_EQ(options, 2);
    EXPECT_FALSE(In<CButtonUI>(panel, "camera_list_btn")->IsVisible());
}

// Each panel on the screen with the machine's devices: the tooltips name the devices and
// the sliders are drawn at their values.
TEST_F(Panels, EachPanelShowsTheDevicesByNameAndTheSlidersAtTheirValues) {
    StoreDword("desktop_video_quality", 55);
    StoreDword("desktop_speaker_0_vol", 30);
    StoreDword("desktop_speaker_0_sel", 1);
    StoreDword("camera_speaker_0_sel", 1);  // ticked rows have their sliders drawn in full
    const RecordingDevices devices = MachineDevices(2);
    Open(0, devices);
    const char* const names[] = {"desktop", "audio", "camera"};
    for (int tab = 0; tab < 3; ++tab) {
        SCOPED_TRACE(tab);
        CLeftTabBar::Instance()->Select(tab);
        QTest::qWait(200);
        ASSERT_TRUE(SaveArtifact(std::string("panel_") + names[tab] + ".png"));
        CModePanel* panel = PanelOf(tab);
        // The first speaker row is whatever the desktop plays through its default output.
        EXPECT_EQ(In<CControlUI>(panel, "speaker_select_box")->GetToolTip(),
                  QStringLiteral("桌面的默认输出，现在是 %1")
                      .arg(QString::fromStdString(devices.speakers[0].name)));
        EXPECT_EQ(In<CControlUI>(panel, "mic_select_box")->GetToolTip().toStdString(),
                  devices.microphones[0].name);
        EXPECT_TRUE(In<CControlUI>(panel, "camera_select_box") == nullptr ||
                    In<CControlUI>(panel, "camera_select_box")
                        ->GetToolTip()
                        .startsWith(QString::fromStdString(devices.cameras[0].name) + "\r\n"));
        // Stored or default values: audio quality and speaker volume.
        const int audioQuality[] = {50, 70, 50};
        const int speakerVolume[] = {30, 100, 100};
        for (auto [name, value] : {std::pair{"audio_quality_slider", audioQuality[tab]},
                                   std::pair{"speaker_vol_slider", speakerVolume[tab]}}) {
            SCOPED_TRACE(name);
            auto* slider = In<CSliderUI>(panel, name);
            EXPECT_EQ(slider->GetValue(), value);
            EXPECT_TRUE(ThumbDrawnAt(slider, value));
        }
    }
    // The desktop panel's own values: video quality 55, speaker volume 30.
    CLeftTabBar::Instance()->Select(0);
    QTest::qWait(200);
    CSliderUI* video = In<CSliderUI>(CDesktopArea::Instance(), "video_quality_slider");
    CSliderUI* volume = In<CSliderUI>(CDesktopArea::Instance(), "speaker_vol_slider");
    EXPECT_EQ(video->GetValue(), 55);
    EXPECT_EQ(volume->GetValue(), 30);
    EXPECT_TRUE(ThumbDrawnAt(video, 55));
    EXPECT_TRUE(ThumbDrawnAt(volume, 30));
}

TEST_F(Panels, FurtherMicrophonesOpenInAListUnderTheButtonAndComeBack) {
    RecordingDevices devices = MachineDevices();
    ASSERT_FALSE(devices.microphones.empty());
    AudioEndpoint second = devices.microphones[0];
    second.name = "Second microphone";
    AudioEndpoint third = devices.microphones[0];
    third.name = "Third microphone";
    devices.microphones = {devices.microphones[0], second, third};
    Open(1, devices);
    CAudioArea* panel = CAudioArea::Instance();
    auto* button = In<CButtonUI>(panel, "mic_list_btn");
    ASSERT_TRUE(button->IsVisible());

    test::ClickAt(CentreOf(button));
    ASSERT_TRUE(test::WaitFor([&] { return panel->Popup() && panel->Popup()->isVisible(); }, 3000));
    CPopListWnd* popup = panel->Popup();
    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_EQ(popup->geometry().top(), anchor.bottom() + 1) << "opens under the button";
    EXPECT_EQ(popup->geometry().left(), anchor.left());
    CCheckBoxUI* row2 = panel->SoundRowCheck(AudioFlow::Capture, 1);
    CCheckBoxUI* row3 = panel->SoundRowCheck(AudioFlow::Capture, 2);
    EXPECT_EQ(row2->window(), popup);
    EXPECT_EQ(row3->window(), popup);
    EXPECT_EQ(row2->GetText(), QStringLiteral("麦克风 2"));
    EXPECT_EQ(row3->GetToolTip(), QStringLiteral("Third microphone"));
    QTest::qWait(100);
    ASSERT_TRUE(SaveArtifact("panel_mic_list.png"));

    ASSERT_FALSE(row2->GetCheck());
    test::ClickAt(row2->mapToGlobal(QPoint(10, row2->height() / 2)));
    ASSERT_TRUE(test::WaitFor([&] { return row2->GetCheck(); }, 3000));
    EXPECT_TRUE(popup->isVisible()) << "a click on a row keeps the list open";
    EXPECT_EQ(Stored("audio_mic_1_sel"), 1);
    EXPECT_TRUE(panel->SoundRowVolume(AudioFlow::Capture, 1)->IsEnabled());

    test::RunCommand("xdotool key Escape");
    ASSERT_TRUE(test::WaitFor([&] { return !popup->isVisible(); }, 3000));
    EXPECT_NE(row2->window(), popup) << "the rows leave with the list";
    EXPECT_TRUE(row2->GetCheck()) << "and keep their state";
    panel->ClosePopup();
    EXPECT_EQ(panel->Popup(), nullptr);
    ASSERT_NE(panel->SoundRowCheck(AudioFlow::Capture, 1), nullptr) << "never rebuilt";

    // Near the bottom of the screen the list opens upwards.
    window_->move(window_->x(), kScreen.height() - (anchor.bottom() - window_->y()) - 10);
    ASSERT_TRUE(test::WaitFor([&] { return button->mapToGlobal(QPoint(0, 0)).y() > 1000; }, 3000));
    const QRect low(button->mapToGlobal(QPoint(0, 0)), button->size());
    test::ClickAt(low.center());
    ASSERT_TRUE(test::WaitFor([&] { return panel->Popup() && panel->Popup()->isVisible(); }, 3000));
    EXPECT_EQ(panel->Popup()->geometry().bottom(), kScreen.bottom());
    EXPECT_LT(panel->Popup()->geometry().top(), low.top());
    EXPECT_EQ(panel->SoundRowCheck(AudioFlow::Capture, 2)->window(), panel->Popup());
}

TEST_F(Panels, FiveCamerasStandThreeInTheRowAndTwoInTheList) {
    Open(0, MachineDevices(5));
    CDesktopArea* panel = CDesktopArea::Instance();
    auto* row = In<CControlUI>(panel, "camera_row");
    std::vector<COptionUI*> inRow;
    for (QObject* child : row->children()) {
        if (auto* option = dynamic_cast<COptionUI*>(child))
            inRow.push_back(option);
    }
    ASSERT_EQ(inRow.size(), 3u);
    for (size_t i = 0; i < inRow.size(); ++i)
        EXPECT_EQ(inRow[i]->GetText(), QStringLiteral("摄像头 %1").arg(i + 1));
    auto* button = In<CButtonUI>(panel, "camera_list_btn");
    ASSERT_TRUE(button->IsVisible());
    test::ClickAt(CentreOf(button));
    ASSERT_TRUE(test::WaitFor([&] { return panel->Popup() && panel->Popup()->isVisible(); }, 3000));
    std::vector<QString> listed;
    for (QWidget* w : panel->Popup()->findChildren<QWidget*>()) {
        if (auto* option = dynamic_cast<COptionUI*>(w))
            listed.push_back(option->GetText());
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed,
              (std::vector<QString>{QStringLiteral("摄像头 4"), QStringLiteral("摄像头 5")}));
    QTest::qWait(100);
    ASSERT_TRUE(SaveArtifact("panel_camera_list.png"));
    test::RunCommand("xdotool key Escape");
    ASSERT_TRUE(test::WaitFor([&] { return !panel->Popup()->isVisible(); }, 3000));
}

// A microphone turned down in the audio panel while recording is quieter in the file from that
// moment; the same move in the desktop panel is only stored, for the next recording.
TEST_F(Panels, AMicrophoneVolumeReachesARunningSoundRecordingOnly) {
    const RecordingDevices devices = MachineDevices();
    ASSERT_FALSE(devices.microphones.empty());
    ASSERT_EQ(devices.microphones[0].id, "mic1") << "the virtual microphone is the default";
    StoreDword("desktop_mic_0_sel", 1);
    StoreDword("desktop_speaker_0_sel", 0);
    StoreDword("audio_speaker_0_sel", 0);
    test::TonePlayer tone("micfeed", 440.0);
    ASSERT_TRUE(tone.Ok());
    struct Case {
        int tab;
        bool live;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.tab);
        Open(c.tab, devices);
        CModePanel* panel = PanelOf(c.tab);
        CSliderUI* volume = panel->SoundRowVolume(AudioFlow::Capture, 0);
        ASSERT_TRUE(volume->IsEnabled());
        auto* quality = In<CSliderUI>(panel, "audio_quality_slider");
        CCheckBoxUI* tick = panel->SoundRowCheck(AudioFlow::Capture, 0);
        auto during = [&] {
            // What the recording was made with stays as it is; only volumes move.
            EXPECT_FALSE(quality->IsEnabled());
            EXPECT_FALSE(tick->IsEnabled());
            EXPECT_TRUE(volume->IsEnabled());
            ClickLowEnd(volume);
        };
        const std::string file = Record(2000, during, 2000);
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(quality->IsEnabled());
        EXPECT_TRUE(tick->IsEnabled());
        EXPECT_EQ(volume->GetValue(), 0);
        EXPECT_EQ(Stored(c.tab == 1 ? "audio_mic_0_vol" : "desktop_mic_0_vol"), 0);
        const test::DecodedSound sound = test::DecodeSound(file);
        ASSERT_GT(sound.Seconds(), 3.5);
        const double before = test::ToneLevelBetween(sound.samples, sound.rate, 440.0, 0.5, 1.5);
        const double after = test::ToneLevelBetween(sound.samples, sound.rate, 440.0,
                                                    sound.Seconds() - 1.2, sound.Seconds() - 0.2);
        EXPECT_GT(before, 0.05);
        if (c.live)
            EXPECT_LT(after, before * 0.1) << "silent from the move on";
        else
            EXPECT_GT(after, before * 0.7) << "the running recording keeps its volume";
        // The next recording takes the new volume.
        const RecordingStreams next = panel->StreamSettings();
        ASSERT_FALSE(next.sound.empty());
        EXPECT_EQ(next.sound.back().volume, 0);
        Close();
    }
}

// The desktop panel's camera windows, as a user moves them about, and in a screen recording.
TEST_F(Panels, ATickedCameraFloatsOverTheDesktopWhereTheUserPutsIt) {
    Open(0, MachineDevices(1));
    CDesktopArea* panel = CDesktopArea::Instance();
    auto* box = In<COptionUI>(panel, "camera_select_box");
    test::ClickAt(CentreOf(box));
    ASSERT_TRUE(test::WaitFor([&] { return panel->CameraWindow(0) != nullptr; }, 3000));
    CCameraWnd* camera = panel->CameraWindow(0);
    EXPECT_EQ(Stored("desktop_camera_0_sel"), 1);
    ASSERT_TRUE(test::WaitFor([&] { return camera->isVisible(); }, 3000));
    EXPECT_EQ(camera->geometry(), QRect(1280, 360, 360, 360)) << "the default place";
    EXPECT_TRUE(camera->IsElliptic());
    ASSERT_TRUE(ShowsPictures(camera));

    // The shape button makes it a rectangle, and that is kept.
    const std::optional<QRect> shape = camera->ButtonRects()[kCameraShape];
    ASSERT_TRUE(shape.has_value());
    ClickIn(camera, shape->center());
    ASSERT_TRUE(test::WaitFor([&] { return !camera->IsElliptic(); }, 3000));
    EXPECT_EQ(Stored("camera_wnd_style_0"), 0);

    // Dragged by its picture, it moves, and its place is kept.
    test::DragPointer(camera->mapToGlobal(QPoint(120, 200)), camera->mapToGlobal(QPoint(-80, 300)));
    ASSERT_TRUE(
        test::WaitFor([&] { return camera->geometry().topLeft() == QPoint(1080, 460); }, 3000))
        << camera->geometry().x() << "," << camera->geometry().y();
    EXPECT_EQ(StoredRect("camera_wnd_pos_0"), (BinaryValue{1080, 460, 1440, 820}));
    test::MovePointer({5, 5});

    // On the screen recording, the camera's picture is where its window is.
    const QPoint inside = camera->geometry().topLeft() + QPoint(90, 270);
    const QImage onScreen =
        QGuiApplication::primaryScreen()->grabWindow(0, inside.x(), inside.y(), 1, 1).toImage();
    const uint32_t expected = onScreen.pixel(0, 0) & 0xFFFFFF;
    const std::string file = Record(
        1500, [] {}, 500);
    ASSERT_FALSE(file.empty());
    const std::vector<test::DecodedPicture> pictures = test::DecodePictures(file, 8);
    ASSERT_FALSE(pictures.empty());
    const test::DecodedPicture& frame = pictures.back();
    ASSERT_EQ(frame.width, kScreen.width());
    EXPECT_TRUE(test::ColorsClose(frame.Rgb(inside.x(), inside.y()), expected))
        << std::hex << frame.Rgb(inside.x(), inside.y()) << " vs " << expected;
    EXPECT_FALSE(test::ColorsClose(expected, 0x000000)) << "the picture, not the desktop";

    // Unticking closes the window at once.
    QPointer<QWidget> gone(camera);
    test::ClickAt(CentreOf(box));
    ASSERT_TRUE(test::WaitFor([&] { return !box->IsSelected(); }, 3000));
    EXPECT_EQ(panel->CameraWindow(0), nullptr);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(Stored("desktop_camera_0_sel"), 0);

    // Ticked again and through a tab round trip it comes back where it was; with Ctrl+Alt
    // held during the round trip, at the default place.
    test::ClickAt(CentreOf(box));
    ASSERT_TRUE(test::WaitFor([&] { return panel->CameraWindow(0) != nullptr; }, 3000));
    EXPECT_EQ(panel->CameraWindow(0)->geometry(), QRect(1080, 460, 360, 360));
    CLeftTabBar::Instance()->Select(1);
    EXPECT_EQ(panel->CameraWindow(0), nullptr) << "no camera windows on other pages";
    CLeftTabBar::Instance()->Select(0);
    ASSERT_NE(panel->CameraWindow(0), nullptr);
    EXPECT_EQ(panel->CameraWindow(0)->geometry(), QRect(1080, 460, 360, 360));
    test::RunCommand("xdotool keydown ctrl keydown alt");
    QTest::qWait(100);
    CLeftTabBar::Instance()->Select(1);
    CLeftTabBar::Instance()->Select(0);
    test::RunCommand("xdotool keyup alt keyup ctrl");
    ASSERT_NE(panel->CameraWindow(0), nullptr);
    EXPECT_EQ(panel->CameraWindow(0)->geometry(), QRect(1280, 360, 360, 360));
    EXPECT_FALSE(panel->CameraWindow(0)->IsElliptic()) << "the shape is kept";
}

// The camera panel's one window: hidden by its close button, back by a double click, and
// the camera a camera-mode recording records.
TEST_F(Panels, TheChosenCameraIsShownAndRecordedInItsChosenFormat) {
    const std::string opens = dir_.Str() + "/opens.txt";
    qputenv(kSyntheticCameraOpensVariable, QByteArray::fromStdString(opens));
    StoreDword("camera_sel_index", 1);
    ASSERT_TRUE(window_ == nullptr);
    {
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(settingsFile_));
        ASSERT_TRUE(store.WriteBinary("camera_format", {320, 240, 15, 0}));
    }
    Open(2, MachineDevices(2));
    CCameraArea* panel = CCameraArea::Instance();
    CCameraWnd* camera = panel->CameraWindow();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->CameraIndex(), 1);
    ASSERT_TRUE(test::WaitFor([&] { return camera->isVisible(); }, 3000));
    ASSERT_TRUE(ShowsPictures(camera));

    // Its close button hides it and marks the choice; a double click brings it back.
    COptionUI* option = nullptr;
    for (QWidget* w : In<CControlUI>(panel, "camera_row")->findChildren<QWidget*>()) {
        auto* o = dynamic_cast<COptionUI*>(w);
        if (o != nullptr && o->GetTag() == 1)
            option = o;
    }
    ASSERT_NE(option, nullptr);
    ASSERT_TRUE(option->IsSelected());
    const QColor normal = option->GetColor(QStringLiteral("textcolor"));
    const std::optional<QRect> close = camera->ButtonRects()[kCameraClose];
    ASSERT_TRUE(close.has_value());
    ClickIn(camera, close->center());
    ASSERT_TRUE(test::WaitFor([&] { return !camera->isVisible(); }, 3000));
    EXPECT_EQ(option->GetColor(QStringLiteral("textcolor")), QColor(0xFFD00000));
    EXPECT_EQ(panel->CameraWindow(), camera) << "hidden, its camera still running";
    test::MovePointer(CentreOf(option));
    test::RunCommand("xdotool click --repeat 2 --delay 80 1");
    ASSERT_TRUE(test::WaitFor([&] { return camera->isVisible(); }, 3000));
    EXPECT_EQ(option->GetColor(QStringLiteral("textcolor")), normal);

    // A camera-mode recording records this window's camera as it runs: 320 x 240, and the
    // camera is not opened a second time.
    auto during = [&] { EXPECT_FALSE(option->IsEnabled()) << "the camera stays chosen"; };
    const std::string file = Record(1500, during, 500);
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(option->IsEnabled());
    const test::MediaSummary summary = test::ReadMediaFile(file);
    const test::StreamSummary* video = nullptr;
    for (const auto& stream : summary.streams)
        if (stream.isVideo)
            video = &stream;
    ASSERT_NE(video, nullptr) << summary.error;
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 240);
    std::ifstream in(opens);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"synthetic:1"}));
    qunsetenv(kSyntheticCameraOpensVariable);
}

}  // namespace
}  // namespace orvane
