/*
 * Settles which part of the screen a desktop recording takes, words that choice for the user, and
 * checks a requested camera format. The plan is rewritten in place: a region of four zeros stands
 * for the whole screen, right and bottom edges are exclusive, and screenChosenBy carries the
 * reason shown in brackets. Order matters between the steps. A region is fitted to the screen
 * first, because a stored one that misses it is reset to zero, and a stored monitor is applied
 * only to a zero region.
 */
#include "cli/plan_checks.h"

#include <optional>

#include "platform/screen_rect.h"
#include "platform/screencast_portal.h"
#include "platform/x11_screen.h"
#include "settings/screen_choice.h"

namespace orvane {

namespace {

// Turns edges back into position and size, the form used in messages about --region: edges
// 100,50,740,530 read "100,50,640,480".
std::string RegionText(const RegionRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top);
}

// A whole monitor is recorded as it changes, and the recording ends when it is gone.
void FollowMonitor(RecordingPlan& plan, const std::string& name) {
    // kAllMonitors is a marker and not a monitor's name, so it becomes an empty name with
    // following switched off.
    const bool all = name == settings::kAllMonitors;
    plan.monitor = all ? std::string() : name;
    plan.followMonitor = !all;
}

}  // namespace

// Clips a region that reaches past the screen and keeps the rest. On a 1920x1080 screen, edges
// 1800,0,2200,600 become 1800,0,1920,600. A region with nothing left, or with no size to begin
// with, is an error when chosen for this recording and falls back to the whole screen when stored.
bool FitRegionToScreen(RecordingPlan& plan, int screenWidth, int screenHeight, std::string* error,
                       std::string* notice) {
    const RegionRect& r = plan.region;
    const ScreenRect wanted{r.left, r.top, r.right - r.left, r.bottom - r.top};
    const ScreenRect screen{0, 0, screenWidth, screenHeight};
    const ScreenRect clipped = IntersectRect(wanted, screen);
    if (!wanted.Empty() && !clipped.Empty()) {
        plan.region =
            RegionRect{clipped.x, clipped.y, clipped.x + clipped.width, clipped.y + clipped.height};
        return true;
    }
    const std::string screenText =
        "the " + std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + " screen";
    if (!plan.regionStored) {
        if (error)
            *error = "--region " + RegionText(r) + " is not on " + screenText;
        return false;
    }
    if (notice) {
        *notice = "the stored region " + RegionText(r) + " is not on " + screenText +
                  ": recording the whole screen";
    }
    // r refers to this same field, so the messages that quote the old region have to be built
    // before it is reset.
    plan.region = RegionRect{};
    plan.regionStored = false;
    // Being other than "default", this reason also survives a later ApplyStoredScreen, which may
    // still fill in a monitor.
    plan.screenChosenBy = "the stored region is not on the screen";
    return true;
}

namespace {

std::string GeometryText(const ScreenRect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
           "+" + std::to_string(r.y);
}

}  // namespace

std::string MonitorText(const ScreenMonitor& m) {
    return m.name + "  " + GeometryText(m.rect) + (m.primary ? " (primary)" : "");
}

std::string WaylandOutputText(const WaylandOutput& o) {
    std::string text = o.name + "  " + GeometryText(o.logical);
    // The scale is mentioned only where the pictures differ in size from the desktop's own
    // measure, as with a 1280x720 output that delivers 2560x1440.
    if (o.deviceWidth != o.logical.width || o.deviceHeight != o.logical.height) {
        text += " (scale " + std::to_string(o.scale) + ": " + std::to_string(o.deviceWidth) + "x" +
                std::to_string(o.deviceHeight) + " pictures)";
    }
    return text;
}

// Accepts "all", a monitor's name, its index as --list-devices prints it, or "primary"; the first
// match in the list wins. The index is compared as text, so "1" matches and "01" does not. The
// plan is left untouched when nothing matches.
bool ChooseScreen(RecordingPlan& plan, const std::string& screen,
                  const std::vector<ScreenMonitor>& monitors, int rootWidth, int rootHeight,
                  std::string* error) {
    std::optional<ScreenRect> chosen;
    if (screen == "all") {
        chosen = ScreenRect{0, 0, rootWidth, rootHeight};
    } else {
        for (size_t i = 0; i < monitors.size() && !chosen; ++i) {
            const ScreenMonitor& m = monitors[i];
            if (m.name == screen || std::to_string(i) == screen ||
                (screen == "primary" && m.primary))
                chosen = m.rect;
        }
    }
    if (!chosen) {
        if (error) {
            *error = "no screen '" + screen + "'; the screens are:";
            for (size_t i = 0; i < monitors.size(); ++i)
                error->append(" ")
                    .append(std::to_string(i))
                    .append(" ")
                    .append(MonitorText(monitors[i]))
                    .append(";");
            *error += " and 'all'";
        }
        return false;
    }
    const ScreenRect& r = *chosen;
    const bool wholeRoot = r.x == 0 && r.y == 0 && r.width == rootWidth && r.height == rootHeight;
    // A rectangle equal to the root window is stored as zeros, the plan's form for the whole
    // screen.
    plan.region = wholeRoot ? RegionRect{} : RegionRect{r.x, r.y, r.x + r.width, r.y + r.height};
    plan.regionStored = false;
    plan.screenChosenBy = "--screen " + screen;
    if (monitors.size() > 1) {
        ScreenChoice words;
        words.rect = r;
        words.name = settings::kAllMonitors;
        // Only the rectangle was kept above, so the name is found again by comparing rectangles.
        // For "all" the marker stays, even if one monitor is as large as the root.
        for (const ScreenMonitor& m : monitors) {
            if (screen != "all" && m.rect.x == r.x && m.rect.y == r.y && m.rect.width == r.width &&
                m.rect.height == r.height)
                words.name = m.name;
        }
        plan.monitorText = ScreenChoiceWords(words);
        FollowMonitor(plan, words.name);
    }
    return true;
}

void ApplyStoredScreen(RecordingPlan& plan, const std::string& stored, bool wholeScreen,
                       const std::vector<ScreenMonitor>& monitors, int rootWidth, int rootHeight,
                       std::string* notice) {
    const RegionRect& region = plan.region;
    // Joining the edges with | gives 0 only when all four are 0, so a region already chosen is
    // never replaced here.
    if ((region.left | region.top | region.right | region.bottom) != 0 || monitors.empty())
        return;
    // An empty name makes the choice as if no monitor had been stored, which is how a request for
    // the whole screen sets the stored one aside.
    const ScreenChoice choice = ResolveScreenChoice(wholeScreen ? std::string() : stored, monitors);
    const ScreenRect& r = choice.rect;
    const bool wholeRoot = r.x == 0 && r.y == 0 && r.width == rootWidth && r.height == rootHeight;
    plan.region = wholeRoot ? RegionRect{} : RegionRect{r.x, r.y, r.x + r.width, r.y + r.height};
    // One monitor, the root window itself: nothing to name beyond the screen.
    if (monitors.size() > 1) {
        plan.monitorText = ScreenChoiceWords(choice);
        FollowMonitor(plan, choice.name);
    }
    // The region is settled by now; what follows only explains it, and a reason given earlier is
    // kept.
    if (wholeScreen || plan.screenChosenBy != "default")
        return;
    if (choice.storedMissing) {
        if (notice) {
            *notice = std::string("the stored monitor ")
                          .append(stored)
                          .append(" is not there: recording ")
                          .append(ScreenChoiceWords(choice));
        }
        plan.screenChosenBy = "the stored monitor is not there";
    } else if (!stored.empty() && monitors.size() > 1) {
        plan.screenChosenBy = "stored by the main window; --screen chooses another";
    }
}

// A monitor's words win over the region, because a chosen monitor also fills the region with its
// rectangle. A width of 0 means the size is unknown. A plain region reads like "the region
// 100,50,640,480 of the 1920x1080 screen (default)".
std::string ScreenChoiceText(const RecordingPlan& plan, int screenWidth, int screenHeight) {
    const RegionRect& r = plan.region;
    const std::string screen = screenWidth > 0 ? "the " + std::to_string(screenWidth) + "x" +
                                                     std::to_string(screenHeight) + " screen"
                                               : std::string("the screen the desktop shares");
    const std::string what = !plan.monitorText.empty() ? plan.monitorText
                             : (r.left | r.top | r.right | r.bottom) == 0
                                 ? "the whole of " + screen
                                 : "the region " + RegionText(r) + " of " + screen;
    return what + " (" + plan.screenChosenBy + ")";
}

// On false the two sizes are not written, so a caller that ignores the result must set them
// beforehand.
bool DisplayScreenSize(int* width, int* height) {
    // A Wayland desktop's monitor is known once its portal lends it: the recording crops its
    // picture to the region then. An X server on such a desktop is not what gets recorded.
    if (WaylandSession() && ScreenCastPortal::Available())
        return false;
    const std::unique_ptr<X11Screen> screen = X11Screen::Open(nullptr, nullptr);
    if (!screen)
        return false;
    *width = screen->Width();
    *height = screen->Height();
    return true;
}

bool CheckRegionOnScreen(RecordingPlan& plan, std::string* error, std::string* notice) {
    const RegionRect& r = plan.region;
    if (plan.mode != RecordMode::Desktop || (r.left | r.top | r.right | r.bottom) == 0)
        return true;
    int width = 0;
    int height = 0;
    // A display that cannot be opened is left for the recording to report.
    if (!DisplayScreenSize(&width, &height))
        return true;
    return FitRegionToScreen(plan, width, height, error, notice);
}

// Describes the camera only when a format was given for this recording, as that means opening the
// device. One that cannot be opened passes, since its list of formats proves nothing then.
bool CheckCameraFormat(const RecordingPlan& plan, std::string* error) {
    if (plan.mode != RecordMode::Camera || !plan.cameraFormatGiven || !plan.camera.format ||
        !plan.cameraDevice) {
        return true;
    }
    const CameraInfo camera = DescribeCamera(*plan.cameraDevice);
    const CameraFormatPreference& wanted = *plan.camera.format;
    if (!camera.opened || OffersFormat(camera.formats, wanted))
        return true;
    if (error) {
        std::string offered;
        for (const CameraFormat& f : camera.formats.items)
            offered += (offered.empty() ? "" : ", ") + CameraFormatText(f);
        *error = "camera '" + camera.name + "' (" + camera.node + ") does not offer " +
                 std::to_string(wanted.width) + "x" + std::to_string(wanted.height) + "@" +
                 std::to_string(wanted.fps) + "; it offers " +
                 (offered.empty() ? std::string("no mode to choose from") : offered);
    }
    return false;
}

}  // namespace orvane
