/*
 * Turns the command-line arguments into a RecorderOptions, or into one error message, in a single
 * pass from left to right. Each argument is matched by name, and its value is either attached with
 * '=' or taken from the next argument. Whole numbers and rectangles go through two helpers that
 * refuse trailing text and values out of range. Device names, monitors and folders are kept as
 * text and not looked up here. Flags and empty optionals keep apart what the user gave and what is
 * a default, which MakeRecordingPlan needs to lay the options over the stored choices.
 */
#include "cli/recorder_options.h"

#include "camera/camera_mode.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace orvane {

namespace {

// Accepts a decimal number only when the whole text is used up and the result lies in min to max,
// both included: "30" passes for 1 to 60, "30fps" and "61" do not. `value` is written even when
// the answer is false, so callers use it only after true.
bool ParseInt(const std::string& text, long min, long max, long& value) {
    // strtol gives 0 for an empty text and leaves `end` on the terminator, which would pass the
    // test below wherever 0 is in range, as in the "1,,3,4" of a region.
    if (text.empty())
        return false;
    // strtol sets errno on overflow but never clears it, so an error left by an earlier call would
    // make a good number fail.
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= min && value <= max;
}

// Reads X,Y,W,H and turns the size into exclusive right and bottom edges: "100,50,640,480" becomes
// left 100, top 50, right 740, bottom 530. `region` is written only on success.
bool ParseRegion(const std::string& text, RegionRect& region) {
    long v[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',', start);
        // The first three numbers must be followed by a comma and the fourth must not, so "1,2,3"
        // and "1,2,3,4,5" are both refused.
        if ((i < 3) != (comma != std::string::npos))
            return false;
        const std::string part = text.substr(start, i < 3 ? comma - start : std::string::npos);
        if (!ParseInt(part, 0, 65535, v[i]))
            return false;
        // After the fourth number `comma` is npos and this wraps to 0, which does no harm because
        // the loop ends there.
        start = comma + 1;
    }
    // A zero passes the range check above, which X and Y need, so an empty width or height has to
    // be refused separately.
    if (v[2] == 0 || v[3] == 0)
        return false;
    // With each number at most 65535, a sum is at most 131070 and fits an int.
    region = RegionRect{int(v[0]), int(v[1]), int(v[0] + v[2]), int(v[1] + v[3])};
    return true;
}

}  // namespace

// The defaults and ranges in this text are written out by hand. A change to the initial values in
// RecorderOptions or to the limits in ParseRecorderOptions has to be repeated here. The string is
// a literal, so the caller must not free it.
const char* RecorderUsage() {
    return "Usage: orvane-record [--mode desktop|audio|camera] [--seconds N] [--output DIR]\n"
           "                     [--screen NAME | --region X,Y,W,H | --whole-screen]\n"
           "                     [--fps N] [--no-cursor]\n"
           "                     [--constant-frame-rate | --variable-frame-rate]\n"
           "                     [--video-quality 1-100] [--audio-quality 1-100]\n"
           "                     [--separate-tracks | --mixed-track-only]\n"
           "                     [--speaker NAME]... [--mic NAME]... [--camera NAME]\n"
           "                     [--camera-format WxH@FPS] [--list-devices] [--help]\n"
           "       orvane-record --recover FILE|FOLDER\n"
           "\n"
           "Records the screen with its sound into an MP4 file (--mode audio: sound alone into an\n"
           "M4A file) until stopped: by --seconds, Ctrl-C, or q and Enter. p and Enter pause and\n"
           "resume. The finished file's path is printed last. Unless given here, the choices are\n"
           "the ones Orvane Recorder's main window stored.\n"
           "\n"
           "  --mode MODE            desktop (default), audio or camera\n"
           "  --seconds N            stop after N seconds of recording (pauses excluded)\n"
           "  --output DIR           folder for the file (default ~/Documents/OrvaneRecorder)\n"
           "  --speaker NAME         record this speaker's sound (repeatable; 'default' for the\n"
           "                         default speaker as it is at the start, 'default-output'\n"
           "                         for whatever the desktop plays through its default\n"
           "                         speaker, followed when it switches, 'none' for no speaker)\n"
           "  --mic NAME             record this microphone (repeatable; 'default', 'none')\n"
           "  --camera NAME          the camera to record in camera mode: its name or the id\n"
           "                         --list-devices shows (synthetic:0, /dev/video0)\n"
           "  --camera-format F      one of the camera's modes, e.g. 1280x720@30\n"
           "  --region X,Y,W,H       record only this rectangle of the screen (clipped to it)\n"
           "  --whole-screen         record the whole screen, whatever region the window stored\n"
           "  --screen NAME          record one monitor: its name or number as --list-devices\n"
           "                         shows them, 'primary', or 'all' for every monitor together\n"
           "  --fps N                pictures per second, 1 to 60 (stored default 20)\n"
           "  --no-cursor            leave the mouse cursor out\n"
           "  --constant-frame-rate  a picture every period, what video editors expect (the\n"
           "                         still periods cost a few bytes each)\n"
           "  --variable-frame-rate  pictures only where the screen changed\n"
           "  --video-quality Q      1 (smallest file) to 100 (best picture), default 55\n"
           "  --audio-quality Q      1 to 100, default 50\n"
           "  --separate-tracks      beside the mixed sound, a sound track of its own for every\n"
           "                         speaker and microphone, named after it (for editors)\n"
           "  --mixed-track-only     the mixed sound alone, whatever the window stored\n"
           "  --list-devices         list what can be recorded and exit\n"
           "  --recover PATH         make recordings a crash interrupted (the file, or those in\n"
           "                         the folder) standard files, print each one, and exit\n"
           "  --help                 show this text and exit\n";
}

// Stops at the first bad argument, so only that one is reported. When a single-valued option is
// repeated the last value wins, while --speaker and --mic collect all of theirs.
std::optional<RecorderOptions> ParseRecorderOptions(const std::vector<std::string>& args,
                                                    std::string* error) {
    RecorderOptions o;
    // Gives the empty result as its return value, so a branch can report and leave in one
    // statement. A null `error` is allowed and drops the message.
    auto fail = [&](std::string message) -> std::optional<RecorderOptions> {
        if (error)
            *error = std::move(message);
        return std::nullopt;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        // Both "--fps 30" and "--fps=30".
        if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            // The value is taken before `name` is cut, since both come from the same string. The
            // split is at the first '=', so "--output=/a=b" gives the value "/a=b".
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        // Makes sure `value` is filled, and moves `i` past the next argument when it takes that
        // one. Each branch must therefore call it only once, and before reading `value`. An
        // attached but empty value, as in "--output=", counts as present, which is why many
        // branches test for empty as well.
        auto needValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        // Receives the result of ParseInt in the number options, and is copied into an option only
        // after the range check has passed, so the casts to int lose nothing.
        long n = 0;
        if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name == "--list-devices") {
            o.listDevices = true;
        } else if (name == "--recover") {
            if (!needValue() || value.empty())
                return fail("--recover needs a recording or a folder");
            o.recover = value;
        } else if (name == "--whole-screen") {
            o.wholeScreen = true;
        } else if (name == "--screen") {
            if (!needValue() || value.empty())
                return fail("--screen needs a monitor's name or number, 'primary' or 'all'");
            o.screen = value;
        } else if (name == "--constant-frame-rate" || name == "--variable-frame-rate") {
            const bool constant = name == "--constant-frame-rate";
            // Repeating the same switch is accepted; only the opposite one after it is an error.
            // The optional makes this possible, as it tells "not given" from a given false.
            if (o.constantFrameRate && *o.constantFrameRate != constant)
                return fail("only one of --constant-frame-rate and --variable-frame-rate can be given");
            o.constantFrameRate = constant;
        } else if (name == "--separate-tracks" || name == "--mixed-track-only") {
            // Works like the frame rate pair above: left empty, the optional lets the stored
            // choice stand.
            const bool separate = name == "--separate-tracks";
            if (o.separateTracks && *o.separateTracks != separate)
                return fail("only one of --separate-tracks and --mixed-track-only can be given");
            o.separateTracks = separate;
        } else if (name == "--no-cursor") {
            // Both fields are needed: without cursorGiven a desktop recording would follow the
            // stored cursor choice and ignore this option.
            o.recordMouse = false;
            o.cursorGiven = true;
        } else if (name == "--mode") {
            if (!needValue())
                return fail("--mode needs a value: desktop, audio or camera");
            if (value == "desktop")
                o.mode = RecordMode::Desktop;
            else if (value == "audio")
                o.mode = RecordMode::Audio;
            else if (value == "camera")
                o.mode = RecordMode::Camera;
            else
                return fail("--mode must be desktop, audio or camera, not '" + value + "'");
            o.modeGiven = true;
        } else if (name == "--seconds") {
            if (!needValue())
                return fail("--seconds needs a number");
            char* end = nullptr;
            errno = 0;
            // strtod takes fractions and exponents, so "1.5" and "1e3" are valid. It also reads
            // "inf" and "nan" as numbers, hence the isfinite test in the condition below. The
            // upper limit is 366 days, or 31622400 seconds.
            const double s = std::strtod(value.c_str(), &end);
            if (value.empty() || errno || *end != '\0' || !std::isfinite(s) || s <= 0 ||
                s > 366 * 86400.0) {
                return fail("--seconds must be a positive number of seconds, not '" + value + "'");
            }
            // The value is above 0 here, so it cannot be mistaken for the 0 that means recording
            // until stopped.
            o.seconds = s;
        } else if (name == "--speaker" || name == "--mic") {
            if (!needValue() || value.empty())
                return fail(name + " needs a device name, 'default' or 'none'");
            (name == "--speaker" ? o.speakers : o.mics).push_back(value);
        } else if (name == "--camera") {
            if (!needValue() || value.empty())
                return fail("--camera needs a camera name (see --list-devices)");
            o.camera = value;
        } else if (name == "--camera-format") {
            // The format is parsed here only to refuse a bad one early; the text itself is kept
            // and MakeRecordingPlan parses it again.
            if (!needValue() || !ParseCameraFormat(value)) {
                return fail("--camera-format must be WIDTHxHEIGHT@FPS, e.g. 1280x720@30, not '" +
                            value + "'");
            }
            o.cameraFormat = value;
        } else if (name == "--output") {
            if (!needValue() || value.empty())
                return fail("--output needs a folder");
            o.outputDir = value;
        } else if (name == "--region") {
            RegionRect r;
            // needValue has to come first, because ParseRegion reads the `value` it fills. When no
            // value follows, the message shows an empty pair of quotes.
            if (!needValue() || !ParseRegion(value, r)) {
                return fail("--region must be X,Y,W,H with a width and height above 0, not '" +
                            value + "'");
            }
            o.region = r;
        } else if (name == "--fps") {
            if (!needValue() || !ParseInt(value, 1, 60, n))
                return fail("--fps must be a whole number from 1 to 60, not '" + value + "'");
            // fpsGiven goes with the number because 20 may be either the default or the user's
            // wish, and only the latter may override a stored rate.
            o.fps = int(n);
            o.fpsGiven = true;
        } else if (name == "--video-quality") {
            if (!needValue() || !ParseInt(value, 1, 100, n))
                return fail("--video-quality must be a whole number from 1 to 100, not '" + value +
                            "'");
            // The flag again marks a given 55 as different from the default 55.
            o.videoQuality = int(n);
            o.videoQualityGiven = true;
        } else if (name == "--audio-quality") {
            if (!needValue() || !ParseInt(value, 1, 100, n))
                return fail("--audio-quality must be a whole number from 1 to 100, not '" + value +
                            "'");
            o.audioQuality = int(n);
            o.audioQualityGiven = true;
        } else {
            // Shows the argument as typed, since `name` has lost anything from '=' on. `i` still
            // points at it, as no value was taken in this branch.
            return fail("unknown option '" + args[i] + "' (see --help)");
        }
    }
    // Adds up how many of the three ways to choose the picture area were used. Done after the
    // loop, so the order of the options does not matter. An empty `screen` reliably means not
    // given, because --screen refuses an empty value.
    if (int(o.wholeScreen) + int(o.region.has_value()) + int(!o.screen.empty()) > 1)
        return fail("only one of --screen, --region and --whole-screen can be given");
    return o;
}

}  // namespace orvane
