// The main window with many recordings in its folder: how long from start until the window
// shows with every row listed, how long until every duration has been read, and how late
// the UI thread answers a 5 ms timer while all of them change and are read again. Run on a display
// of its own (file_list.sh).
//
//   orvane-bench-file-list [--files N]
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_wnd.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "skin/skin_archive.h"
#include "toolkit/label_ui.h"
#include "toolkit/render_engine.h"
#include "toolkit/resource_zip.h"
#include "ui/file_list.h"
#include "ui/file_list_element.h"

namespace fs = std::filesystem;
using namespace orvane;

namespace {

// The process's resident memory now, in MB (VmRSS).
double ResidentMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    int files = 2000;
    for (int k = 1; k + 1 < argc; ++k)
        if (std::string(argv[k]) == "--files")
            files = std::atoi(argv[k + 1]);

    std::string pattern = (fs::temp_directory_path() / "orvane-bench-files-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return 1;
    const fs::path root = pattern;
    // Nothing of the user's is read or written.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR"})
        setenv(name, root.c_str(), 1);
    const fs::path folder = root / "recordings";
    fs::create_directories(folder);
    const fs::path clip = root / "clip.mp4";
    const std::string make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
        "color=c=0x336699:s=64x48:r=2:d=65 -c:v mpeg4 -f mp4 '" +
        clip.string() + "'";
    if (std::system(make.c_str()) != 0)
        return 1;
    const QDateTime first(QDate(2020, 1, 1), QTime(0, 0));
    for (int k = 0; k < files; ++k) {
        const QString name = first.addSecs(k * 61).toString(QStringLiteral("yyyyMMdd_HHmmss"));
        fs::copy_file(clip, folder / (name.toStdString() + ".mp4"));
    }
    const std::string settingsFile = (root / "settings.conf").string();
    {
        SettingsStore store;
        if (!store.OpenFile(settingsFile) ||
            !store.WriteString(settings::kOutputDir, folder.string()))
            return 1;
    }

    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    CResourceZip zip;
    if (!zip.Open(SkinArchiveBytes()))
        return 1;
    CRenderEngine::SetResourceZip(&zip);

    QElapsedTimer clock;
    clock.start();
    double shownMs = -1, listedRows = 0, allDurationsMs = -1, shownRssMb = 0, listedRssMb = 0;
    int rowControls = 0;
    std::vector<double> lateMs;
    {
        CMainWnd::Options options;
        options.startServer = false;
        options.settingsFile = settingsFile;
        CMainWnd window(options);
        if (!window.Create())
            return 1;
        window.show();
        while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        shownMs = double(clock.nsecsElapsed()) / 1e6;
        CFileList* list = CFileList::Instance();
        listedRows = list->EntryCount();
        shownRssMb = ResidentMb();
        rowControls = list->RowControls();

        auto allKnown = [&] {
            for (int k = list->EntryCount() - 1; k >= 0; --k)
                if (list->Entry(k)->durationUs < 0)
                    return false;
            return true;
        };
        while (!allKnown() && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (allKnown())
            allDurationsMs = double(clock.nsecsElapsed()) / 1e6;
        listedRssMb = ResidentMb();

        // Every file written to at once, as if all were being recorded: the list follows
        // their sizes and reads them all again once they are quiet. A 5 ms timer meanwhile:
        // how late each tick comes is how long the UI thread was busy.
        QElapsedTimer tick;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            lateMs.push_back(std::max(0.0, double(tick.nsecsElapsed()) / 1e6 - 5));
            tick.restart();
        });
        tick.start();
        timer.start();
        for (const auto& entry : fs::directory_iterator(folder)) {
            FILE* file = std::fopen(entry.path().c_str(), "ab");
            if (file != nullptr) {
                std::fputc(0, file);
                std::fclose(file);
            }
        }
        QElapsedTimer changing;
        changing.start();
        // The quiet time, and room for reading every file again.
        while (changing.elapsed() < 8000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    std::printf(
        "files %d  listed %.0f  row controls %d  window shown %.0f ms (resident %.1f MB)  "
        "all durations %.0f ms (resident %.1f MB)  "
        "UI timer lateness while %d files change and are read again: median %.1f ms, p99 %.1f ms, "
        "max %.1f ms (%zu ticks)\n",
        files, listedRows, rowControls, shownMs, shownRssMb, allDurationsMs, listedRssMb, files,
        Percentile(lateMs, 0.5),
        Percentile(lateMs, 0.99),
        lateMs.empty() ? 0 : *std::max_element(lateMs.begin(), lateMs.end()), lateMs.size());
    fs::remove_all(root);
    return listedRows == files ? 0 : 1;
}
