// The main window in each of its languages on the virtual display: on every page and panel,
// with the region chosen, and in the pop-up lists of further devices and hot keys, every text
// a control shows is whole in the control's size (measured the way the toolkit draws it) and
// every such control lies inside its container. Pictures of the window in English and in
// Chinese are saved as artifacts.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTranslator>

#include <string>

#include "app/left_tab_bar.h"
#include "app/ui_language.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "tests/app/main_window_test.h"
#include "tests/app/x11_desktop.h"
#include "toolkit/button_ui.h"
#include "toolkit/combo_ui.h"
#include "toolkit/combo_wnd.h"
#include "toolkit/edit_ui.h"
#include "toolkit/label_ui.h"
#include "toolkit/paint_manager_ui.h"
#include "ui/desktop_area.h"
#include "ui/mode_panel.h"
#include "ui/pop_list_wnd.h"
#include "ui/record_area.h"

namespace orvane {
namespace {

struct Language {
    UiLanguage language;
    const char* tag;
};

constexpr int kSettingsTab = 3;

const Language kLanguages[] = {{UiLanguage::kEnglish, "en"}, {UiLanguage::kChinese, "zh"}};

// Three of each sound device and five cameras: every row the panels have, and pop-up lists
// of the devices beyond the rows.
RecordingDevices ManyDevices() {
    RecordingDevices devices;
    for (int i = 1; i <= 3; ++i) {
        devices.speakers.push_back(
            {"speaker" + std::to_string(i), "Speaker device " + std::to_string(i), i == 1});
        devices.microphones.push_back(
            {"mic" + std::to_string(i), "Microphone device " + std::to_string(i), i == 1});
    }
    for (int i = 1; i <= 5; ++i)
        devices.cameras.push_back(
            {"Camera device " + std::to_string(i), "/dev/video" + std::to_string(i), {}});
    return devices;
}

class LanguageLayout : public test::MainWindowTest, public testing::WithParamInterface<Language> {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(InstallUiLanguage(GetParam().language, translator_));
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        QCoreApplication::removeTranslator(&translator_);
    }
    // Opens the window on page `tab`; the settings page is chosen as a user does.
    void Open(int tab) {
        CMainWnd::Options options;
        options.devices = ManyDevices();
        MainWindowTest::Open(tab == kSettingsTab ? 0 : tab, std::move(options));
        if (tab == kSettingsTab)
            CLeftTabBar::Instance()->Select(kSettingsTab);
        QTest::qWait(100);
    }
    // Every control under `root` that shows a text cut off by its size, or that lies
    // outside its container, described for the failure message.
    static std::vector<std::string> Clipped(QWidget* root, const std::string& where) {
        std::vector<std::string> found;
        for (CControlUI* control : root->findChildren<CControlUI*>()) {
            // A line edit scrolls its text; hidden pages and rows show nothing.
            if (!control->isVisible() || dynamic_cast<CEditUI*>(control) != nullptr)
                continue;
            const auto* label = dynamic_cast<CLabelUI*>(control);
            const auto* combo = dynamic_cast<CComboUI*>(control);
            const QString text = label ? label->GetText() : combo ? combo->GetSelectedText() : "";
            if (text.isEmpty())
                continue;
            ++checked_;
            const bool fits = label ? label->TextFits() : combo->TextFits();
            const QWidget* parent = control->parentWidget();
            const bool inside = parent == nullptr || parent->rect().contains(control->geometry());
            if (!fits || !inside) {
                found.push_back(where + ": " + control->objectName().toStdString() + " \"" +
                                text.toStdString() + "\" in " + std::to_string(control->width()) +
                                "x" + std::to_string(control->height()) +
                                (fits ? " lies outside its container" : " is cut off"));
            }
        }
        return found;
    }
    void ExpectWhole(QWidget* root, const std::string& where) {
        const int before = checked_;
        const std::vector<std::string> clipped = Clipped(root, where);
        EXPECT_TRUE(clipped.empty()) << testing::PrintToString(clipped);
        EXPECT_GT(checked_, before) << where << ": no text was seen";
    }
    // Opens the pop-up list under a panel's button and checks its rows.
    void ExpectPopupWhole(CModePanel* panel, const char* button, const std::string& where) {
        auto* anchor = dynamic_cast<CButtonUI*>(
            CPaintManagerUI::FindSubControlByName(panel, QString::fromUtf8(button)));
        ASSERT_NE(anchor, nullptr) << button;
        ASSERT_TRUE(anchor->isVisible()) << button;
        test::ClickAt(CentreOf(anchor));
        ASSERT_TRUE(
            test::WaitFor([&] { return panel->Popup() && panel->Popup()->isVisible(); }, 5000))
            << where;
        ExpectWhole(panel->Popup(), where);
        panel->ClosePopup();
    }
    bool SaveWindowPicture(const std::string& name) {
        const QRect at = window_->frameGeometry();
        const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(
            0, at.x(), at.y(), at.width(), at.height());
        return picture.save(QString::fromStdString(ArtifactPath(name)));
    }
    std::string Where(const char* page) const { return std::string(GetParam().tag) + " " + page; }

    QTranslator translator_;
    static inline int checked_ = 0;
};

TEST_P(LanguageLayout, EveryPageShowsItsTextsWhole) {
    const char* const pages[] = {"screen", "sound", "camera", "settings"};
    for (int tab = 0; tab <= kSettingsTab; ++tab) {
        SCOPED_TRACE(Where(pages[tab]));
        Open(tab);
        ExpectWhole(window_.get(), Where(pages[tab]));
        if (tab == 0) {
            ASSERT_TRUE(SaveWindowPicture(std::string("main_window_") + GetParam().tag + ".png"));
        }
        if (tab == kSettingsTab) {
            ASSERT_TRUE(SaveWindowPicture(std::string("settings_") + GetParam().tag + ".png"));
        }
        Close();
    }
}

TEST_P(LanguageLayout, TheRegionChoiceShowsItsTextsWhole) {
    {
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(settingsFile_));
        ASSERT_TRUE(store.WriteBinary(settings::kDesktopSelectRgn, {50, 100, 449, 499}));
    }
    Open(0);
    ExpectWhole(window_.get(), Where("screen, region"));
}

TEST_P(LanguageLayout, PopUpListsShowTheirTextsWhole) {
    Open(0);
    ExpectPopupWhole(CDesktopArea::Instance(), "speaker_list_btn", Where("more speakers"));
    ExpectPopupWhole(CDesktopArea::Instance(), "mic_list_btn", Where("more microphones"));
    ExpectPopupWhole(CDesktopArea::Instance(), "camera_list_btn", Where("more cameras"));
    Close();

    // The hot-key list of the settings page: "none" and the keys. Its rows draw the combo's
    // own items at the rows' size.
    Open(kSettingsTab);
    auto* keys =
        dynamic_cast<CComboUI*>(window_->Manager().FindControl(QStringLiteral("key_combo")));
    ASSERT_NE(keys, nullptr);
    keys->ShowDropDown();
    ASSERT_TRUE(test::WaitFor(
        [&] { return keys->GetDropDown() && keys->GetDropDown()->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(keys->GetDropDown()));
    QTest::qWait(100);
    std::vector<std::string> clipped;
    ASSERT_GT(keys->GetCount(), 10);
    for (int i = 0; i < keys->GetCount(); ++i) {
        const auto* item = dynamic_cast<CLabelUI*>(keys->GetItemAt(i));
        ASSERT_NE(item, nullptr);
        if (!item->TextFits())
            clipped.push_back(item->GetText().toStdString());
    }
    EXPECT_TRUE(clipped.empty()) << Where("hot keys") << ": " << testing::PrintToString(clipped);
    keys->ShowDropDown();
    // "None" (no key) chosen shows in the combo.
    int none = 0;
    while (none < keys->GetCount() && keys->GetItemAt(none)->GetTag() != 0)
        ++none;
    ASSERT_LT(none, keys->GetCount());
    keys->SelectItem(none);
    ExpectWhole(window_.get(), Where("hot key none"));
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageLayout, testing::ValuesIn(kLanguages),
                         [](const testing::TestParamInfo<Language>& info) {
                             return std::string(info.param.tag);
                         });

}  // namespace
}  // namespace orvane
