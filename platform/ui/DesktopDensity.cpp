// What the desktop says of its density, read before Qt starts: Qt takes QT_FONT_DPI once,
// when its first application object starts, so the density must be known by then. X11 keeps
// it in the Xft.dpi resource, Wayland in each output's scale.

#include "platform/ui/DesktopDensity.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include <dlfcn.h>
#include <wayland-client-core.h>
#include <wayland-client-protocol.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace ui {

namespace {

// Tells an unset variable (nothing) from one set to an empty text. The value is copied, because
// getenv's memory belongs to the environment and may change later.
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) {
        return std::nullopt;
    }
    return std::string(value);
}

} // namespace

std::optional<std::string> XResourceValue(std::string_view resources, std::string_view name) {
    constexpr std::string_view Blanks = " \t";
    std::optional<std::string> found;
    // Takes one line off the front per round. The std::min calls turn "not found" into the text's
    // size, so a last line without a newline and a blank line both stay within bounds.
    while (!resources.empty()) {
        const std::size_t end = std::min(resources.find('\n'), resources.size());
        std::string_view line = resources.substr(0, end);
        resources.remove_prefix(std::min(end + 1, resources.size()));
        line.remove_prefix(std::min(line.find_first_not_of(Blanks), line.size()));
        if (!line.starts_with(name)) {
            continue;
        }
        line.remove_prefix(name.size());
        line.remove_prefix(std::min(line.find_first_not_of(Blanks), line.size()));
        // A line counts just when a colon follows the name, blanks aside: "Xft.dpi : 144" matches,
        // "Xft.dpiX: 144" does not.
        if (line.starts_with(':')) {
            line.remove_prefix(1);
            line.remove_prefix(std::min(line.find_first_not_of(Blanks), line.size()));
            // Trailing blanks go: for "144 \t" the last other character is at 2, so 3 of 5
            // characters stay. For an empty value npos + 1 wraps to 0 and the value stays empty.
            line.remove_suffix(line.size() -
                               std::min(line.find_last_not_of(Blanks) + 1, line.size()));
            // No break here: a later line for the same name overwrites this one.
            found = std::string(line);
        }
    }
    return found;
}

namespace {

// xcb allocates its replies with malloc and leaves them to the caller, so they must go back
// through free, not delete.
template <class T> struct TFree {
    void operator()(T* pointer) const { std::free(pointer); }
};
template <class T> using TReply = std::unique_ptr<T, TFree<T>>;

// The name RandR gives the primary output (or the first one that shows something), which is
// what Qt calls the screen a window opens on.
std::string PrimaryOutputName(xcb_connection_t* connection, xcb_window_t root) {
    // Each reply call waits for the server. With a null error pointer a failed request simply
    // yields a null reply, which is handled here like a missing answer.
    TReply<xcb_randr_get_output_primary_reply_t> primary(xcb_randr_get_output_primary_reply(
        connection, xcb_randr_get_output_primary(connection, root), nullptr));
    xcb_randr_output_t output = primary ? primary->output : XCB_NONE;
    // Either the request failed or no output is marked as primary; the first output in the
    // server's list then stands in. The length check keeps the [0] within the list.
    if (output == XCB_NONE) {
        TReply<xcb_randr_get_screen_resources_current_reply_t> resources(
            xcb_randr_get_screen_resources_current_reply(
                connection, xcb_randr_get_screen_resources_current(connection, root), nullptr));
        if (resources &&
            xcb_randr_get_screen_resources_current_outputs_length(resources.get()) > 0) {
            output = xcb_randr_get_screen_resources_current_outputs(resources.get())[0];
        }
    }
    if (output == XCB_NONE) {
        return {};
    }
    TReply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
        connection, xcb_randr_get_output_info(connection, output, XCB_CURRENT_TIME), nullptr));
    if (!info) {
        return {};
    }
    const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
    // The name in the reply has no terminating zero, so its length must be passed; the copy is
    // made before info frees the reply.
    return std::string(name,
                       static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));
}

// Fills in XftDpi and, if needed, ScreenName. Whatever fails on the way leaves the field as it
// was, and ChooseDensity then uses its default for X.
void ReadX11(TDensityInputs& inputs) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, and that object has to be released with
    // xcb_disconnect too.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return; // Qt says why it cannot start
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen that DISPLAY names: ":0.1" gives screenNumber 1 and so one step. The
    // test of rem stops at the end of the list.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem > 0) {
        const xcb_window_t root = screens.data->root;
        // The length is counted in units of four bytes, so this allows 64 MiB and the database
        // arrives in one reply.
        TReply<xcb_get_property_reply_t> property(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, root, XCB_ATOM_RESOURCE_MANAGER,
                                                    XCB_ATOM_STRING, 0, 16 * 1024 * 1024),
                                   nullptr));
        // A property that does not exist comes back with format 0; format 8 means plain bytes,
        // which can be read as text.
        if (property && property->format == 8) {
            const std::string_view resources(
                static_cast<const char*>(xcb_get_property_value(property.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(property.get())));
            inputs.XftDpi = XResourceValue(resources, "Xft.dpi");
        }
        // Only QT_SCREEN_SCALE_FACTORS' NAME=FACTOR form asks for the name: RandR's first
        // request costs a start a third of a millisecond.
        if (inputs.ScreenFactors && inputs.ScreenFactors->find('=') != std::string::npos) {
            inputs.ScreenName = PrimaryOutputName(connection, root);
        }
    }
    xcb_disconnect(connection);
}

// The first output's scale and name: Qt's primary screen on Wayland.
struct TOutput {
    // Stays empty until a scale event arrives, so "never told" can be told from a scale of 1.
    std::optional<int> Scale;
    std::string Name;
};

// libwayland-client, loaded only on Wayland: an X11 start would otherwise map it and libffi
// for nothing (0.1 MB). Its protocol header's inline requests call the library directly,
// so the few requests needed here are made through these.
class TWaylandClient {
public:
    // Check Loaded() before using any of the pointers. They are good just as long as this object
    // lives, since the destructor closes the library they point into.
    TWaylandClient()
        : library_(::dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL)) {
        if (!library_) {
            return;
        }
        Load(Connect, "wl_display_connect");
        Load(Disconnect, "wl_display_disconnect");
        Load(Roundtrip, "wl_display_roundtrip");
        Load(MarshalFlags, "wl_proxy_marshal_flags");
        Load(AddListener, "wl_proxy_add_listener");
        Load(Destroy, "wl_proxy_destroy");
        Load(Version, "wl_proxy_get_version");
        Load(RegistryInterface, "wl_registry_interface");
        Load(OutputInterface, "wl_output_interface");
    }
    ~TWaylandClient() {
        if (library_) {
            ::dlclose(library_);
        }
    }
    // A copy would close the same library handle a second time.
    TWaylandClient(const TWaylandClient&) = delete;
    TWaylandClient& operator=(const TWaylandClient&) = delete;

    bool Loaded() const { return loaded_; }

    // Does by hand what the header's wl_display_get_registry does. A wl_display is itself a proxy,
    // hence the cast; the closing null holds the place of the new object's id, which the library
    // fills in.
    wl_proxy* Registry(wl_display* display) const {
        auto* proxy = reinterpret_cast<wl_proxy*>(display);
        return MarshalFlags(proxy, WL_DISPLAY_GET_REGISTRY, RegistryInterface, Version(proxy), 0,
                            nullptr);
    }
    // The variable arguments must follow the bind request's own order: global name, interface
    // name, version, then null in place of the new id.
    wl_proxy* Bind(wl_proxy* registry, uint32_t name, uint32_t version) const {
        return MarshalFlags(registry, WL_REGISTRY_BIND, OutputInterface, version, 0, name,
                            OutputInterface->name, version, nullptr);
    }

    // Load casts each symbol without a check, so these types must match the library's declarations
    // exactly.
    wl_display* (*Connect)(const char*) = nullptr;
    void (*Disconnect)(wl_display*) = nullptr;
    int (*Roundtrip)(wl_display*) = nullptr;
    wl_proxy* (*MarshalFlags)(wl_proxy*, uint32_t, const wl_interface*, uint32_t, uint32_t,
                              ...) = nullptr;
    int (*AddListener)(wl_proxy*, void (**)(void), void*) = nullptr;
    void (*Destroy)(wl_proxy*) = nullptr;
    uint32_t (*Version)(wl_proxy*) = nullptr;
    const wl_interface* RegistryInterface = nullptr;
    const wl_interface* OutputInterface = nullptr;

private:
    // One missing symbol turns loaded_ false for good, so a library that lacks any of them is
    // treated as not loaded. For the two interfaces dlsym returns the address of the data itself,
    // which is what the pointer needs.
    template <class T> void Load(T& to, const char* name) {
        void* symbol = ::dlsym(library_, name);
        loaded_ = loaded_ && symbol;
        to = reinterpret_cast<T>(symbol);
    }

    // Must stay declared before loaded_, whose initial value is taken from it.
    void* library_;
    bool loaded_ = library_ != nullptr;
};

// The empty handlers are needed: libwayland calls through the listener table by event number, and
// an event that meets a null entry aborts the process.
void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t) {}
void OutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void OutputDone(void*, wl_output*) {}
void OutputScale(void* data, wl_output*, int32_t factor) {
    static_cast<TOutput*>(data)->Scale = factor;
}
void OutputName(void* data, wl_output*, const char* name) {
    // Copied, because the text belongs to the event and is gone after the call.
    static_cast<TOutput*>(data)->Name = name;
}
void OutputDescription(void*, wl_output*, const char*) {}
// The entries must keep the order of wl_output_listener's fields. They reach as far as the events
// of version 4, which is also the highest version that RegistryGlobal binds.
const wl_output_listener OutputListener{OutputGeometry, OutputMode, OutputDone,
                                        OutputScale,    OutputName, OutputDescription};

// The registry listener's data, with Read passed on to the output's listener, so it has to outlive
// both round trips in ReadWayland. A non-null Output also marks that an output has been taken.
struct TRegistryState {
    const TWaylandClient* Client = nullptr;
    wl_proxy* Output = nullptr;
    TOutput Read;
};

// Runs once for each global the compositor announces; the first wl_output is bound and later ones
// are passed over.
void RegistryGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                    uint32_t version) {
    auto* state = static_cast<TRegistryState*>(data);
    const TWaylandClient& client = *state->Client;
    if (state->Output || std::strcmp(interface, client.OutputInterface->name) != 0) {
        return;
    }
    // Binding a higher version than offered is a protocol error, and a higher one than the
    // listener knows could send events it has no entry for. An offer of 2 binds 2, which has a
    // scale but no name; an offer of 5 binds 4.
    const uint32_t bound = std::min<uint32_t>(version, WL_OUTPUT_NAME_SINCE_VERSION);
    state->Output = client.Bind(reinterpret_cast<wl_proxy*>(registry), name, bound);
    client.AddListener(
        state->Output,
        reinterpret_cast<void (**)(void)>(const_cast<wl_output_listener*>(&OutputListener)),
        &state->Read);
}
void RegistryGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener{RegistryGlobal, RegistryGlobalRemove};

void ReadWayland(TDensityInputs& inputs) {
    // A connection handed over by the compositor (WAYLAND_SOCKET) serves one client, and
    // connecting takes it: it is Qt's.
    if (std::getenv("WAYLAND_SOCKET")) {
        return;
    }
    // Declared ahead of everything that uses it, so the library is closed after the display has
    // been disconnected.
    const TWaylandClient client;
    wl_display* display = client.Loaded() ? client.Connect(nullptr) : nullptr;
    if (!display) {
        return; // Qt says why it cannot start
    }
    TRegistryState state;
    state.Client = &client;
    wl_proxy* registry = client.Registry(display);
    client.AddListener(
        registry,
        reinterpret_cast<void (**)(void)>(const_cast<wl_registry_listener*>(&RegistryListener)),
        &state);
    // Two round trips are needed: the bind request is made while the first is handling the
    // globals, so the output's scale and name arrive with the second.
    client.Roundtrip(display); // the globals, and so the output bound
    client.Roundtrip(display); // the output's own events
    // Once connected, a compositor that sent no scale counts as scale 1; the name stays empty if
    // none was sent.
    inputs.OutputScale = state.Read.Scale.value_or(1);
    inputs.ScreenName = state.Read.Name;
    // Proxies are destroyed before the disconnect, because they belong to the connection.
    if (state.Output) {
        client.Destroy(state.Output);
    }
    client.Destroy(registry);
    client.Disconnect(display);
}

} // namespace

TDensityInputs ReadDensityInputs(std::optional<int> forced) {
    TDensityInputs inputs;
    inputs.Forced = forced;
    inputs.Platform =
        PlatformQtStarts(std::getenv("QT_QPA_PLATFORM"), std::getenv("XDG_SESSION_TYPE"));
    inputs.FontDpi = Variable("QT_FONT_DPI");
    inputs.ScaleFactor = Variable("QT_SCALE_FACTOR");
    inputs.ScreenFactors = Variable("QT_SCREEN_SCALE_FACTORS");
    if (forced) {
        return inputs; // --density wins: nothing of the desktop is asked
    }
    // Other platforms, such as offscreen, have no desktop to ask and go on with the variables
    // alone.
    if (inputs.Platform == "xcb") {
        ReadX11(inputs);
    } else if (inputs.Platform == "wayland") {
        ReadWayland(inputs);
    }
    return inputs;
}

} // namespace ui
