// One short-lived connection: bind every wl_output and its xdg-output, two round trips (the
// globals, then their descriptions), read, disconnect.
#include "platform/wayland_outputs.h"

#include <wayland-client.h>

#include <cstring>
#include <memory>

#include "xdg-output-unstable-v1-client-protocol.h"

namespace orvane {

namespace {

// wl_output 2 has the scale and done events; xdg-output 2 adds the output's name.
constexpr uint32_t kOutputVersion = 2;
constexpr uint32_t kXdgOutputVersion = 2;

// Held by pointer in Listing, because the address of each Output is the listeners' user data and
// must stay the same while the vector grows.
struct Output {
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    WaylandOutput info;
    bool turned = false;  // transformed by 90 or 270 degrees: the mode's sides swap

    // The xdg object was made from the wl_output, so it goes first. Both calls need the display
    // still connected.
    ~Output() {
        if (xdg)
            zxdg_output_v1_destroy(xdg);
        if (output)
            wl_output_destroy(output);
    }
};

struct Listing {
    zxdg_output_manager_v1* manager = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;
};

void OnGeometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                const char*, int32_t transform) {
    // The protocol numbers the transforms 0 to 7, with the odd ones being quarter turns: 3 (270
    // degrees) gives true, 2 (180 degrees) gives false.
    static_cast<Output*>(data)->turned = transform % 2 == 1;  // 90, 270 and their flips
}

void OnMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    // A compositor may announce several modes for one output; those without the current flag are
    // passed over.
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        auto* o = static_cast<Output*>(data);
        o->info.deviceWidth = width;
        o->info.deviceHeight = height;
    }
}

void OnDone(void*, wl_output*) {}

void OnScale(void* data, wl_output*, int32_t factor) {
    static_cast<Output*>(data)->info.scale = factor;
}

// The two null entries are the name and description events, which wl_output sends only from
// version 4. Binding at version 2 keeps them from arriving; raising kOutputVersion that far needs
// real handlers here.
const wl_output_listener kOutputListener = {OnGeometry, OnMode, OnDone, OnScale, nullptr, nullptr};

void OnLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* o = static_cast<Output*>(data);
    o->info.logical.x = x;
    o->info.logical.y = y;
}

void OnLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto* o = static_cast<Output*>(data);
    o->info.logical.width = width;
    o->info.logical.height = height;
}

void OnXdgDone(void*, zxdg_output_v1*) {}

void OnName(void* data, zxdg_output_v1*, const char* name) {
    static_cast<Output*>(data)->info.name = name ? name : "";
}

void OnDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgListener = {OnLogicalPosition, OnLogicalSize, OnXdgDone, OnName,
                                              OnDescription};

void OnGlobal(void* data, wl_registry* registry, uint32_t id, const char* interface,
              uint32_t version) {
    Listing& l = *static_cast<Listing*>(data);
    // Binding a higher version than the one announced is a protocol error, so an older global is
    // skipped.
    if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= kOutputVersion) {
        auto o = std::make_unique<Output>();
        o->output = static_cast<wl_output*>(
            wl_registry_bind(registry, id, &wl_output_interface, kOutputVersion));
        wl_output_add_listener(o->output, &kOutputListener, o.get());
        l.outputs.push_back(std::move(o));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 &&
               version >= kXdgOutputVersion) {
        // Globals come in no fixed order, so the manager may appear before or after the outputs.
        // The xdg-outputs are therefore created only after the first round trip.
        l.manager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, id, &zxdg_output_manager_v1_interface, kXdgOutputVersion));
    }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

std::vector<WaylandOutput> ListWaylandOutputs(std::string* error) {
    auto fail = [error](const char* why) {
        if (error)
            *error = why;
        return std::vector<WaylandOutput>{};
    };
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return fail("no Wayland compositor to ask for its outputs");
    std::vector<WaylandOutput> result;
    const char* why = nullptr;
    {
        Listing listing;
        wl_registry* registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &kRegistryListener, &listing);
        // Runs OnGlobal for each announced global. The binds it sends are answered later, so the
        // outputs have no reliable description yet.
        if (wl_display_roundtrip(display) < 0) {
            why = "the Wayland compositor did not answer";
        } else if (!listing.manager) {
            why = "the Wayland compositor does not tell its outputs' layout (no xdg-output)";
        } else {
            for (const auto& o : listing.outputs) {
                o->xdg = zxdg_output_manager_v1_get_xdg_output(listing.manager, o->output);
                zxdg_output_v1_add_listener(o->xdg, &kXdgListener, o.get());
            }
            // The server handles requests in order, so once this returns, the initial events for
            // the earlier binds and the xdg-outputs have been dispatched.
            if (wl_display_roundtrip(display) < 0)
                why = "the Wayland compositor did not describe its outputs";
        }
        if (!why) {
            for (const auto& o : listing.outputs) {
                // Swapped here and not in OnMode, so the order of the geometry and mode events
                // does not matter: a 1920 × 1080 mode with transform 1 is reported as 1080 × 1920.
                WaylandOutput info = o->info;
                if (o->turned)
                    std::swap(info.deviceWidth, info.deviceHeight);
                result.push_back(std::move(info));
            }
        }
        // Every proxy must be destroyed before the display is disconnected, the outputs ahead of
        // the manager that made their xdg objects.
        listing.outputs.clear();
        if (listing.manager)
            zxdg_output_manager_v1_destroy(listing.manager);
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(display);
    if (why)
        return fail(why);
    // Can be empty with `error` untouched, when the manager exists but no output was bound.
    return result;
}

}  // namespace orvane
