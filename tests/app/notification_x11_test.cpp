// Notifications of finished recordings: the real program on the test display records with
// its hot key, on a private session bus where this test is the notification service and the
// file manager; the notification names the file, its action shows the file in the file
// manager. Without a service on the bus the program records as before.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <filesystem>
#include <fstream>
#include <memory>

#include "settings/settings_store.h"
#include "tests/app/program_home.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/toolkit/qt_test_app.h"

namespace orvane {

// What a notification service and a file manager were asked, as they were asked.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    // The four arguments the tests look at, out of the eight Notify receives. `actions` is a flat
    // list of key and label in turn, so one action takes two entries.
    struct Notice {
        QString app, summary, body;
        QStringList actions;
    };
    std::vector<Notice> notices;

  public slots:
    // D-Bus matches the call by its parameter types, so the unnamed arguments have to stay in the
    // signature. The id returned is the count after the push: the first notice gets 1, the id the
    // test later puts into its signal.
    uint Notify(const QString& app, uint, const QString&, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap&, int) {
        notices.push_back({app, summary, body, actions});
        return uint(notices.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
};

// A class of its own because the class info gives an object one D-Bus interface name. URIs pile up
// over calls, so a second request would show in the list.
class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

  public:
    QStringList shown;

  public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

namespace {

constexpr int kTimeoutMs = 20000;

// Runs the program against a bus of its own. A test that wants the services calls Serve() before
// Record(), so that their names are taken when the recording finishes, and calls End() last.
class FinishedRecording : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
        test::EnsureQtApplication();
        address_ = "unix:path=" + (home_.Path() / "bus").string();
        // With --nofork the daemon stays the process started here, so the signal and the wait in
        // TearDown reach it.
        ASSERT_TRUE(
            bus_.Start("/usr/bin/dbus-daemon", {"--session", "--nofork", "--address=" + address_}));
        folder_ = home_.Path() / "recordings";
        std::filesystem::create_directories(folder_);
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(home_.SettingsFile()));
        ASSERT_TRUE(store.WriteString("output_dir", folder_.string()));
        ASSERT_TRUE(store.WriteDword("count_down", 0));
        ASSERT_TRUE(store.WriteDword("close_to", 1));
    }
    void TearDown() override {
        if (connection_)
            QDBusConnection::disconnectFromBus(QStringLiteral("notification-test"));
        bus_.Signal(SIGTERM);
        bus_.Wait(kTimeoutMs);
    }
    // Joins the private bus as the notification service and the file manager.
    void Serve() {
        // QDBusConnection has no default constructor; this value is only a placeholder until the
        // first try below replaces it.
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(test::WaitFor(
            [&] {
                bus = QDBusConnection::connectToBus(QString::fromStdString(address_),
                                                    QStringLiteral("notification-test"));
                // The daemon may not be listening yet. Qt keeps a connection under its name even
                // when it failed, so the name is dropped for the next try to dial again.
                if (!bus.isConnected())
                    QDBusConnection::disconnectFromBus(QStringLiteral("notification-test"));
                return bus.isConnected();
            },
            kTimeoutMs));
        // Set before the registrations, so that TearDown also disconnects when one of them fails.
        connection_ = true;
        // Each object is registered before its service name is claimed, so whoever sees the name
        // finds the object behind it.
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server_,
                                       QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                       &fileManager_, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }
    std::string Log() const { return home_.Log(); }
    // Starts the program in English, records a moment with the hot key and returns the
    // file's path.
    std::string Record() {
        program_ = std::make_unique<test::ChildProcess>();
        // The bus address leads the program to this test's bus, and English fixes the texts the
        // tests compare.
        EXPECT_TRUE(program_->Start(
            ORVANE_RECORDER, {},
            home_.Environment({"DBUS_SESSION_BUS_ADDRESS=" + address_, "ORVANE_LANG=en"})));
        EXPECT_TRUE(test::WaitFor(
            [] { return test::FindVisibleWindow("^Orvane Recorder$").has_value(); }, kTimeoutMs));
        test::RunCommand("xdotool key F7");
        // The same key starts and stops, so the second press waits until the log shows that
        // recording has begun.
        EXPECT_TRUE(test::WaitFor(
            [&] { return Log().find("record: recording into") != std::string::npos; }, kTimeoutMs))
            << "F7 started no recording; the program's log:\n"
            << Log();
        test::RunCommand("xdotool key F7");
        std::string file;
        EXPECT_TRUE(test::WaitFor(
            [&] {
                const std::string log = Log();
                const size_t at = log.find("record: finished ");
                if (at == std::string::npos)
                    return false;
                // "record: finished " is 17 characters long. Found at 100 with the line ending at
                // 150, the path starts at 117 and is 150 - 100 - 17 = 33 long. On a timeout `file`
                // stays empty, which the callers check.
                file = log.substr(at + 17, log.find('\n', at) - at - 17);
                return true;
            },
            kTimeoutMs));
        return file;
    }
    // Needs an earlier Record(), which creates the process. Exit code 0 means the program handled
    // SIGTERM and ended by itself.
    void End() {
        program_->Signal(SIGTERM);
        EXPECT_EQ(program_->Wait(kTimeoutMs), 0) << program_->Stderr();
    }

    // Declared first and so destroyed last: the directory holding the bus socket and the settings
    // outlives both process objects.
    test::ProgramHome home_;
    test::ChildProcess bus_;
    std::string address_;
    std::filesystem::path folder_;
    bool connection_ = false;
    NotificationServer server_;
    FileManager fileManager_;
    std::unique_ptr<test::ChildProcess> program_;
};

TEST_F(FinishedRecording, IsNotifiedWithItsFileAndTheActionShowsItInTheFileManager) {
    Serve();
    const std::string file = Record();
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(test::WaitFor([&] { return !server_.notices.empty(); }, kTimeoutMs)) << Log();
    ASSERT_EQ(server_.notices.size(), 1u);
    const auto& notice = server_.notices.front();
    EXPECT_EQ(notice.app, "Orvane Recorder");
    // The program's own texts come from its built-in English catalogue.
    EXPECT_EQ(notice.summary, "Recording finished");
    const std::filesystem::path path(file);
    EXPECT_TRUE(notice.body.contains(QString::fromStdString(path.filename().string())))
        << notice.body.toStdString();
    EXPECT_TRUE(notice.body.contains(QString::fromStdString(folder_.string())))
        << notice.body.toStdString();
    ASSERT_EQ(notice.actions.size(), 2);
    EXPECT_EQ(notice.actions[1], "Show in folder");

    // The user picks the action: the service says so on the bus.
    QDBusMessage invoked = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    // The signal carries the notice's id and the action's key, not its label. The id must go out
    // as an unsigned integer, hence the cast.
    invoked << uint(1) << notice.actions.front();
    // Constructing by name picks up the connection Serve() opened, so the signal comes from the
    // owner of the service name.
    ASSERT_TRUE(QDBusConnection(QStringLiteral("notification-test")).send(invoked));
    ASSERT_TRUE(test::WaitFor([&] { return !fileManager_.shown.empty(); }, kTimeoutMs)) << Log();
    EXPECT_EQ(fileManager_.shown,
              QStringList{QUrl::fromLocalFile(QString::fromStdString(file)).toString()});
    End();
}

// Serve() is left out: the bus runs, but nobody owns the notification name. The file must still be
// there and the program must still exit with 0.
TEST_F(FinishedRecording, WithoutANotificationServiceOnlyTheLogSaysSo) {
    const std::string file = Record();
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(test::WaitFor(
        [&] { return Log().find("notification: not shown") != std::string::npos; }, kTimeoutMs))
        << Log();
    End();
}

}  // namespace
}  // namespace orvane

#include "notification_x11_test.moc"
