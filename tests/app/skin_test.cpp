// The skins as the program builds them: every named control with its class and group, the
// item layouts, the pictures the layouts and the code name, and the small controls' looks.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <memory>

#include "app/check_box_ex.h"
#include "app/control_create.h"
#include "app/slider_ex.h"
#include "settings/settings_store.h"
#include "skin/skin_archive.h"
#include "tests/support/test_home.h"
#include "tests/toolkit/qt_test_app.h"
#include "toolkit/combo_ui.h"
#include "toolkit/container_ui.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/draw_info.h"
#include "toolkit/option_ui.h"
#include "toolkit/paint_manager_ui.h"
#include "toolkit/render_engine.h"
#include "toolkit/resource_zip.h"
#include "ui/lcd_digit.h"

namespace orvane {
namespace {

// A row without a group leaves it empty, and ExpectNamed then skips the group check. A row that
// has one must therefore name a control that is a COptionUI.
struct Named {
    const char* name;
    const char* className;
    const char* group = "";
};

// The archive is shared by the whole suite, while the store, factory, manager and control tree are
// new for each test, so a layout built in one test cannot affect another.
class Skin : public testing::Test {
  protected:
    // The application object comes first because Qt needs it before widgets and fonts are used.
    static void SetUpTestSuite() {
        test::EnsureQtApplication();
        zip_ = new CResourceZip;
        ASSERT_TRUE(zip_->Open(SkinArchiveBytes()));
        // The render engine is given the bare pointer and hands it out again through
        // ResourceZip(), so the archive has to stay alive until the last test has run.
        CRenderEngine::SetResourceZip(zip_);
    }
    void SetUp() override {
        // factory_ already refers to this store by now, since members are constructed before
        // SetUp. The file has to be open before a test calls Build and controls are created with
        // it.
        ASSERT_TRUE(store_.OpenFile(test::TestHomePath() + "/skin_test.conf"));
    }

    // Builds one layout and lays it out as a window would. Returns null if the layout cannot be
    // built. The fixture owns the tree and the next Build frees it, so a pointer from an earlier
    // call, or to a control inside that tree, must not be used afterwards.
    CControlUI* Build(const char* layout) {
        root_.reset(CDialogBuilder::Create(layout, &factory_, &manager_));
        if (root_ != nullptr) {
            manager_.AttachDialog(root_.get());
            // The size is read after the build because the layout itself sets it, as with 380 by
            // 48 for the floating window. When no valid size is set, the main window's 960 by 593
            // stands in.
            const QSize size =
                manager_.GetInitSize().isValid() ? manager_.GetInitSize() : QSize(960, 593);
            root_->SetItemRect(QRect(QPoint(0, 0), size));
        }
        return root_.get();
    }
    // Looks for each name below `scope` instead of in the whole window, which matters because the
    // three recording panels use the same names. A missing control ends this call, leaving later
    // rows unchecked, but the calling test goes on. A wrong class or group is reported and the
    // next row is still checked.
    void ExpectNamed(CControlUI* scope, const std::vector<Named>& table) {
        for (const Named& entry : table) {
            CControlUI* control = CPaintManagerUI::FindSubControlByName(scope, entry.name);
            ASSERT_NE(control, nullptr) << entry.name;
            EXPECT_EQ(control->GetClass().toStdString(), entry.className) << entry.name;
            if (*entry.group != 0) {
                // Only an option has a group to ask for, so the cast also proves that the control
                // is one.
                auto* option = dynamic_cast<COptionUI*>(control);
                ASSERT_NE(option, nullptr) << entry.name;
                EXPECT_EQ(option->GetGroup().toStdString(), entry.group) << entry.name;
            }
        }
    }

    inline static CResourceZip* zip_ = nullptr;
    // Must stay above factory_, which takes a reference to it when constructed.
    SettingsStore store_;
    CControlCreate factory_{store_};
    CPaintManagerUI manager_;
    // Declared last so that it is destroyed first, while the manager it is attached to and the
    // factory that built it still exist.
    std::unique_ptr<CControlUI> root_;
};

TEST_F(Skin, MainWindowLayoutHoldsEveryNamedControlWithItsClassAndGroup) {
    CControlUI* root = Build("MainWnd.xml");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(manager_.GetInitSize(), QSize(960, 593));
    // QMargins takes left, top, right, bottom, so the 50 stands in the bottom place.
    EXPECT_EQ(manager_.GetCaptionRect(), QMargins(0, 0, 0, 50));
    for (int font : {10, 11, 12, 13})
        EXPECT_EQ(manager_.GetFont(font).families().value(0), "微软雅黑") << font;
    // pixelSize() gives -1 for a font set in points, so this also requires the skin to size its
    // fonts in pixels.
    EXPECT_EQ(manager_.GetFont(10).pixelSize(), 22);
    EXPECT_TRUE(manager_.GetFont(11).bold());
    EXPECT_FALSE(manager_.GetDefaultAttributeList("VScrollBar").isEmpty());

    ExpectNamed(root, {{"main_title_bar", "TitleBarUI"},
                       {"main_icon", "LabelUI"},
                       {"main_minbtn", "ButtonUI"},
                       {"main_closebtn", "ButtonUI"},
                       {"main_left_tab", "LeftTabBarUI"},
                       {"desktop_btn", "OptionUI", "functionGroup"},
                       {"sound_btn", "OptionUI", "functionGroup"},
                       {"camera_btn", "OptionUI", "functionGroup"},
                       {"setting_btn", "OptionUI", "functionGroup"},
                       {"main_record_area", "RecordAreaUI"},
                       {"desktop_param_area", "DesktopAreaUI"},
                       {"audio_param_area", "AudioAreaUI"},
                       {"camera_param_area", "CameraAreaUI"},
                       {"sel_rgn_area", "VerticalLayoutUI"},
                       {"sel_rgn_btn", "ButtonUI"},
                       {"sel_rgn_btn_info", "LabelUI"},
                       {"switch_btn", "ButtonUI"},
                       {"pause_continue_btn", "ButtonUI"},
                       {"start_stop_btn", "ButtonUI"},
                       {"file_list", "FileListUI"},
                       {"main_setting_area", "SettingAreaUI"}});
    EXPECT_EQ(manager_.FindControl("main_icon")->GetImage("bkimage"), "logo.png");
    // The area is found although it is hidden: the lookup has to return invisible controls too,
    // and the settings checks below depend on that.
    EXPECT_FALSE(manager_.FindControl("main_setting_area")->IsVisible());

    // These names occur once in each of the three panels, so one table serves them all as long as
    // the search starts at the panel.
    const std::vector<Named> sound = {{"audio_quality_slider", "SliderExUI"},
                                      {"audio_quality_val", "EditUI"},
                                      {"speaker_select_box", "CheckBoxExUI"},
                                      {"speaker_icon", "ButtonUI"},
                                      {"speaker_vol_slider", "SliderExUI"},
                                      {"speaker_vol_value", "EditUI"},
                                      {"speaker_list_btn", "ButtonUI"},
                                      {"mic_select_box", "CheckBoxExUI"},
                                      {"mic_icon", "ButtonUI"},
                                      {"mic_vol_slider", "SliderExUI"},
                                      {"mic_vol_value", "EditUI"},
                                      {"mic_list_btn", "ButtonUI"}};
    const std::vector<Named> video = {{"video_quality_slider", "SliderExUI"},
                                      {"video_quality_val", "EditUI"},
                                      {"camera_select_box", "CheckBoxExUI"},
                                      {"camera_list_btn", "ButtonUI"}};
    for (const char* panel : {"desktop_param_area", "audio_param_area", "camera_param_area"}) {
        SCOPED_TRACE(panel);
        CControlUI* scope = manager_.FindControl(panel);
        ExpectNamed(scope, sound);
        // Made a std::string because comparing two char pointers would compare addresses, not
        // text.
        const bool hasVideo = std::string(panel) != "audio_param_area";
        if (hasVideo)
            ExpectNamed(scope, video);
        else
            EXPECT_EQ(CPaintManagerUI::FindSubControlByName(scope, "video_quality_slider"),
                      nullptr);
    }

    CControlUI* settings = manager_.FindControl("main_setting_area");
    ExpectNamed(settings, {{"output_dir", "EditUI"},
                           {"browse_btn", "ButtonUI"},
                           {"desktop_frames", "ComboUI"},
                           {"record_mouse", "CheckBoxExUI"},
                           {"start_stop_item", "OptionUI", "hotkey_group"},
                           {"pause_continue_item", "OptionUI", "hotkey_group"},
                           {"select_desktop_rgn_item", "OptionUI", "hotkey_group"},
                           {"show_hide_main_wnd", "OptionUI", "hotkey_group"},
                           {"ctrl_key", "CheckBoxExUI"},
                           {"shift_key", "CheckBoxExUI"},
                           {"alt_key", "CheckBoxExUI"},
                           {"key_combo", "ComboUI"},
                           {"boot_start_program", "CheckBoxExUI"},
                           {"start_begin_record", "CheckBoxExUI"},
                           {"count_down", "CheckBoxExUI"},
                           {"count_down_val", "ComboUI"},
                           {"record_hide_wnd", "CheckBoxExUI"},
                           {"close_to_exit", "OptionUI", "close_btn_opt"},
                           {"close_to_hide", "OptionUI", "close_btn_opt"},
                           {"hide_desk_area_wnd", "CheckBoxExUI"},
                           {"separate_sound_tracks", "CheckBoxExUI"}});
    // The table above requires this check box to exist; here it must also be out of sight. Code
    // that looks it up by name still finds it.
    EXPECT_FALSE(manager_.FindControl("start_begin_record")->IsVisible());
    EXPECT_EQ(manager_.FindControl("browse_btn")->GetText(), "浏览(B)...");
    EXPECT_EQ(manager_.FindControl("key_combo")->GetToolTip(), "红色边框表示该热键不可用");
    auto* frames = dynamic_cast<CComboUI*>(manager_.FindControl("desktop_frames"));
    QStringList rates;
    for (int k = 0; k < frames->GetCount(); ++k)
        rates << frames->GetItemAt(k)->GetText();
    // Joined in list order, so a rate that is moved, missing or added fails as surely as a wrong
    // one.
    EXPECT_EQ(rates.join(','), "1,5,10,15,20,24,30,50");
    EXPECT_EQ(dynamic_cast<CComboUI*>(manager_.FindControl("count_down_val"))->GetCount(), 5);
}

TEST_F(Skin, FloatingWindowAndItemLayoutsBuild) {
    CControlUI* root = Build("FloatWnd.xml");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(manager_.GetInitSize(), QSize(380, 48));
    ExpectNamed(root, {{"pause_continue_btn", "ButtonUI"},
                       {"stop_btn", "ButtonUI"},
                       {"show_main_wnd", "ButtonUI"},
                       {"hide_float_wnd", "ButtonUI"},
                       {"h_ten", "LCDDigitUI"},
                       {"h_one", "LCDDigitUI"},
                       {"m_ten", "LCDDigitUI"},
                       {"m_one", "LCDDigitUI"},
                       {"s_ten", "LCDDigitUI"},
                       {"s_one", "LCDDigitUI"}});
    for (const char* name : {"pause_continue_btn", "stop_btn", "show_main_wnd"})
        EXPECT_FALSE(manager_.FindControl(name)->IsMouseEnabled()) << name;
    EXPECT_EQ(manager_.FindControl("show_main_wnd")->GetToolTip(), "显示主窗口");

    // Item layouts are built into an existing window's tree; their roots have fixed sizes.
    CControlUI* audio = Build("audio_list_item.xml");
    ASSERT_NE(audio, nullptr);
    EXPECT_GT(audio->GetFixedWidth(), 0);
    EXPECT_GT(audio->GetFixedHeight(), 0);
    ExpectNamed(audio, {{"select_box", "CheckBoxExUI"},
                        {"icon", "ButtonUI"},
                        {"vol_slider", "SliderExUI"},
                        {"vol_value", "EditUI"}});
    // This Build frees the previous tree, so `audio` is dangling from here on; each item layout is
    // checked completely before the next is built.
    CControlUI* camera = Build("camera_list_item.xml");
    ASSERT_NE(camera, nullptr);
    // The root is itself the named control here, so its name and class are read directly.
    EXPECT_EQ(camera->GetName(), "camera_select_box");
    EXPECT_EQ(camera->GetClass(), "CheckBoxExUI");
    // The product is 0 if either side has no fixed size, so one check covers both.
    EXPECT_GT(camera->GetFixedWidth() * camera->GetFixedHeight(), 0);
    CControlUI* file = Build("file_list_item.xml");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetClass(), "FileListElementUI");
    EXPECT_GT(file->GetFixedHeight(), 0);
    ExpectNamed(file, {{"file", "LabelUI"},
                       {"time1", "LabelUI"},
                       {"time2", "LabelUI"},
                       {"time3", "LabelUI"},
                       {"time4", "LabelUI"},
                       {"time5", "LabelUI"},
                       {"size", "LabelUI"},
                       {"btns", "HorizontalLayoutUI"},
                       {"play", "ButtonUI"},
                       {"open_dir", "ButtonUI"},
                       {"del", "ButtonUI"}});
    EXPECT_EQ(manager_.FindControl("del")->GetToolTip(), "删除该文件");
}

// Layouts cut cells out of a picture by fixed pixel rectangles: the ticked check box, for example,
// is source='42,0,63,21', 21 pixels wide and starting at 42. A picture of another size would show
// the wrong part, so the sizes must match exactly.
TEST_F(Skin, PicturesHaveTheSizesTheirCellsNeed) {
    const struct {
        const char* file;
        QSize size;
    } pictures[] = {{"start.png", {300, 100}},      {"stop.png", {300, 100}},
                    {"pause.png", {300, 100}},      {"continue.png", {300, 100}},
                    {"fullscreen.png", {300, 100}}, {"region.png", {300, 100}},
                    {"lcd_digit.png", {176, 22}},   {"count_down.png", {800, 160}},
                    {"camera_wnd.png", {432, 24}},  {"radiobox.png", {63, 21}},
                    {"microphone.png", {30, 23}},   {"selclose.png", {20, 20}},
                    {"float_pause.png", {96, 32}},  {"float_continue.png", {96, 32}}};
    for (const auto& picture : pictures)
        EXPECT_EQ(CRenderEngine::LoadImage(picture.file).size(), picture.size) << picture.file;
    const QImage floatWnd = CRenderEngine::LoadImage("float_wnd.png");
    // This one has only a smallest size to meet, so a larger drawing passes.
    EXPECT_GE(floatWnd.width(), 200);
    EXPECT_GE(floatWnd.height(), 58);
    EXPECT_FALSE(CRenderEngine::LoadImage("logo.png").isNull());
}

TEST_F(Skin, EveryPictureHasItsTwiceAsLargeDrawingBesideIt) {
    const CResourceZip* zip = CRenderEngine::ResourceZip();
    ASSERT_NE(zip, nullptr);
    int pictures = 0;
    // Walks the archive's own list, so a picture added to the skin is checked without being
    // entered here.
    for (const QString& name : zip->FileNames()) {
        if (!name.endsWith(QStringLiteral(".png")) || name.contains(QStringLiteral("@2x")))
            continue;
        ++pictures;
        QString twice = name;
        twice.insert(twice.size() - 4, QStringLiteral("@2x"));
        const QImage normal = CRenderEngine::LoadImage(name);
        const QImage large = CRenderEngine::LoadImage(twice);
        EXPECT_EQ(large.size(), normal.size() * 2) << twice.toStdString();
        // Drawn at twice the size, not enlarged: its pixels are not pairs of equal ones.
        const QImage enlarged = normal.scaled(normal.size() * 2).convertToFormat(large.format());
        // The enlarged copy was converted to the large picture's format first, so a difference
        // found here lies in the pixels and not in how they are stored.
        EXPECT_NE(large, enlarged) << twice.toStdString();
    }
    // Without a lower limit, an archive listing no pictures would pass, as the loop would check
    // nothing.
    EXPECT_GT(pictures, 20);
}

// Renders a control alone into an image of its size.
QImage Render(CControlUI& control) {
    // The control must have been resized before, because a size of zero gives a null image with
    // nothing to paint on.
    QImage image(control.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Cleared, any alpha found later comes from the control's
    // own painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    control.DoPaint(painter);
    return image;
}

// Takes the strongest pixel, so transparent edges and gaps do not lower the result. The area must
// lie within the image; an empty one gives 0.
int MaxAlpha(const QImage& image, const QRect& area) {
    int alpha = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
    return alpha;
}

TEST_F(Skin, DisabledSlidersAndCheckBoxesFadeTheirImages) {
    CSliderEx slider;
    slider.ApplyAttributeList(
        uR"(min="0" max="100" value="50" thumbsize="16,16" bkimage="file='slider_bk.png' corner='4,0,4,0'" thumbimage="file='slider_thumb.png' source='0,0,16,16'")");
    // Sized before the thumb's place is asked for. At 50 of 0 to 100 the 16 pixel thumb stands
    // near the middle of the 200, clear of x 150 to 189.
    slider.resize(200, 16);
    const QRect track(150, 0, 40, 16);  // right of the thumb: track only
    // The thumb's top rows, above the track's bar.
    const QRect thumb = slider.GetThumbRect().adjusted(0, 0, 0, -12);
    const QImage enabled = Render(slider);
    slider.SetEnabled(false);
    const QImage disabled = Render(slider);
    // Guards the comparisons below: if the track drew nothing, 0 would match 0 and the fading
    // would seem to work.
    ASSERT_GT(MaxAlpha(enabled, track), 200);
    // Disabled, the track goes to about half: an alpha of 255 becomes 128. The 3 leaves room for
    // rounding.
    EXPECT_NEAR(MaxAlpha(disabled, track), MaxAlpha(enabled, track) * 128 / 255, 3);
    // The thumb fades further than the track, 255 to 100. It is measured in its top 4 rows (16
    // less 12), where the track's bar does not add to the alpha.
    EXPECT_NEAR(MaxAlpha(disabled, thumb), MaxAlpha(enabled, thumb) * 100 / 255, 3);
    slider.SetEnabled(true);
    // Compared pixel by pixel: fading must leave no trace in the image the slider draws from.
    EXPECT_EQ(Render(slider), enabled);

    CCheckBoxEx check;
    check.ApplyAttributeList(
        uR"(normalimage="file='checkbox.png' source='0,0,21,21'" selectedimage="file='checkbox.png' source='42,0,63,21'")");
    check.resize(21, 21);
    check.SetCheck(true, false);
    const int on = MaxAlpha(Render(check), check.rect());
    check.SetEnabled(false);
    // Fades by the same factor as the slider's thumb, measured against the ticked box drawn while
    // enabled.
    EXPECT_NEAR(MaxAlpha(Render(check), check.rect()), on * 100 / 255, 3);
}

TEST_F(Skin, LcdDigitDrawsItsCellAndIgnoresValuesAboveNine) {
    CLCDDigit digit;
    digit.resize(16, 32);
    EXPECT_EQ(MaxAlpha(Render(digit), digit.rect()), 0);  // no image yet: nothing
    digit.SetImage(TDrawInfo::Shared("file='lcd_digit.png'"));
    digit.SetValue(8);
    const QImage eight = Render(digit);
    digit.SetValue(1);
    const QImage one = Render(digit);
    // Two values have to pick different cells of the picture.
    EXPECT_NE(eight, one);
    // The rectangle covers rows 0 to 4. The picture is 22 high, so a cell drawn from 5 ends at 27,
    // within the control's 32.
    EXPECT_EQ(MaxAlpha(eight, QRect(0, 0, 16, 5)), 0);  // drawn from y = 5
    // Taken while the value is 1. Afterwards 10 must be refused and 1 is no change, so neither may
    // repaint. The value alone would not prove the refusal, since the second call would set 1
    // again anyway; the count does.
    const int repaints = digit.RepaintCount();
    digit.SetValue(10);
    digit.SetValue(1);
    EXPECT_EQ(digit.Value(), 1);
    EXPECT_EQ(digit.RepaintCount(), repaints);
}

}  // namespace
}  // namespace orvane
