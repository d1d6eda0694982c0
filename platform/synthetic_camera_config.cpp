/*
 * Turns text into camera descriptions by splitting it at three levels: cameras at ';', the name
 * from its modes at the first '=', and modes at ','. The pieces are views into the caller's text,
 * and only the names are copied out. The built-in set goes through the same parser; its text
 * contains '=', so the two functions do not call each other endlessly.
 */
#include "platform/synthetic_camera_config.h"

#include <charconv>
#include <optional>

namespace orvane {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Splits `s` at every `separator`.
std::vector<std::string_view> Split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = s.find(separator);
        // Without a separator left, this takes the whole rest. Empty pieces are kept, so "a,,b"
        // gives three parts and an empty text gives one.
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        s.remove_prefix(at + 1);
    }
}

// A whole decimal number in 1..limit.
std::optional<int> Number(std::string_view s, int limit) {
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Comparing the end rejects trailing characters such as "30fps"; a number too large for int
    // comes back as an error in ec.
    if (ec != std::errc() || end != s.data() + s.size() || value < 1 || value > limit) {
        return std::nullopt;
    }
    return value;
}

// "YUYV 640x480@30".
std::optional<CameraFormat> ParseMode(std::string_view text) {
    text = Trim(text);
    // The length test comes first, as it makes the fixed positions below readable. The code itself
    // is not checked: NV12 passes here and is refused by StartStreaming.
    if (text.size() < 6 || text[4] != ' ')
        return std::nullopt;
    const uint32_t fourcc = FourCc(text[0], text[1], text[2], text[3]);
    const std::string_view size = Trim(text.substr(5));
    // In "640x480@30" x is 3 and at is 7, so the height is the 3 characters from position 4.
    const size_t x = size.find('x'), at = size.find('@');
    if (x == std::string_view::npos || at == std::string_view::npos || at < x)
        return std::nullopt;
    const auto width = Number(size.substr(0, x), 8192);
    const auto height = Number(size.substr(x + 1, at - x - 1), 8192);
    const auto fps = Number(size.substr(at + 1), 1000);
    if (!width || !height || !fps)
        return std::nullopt;
    return CameraFormat::Make(fourcc, *width, *height, 1, uint32_t(*fps));
}

}  // namespace

std::vector<SyntheticCameraConfig> ParseSyntheticCameras(std::string_view text) {
    // Only a text without '=' means the default set; one like "Cam=bad" gives an empty list.
    if (text.find('=') == std::string_view::npos)
        return DefaultSyntheticCameras();
    std::vector<SyntheticCameraConfig> cameras;
    for (std::string_view entry : Split(text, ';')) {
        const size_t eq = entry.find('=');
        if (eq == std::string_view::npos)
            continue;
        SyntheticCameraConfig camera;
        camera.name = std::string(Trim(entry.substr(0, eq)));
        for (std::string_view mode : Split(entry.substr(eq + 1), ',')) {
            if (std::optional<CameraFormat> f = ParseMode(mode))
                camera.formats.push_back(*f);
        }
        if (!camera.name.empty() && !camera.formats.empty())
            cameras.push_back(std::move(camera));
    }
    return cameras;
}

std::vector<SyntheticCameraConfig> DefaultSyntheticCameras() {
    return ParseSyntheticCameras(
        "Orvane Synthetic Camera=YUYV 640x480@30,YUYV 640x480@15,YUYV 320x240@30,"
        "MJPG 1280x720@30,MJPG 640x480@30,MJPG 320x240@15;"
        "Orvane Synthetic MJPEG Camera=MJPG 640x360@30,MJPG 320x180@15");
}

}  // namespace orvane
