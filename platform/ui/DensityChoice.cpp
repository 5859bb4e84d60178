/*
 * Works out one pixel density from inputs that were already read, along with a text saying where
 * it came from and a text listing what was not believed. ChooseDensity runs a TChoosing once:
 * Choose settles the buffer scale, returns at once for a forced density, and otherwise picks a
 * base density and multiplies Qt's factors into it. These steps share choice_ and depend on their
 * order, since the Wayland base reads the buffer scale and the factors read the base. A value that
 * cannot be used adds a sentence to Ignored and the choice goes on without it. PlatformQtStarts
 * stands apart and yields the platform name that the branches here compare.
 */
#include "platform/ui/DensityChoice.h"

#include "platform/system/DensityRange.h"
#include "platform/system/NumberText.h"
#include "platform/system/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace ui {

namespace {

// The largest factor believed: past it no density of the accepted range is left anyway.
constexpr double MaxFactor = 100.0;

// "2", "1.5": the shortest text that reads back as the factor.
std::string FactorText(double factor) {
    char buffer[32];
    // std::to_chars writes no terminating zero, so the end comes from result.ptr. The shortest
    // form of a double needs at most 24 characters, which is why the result needs no error check
    // with 32.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), factor);
    return std::string(buffer, result.ptr);
}

// Blanks around the number are accepted; zero, negative, infinite and NaN values give nothing. The
// sentences in GlobalFactor and ScreenFactor spell out the limit 100, so they must change together
// with MaxFactor.
std::optional<double> Factor(std::string_view text) {
    const std::optional<double> value = sys::NumberFrom<double>(sys::TrimBlanks(text));
    if (!value || !std::isfinite(*value) || *value <= 0.0 || *value > MaxFactor) {
        return std::nullopt;
    }
    return value;
}

// A density given as text (Xft.dpi may be "144" or "144.0"), if it is one the program runs at.
std::optional<int> DensityFrom(std::string_view text) {
    const std::optional<double> value = sys::NumberFrom<double>(sys::TrimBlanks(text));
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    // Rounded before the range check and compared as a double: "143.6" becomes 144, while a value
    // like 1e300 is turned away before the cast to int, which could not hold it.
    const double rounded = std::round(*value);
    if (rounded < sys::MinPixelsPerInch || rounded > sys::MaxPixelsPerInch) {
        return std::nullopt;
    }
    return static_cast<int>(rounded);
}

std::string Quoted(std::string_view text) {
    // Appended piece by piece: GCC 12 at -O3 warns wrongly (-Wrestrict) of "\"" + string.
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

const std::string& Range() {
    static const std::string range = std::to_string(sys::MinPixelsPerInch) + "–" +
                                     std::to_string(sys::MaxPixelsPerInch) + " ppi";
    return range;
}

class TChoosing {
public:
    // Keeps a reference, not a copy, so the inputs must outlive this object; ChooseDensity uses it
    // within a single expression.
    explicit TChoosing(const TDensityInputs& inputs)
        : inputs_(inputs) {}

    TDensityChoice Choose() {
        // On Wayland Qt draws device pixels at the output's scale whatever the density.
        if (inputs_.Platform == "wayland") {
            // A missing, zero or negative output scale counts as 1. This comes before the forced
            // density returns, so BufferScale is set in that case too.
            choice_.BufferScale = std::max(1, inputs_.OutputScale.value_or(1));
        }
        if (inputs_.Forced) {
            choice_.PixelsPerInch = *inputs_.Forced;
            choice_.Source = "--density";
            return choice_;
        }
        ChooseBase();
        ApplyFactors();
        return choice_;
    }

private:
    void Ignore(const std::string& sentence) {
        if (!choice_.Ignored.empty()) {
            choice_.Ignored += ' ';
        }
        choice_.Ignored += sentence;
    }

    // The density before Qt's factors: QT_FONT_DPI, else the desktop's own.
    void ChooseBase() {
        // An unusable QT_FONT_DPI is noted in Ignored and the choice falls through to the
        // platform's own source below.
        if (inputs_.FontDpi) {
            if (const std::optional<int> density = DensityFrom(*inputs_.FontDpi)) {
                SetBase(*density, "QT_FONT_DPI " + std::to_string(*density));
                return;
            }
            Ignore("Ignored QT_FONT_DPI " + Quoted(*inputs_.FontDpi) + ": not a density of " +
                   Range() + ".");
        }
        if (inputs_.Platform == "wayland") {
            // 96 is the density at scale 1, so an output scale of 2 gives 192.
            SetBase(96 * choice_.BufferScale,
                    "Wayland output scale " + std::to_string(choice_.BufferScale));
            return;
        }
        if (inputs_.Platform == "xcb") {
            if (inputs_.XftDpi) {
                if (const std::optional<int> density = DensityFrom(*inputs_.XftDpi)) {
                    SetBase(*density, "Xft.dpi " + std::to_string(*density));
                    return;
                }
                Ignore("Ignored Xft.dpi " + Quoted(*inputs_.XftDpi) + ": not a density of " +
                       Range() + ".");
            }
            SetBase(96, "no Xft.dpi, X's default");
            return;
        }
        // Reached by platforms other than wayland and xcb: "offscreen" gives 96 with the source
        // "offscreen, Qt's default".
        SetBase(96, inputs_.Platform + ", Qt's default");
    }

    void SetBase(int density, std::string source) {
        choice_.PixelsPerInch = density;
        choice_.Source = std::move(source);
    }

    // QT_SCREEN_SCALE_FACTORS' factor for the window's screen, or nothing.
    std::optional<double> ScreenFactor() {
        // A variable that is set but blank counts as unset, so it leaves no sentence in Ignored.
        if (!inputs_.ScreenFactors || sys::TrimBlanks(*inputs_.ScreenFactors).empty()) {
            return std::nullopt;
        }
        const std::string& all = *inputs_.ScreenFactors;
        std::vector<std::string_view> entries;
        // Without a further ';' the end is the text's size, and start then moves one past it,
        // which ends the loop. Empty entries are dropped before places are counted: "2;;1.5" gives
        // two entries, and screen index 1 picks 1.5. The views point into the input string, which
        // outlives them.
        for (std::size_t start = 0; start <= all.size();) {
            const std::size_t end = std::min(all.find(';', start), all.size());
            if (const std::string_view entry =
                    sys::TrimBlanks(std::string_view(all).substr(start, end - start));
                !entry.empty()) {
                entries.push_back(entry);
            }
            start = end + 1;
        }
        // One '=' anywhere makes the whole list a named one; entries without a '=' are then passed
        // over, whatever their place.
        const bool named = all.find('=') != std::string::npos;
        std::optional<std::string_view> chosen;
        if (named) {
            for (const std::string_view entry : entries) {
                const std::size_t equals = entry.find('=');
                if (equals != std::string_view::npos &&
                    sys::TrimBlanks(entry.substr(0, equals)) == inputs_.ScreenName) {
                    // The search goes on after a match, so the last entry for the screen wins.
                    // "DP-1=2;HDMI-1=1.5" on screen HDMI-1 leaves "1.5", whose blanks Factor
                    // trims.
                    chosen = entry.substr(equals + 1);
                }
            }
            if (!chosen) {
                Ignore("Ignored QT_SCREEN_SCALE_FACTORS " + Quoted(all) +
                       ": it names no screen called " + Quoted(inputs_.ScreenName) + ".");
                return std::nullopt;
            }
        } else if (inputs_.ScreenIndex < entries.size()) {
            chosen = entries[inputs_.ScreenIndex];
        } else {
            Ignore("Ignored QT_SCREEN_SCALE_FACTORS " + Quoted(all) +
                   ": it gives no factor for screen " + std::to_string(inputs_.ScreenIndex + 1) +
                   ".");
            return std::nullopt;
        }
        const std::optional<double> factor = Factor(*chosen);
        if (!factor) {
            Ignore("Ignored QT_SCREEN_SCALE_FACTORS " + Quoted(all) + ": " + Quoted(*chosen) +
                   " is not a factor above 0 and up to 100.");
        }
        return factor;
    }

    std::optional<double> GlobalFactor() {
        if (!inputs_.ScaleFactor || sys::TrimBlanks(*inputs_.ScaleFactor).empty()) {
            return std::nullopt;
        }
        const std::optional<double> factor = Factor(*inputs_.ScaleFactor);
        if (!factor) {
            Ignore("Ignored QT_SCALE_FACTOR " + Quoted(*inputs_.ScaleFactor) +
                   ": not a factor above 0 and up to 100.");
        }
        return factor;
    }

    // Qt's factors multiply the density here instead of Qt's pixels, so that the program
    // lays its forms out for the density the user asked for.
    void ApplyFactors() {
        // Both are read before either is tested, so a bad value in one variable is reported even
        // when the other is unset or good.
        const std::optional<double> global = GlobalFactor();
        const std::optional<double> screen = ScreenFactor();
        if (!global && !screen) {
            return;
        }
        // Kept as a double until both factors are in, so that rounding happens once: 96 × 1.1 ×
        // 1.1 is 116.16 and gives 116, where rounding in between would give 106 and then 117.
        double density = choice_.PixelsPerInch;
        std::string source;
        if (global) {
            density *= *global;
            source += "QT_SCALE_FACTOR " + FactorText(*global) + " × ";
        }
        if (screen) {
            density *= *screen;
            source += "QT_SCREEN_SCALE_FACTORS " + FactorText(*screen) + " × ";
        }
        // Out of range, both factors are dropped together and the base density and its source stay
        // as they were.
        const double rounded = std::round(density);
        if (rounded < sys::MinPixelsPerInch || rounded > sys::MaxPixelsPerInch) {
            Ignore("Ignored Qt's scale factors: they make " +
                   std::to_string(choice_.PixelsPerInch) + " ppi into " + FactorText(rounded) +
                   ", outside " + Range() + ".");
            return;
        }
        choice_.PixelsPerInch = static_cast<int>(rounded);
        // The factors go in front of the base's source: a base of 96 from Xft.dpi with a global
        // factor of 1.5 gives 144 and "QT_SCALE_FACTOR 1.5 × Xft.dpi 96".
        choice_.Source = source + choice_.Source;
    }

    const TDensityInputs& inputs_;
    TDensityChoice choice_;
};

} // namespace

TDensityChoice ChooseDensity(const TDensityInputs& inputs) {
    return TChoosing(inputs).Choose();
}

std::string PlatformQtStarts(const char* qpaPlatform, const char* sessionType) {
    // Null and empty both count as unset and leave the decision to the session type.
    if (qpaPlatform && *qpaPlatform) {
        // "wayland-egl;xcb", "offscreen:size=1280x720": the first choice, without its options.
        const std::string_view all(qpaPlatform);
        const std::string_view first = all.substr(0, all.find_first_of(";:"));
        // Variants such as "wayland-egl" are folded into "wayland", the one spelling that the
        // density code compares with.
        return first.starts_with("wayland") ? "wayland" : std::string(first);
    }
    if (sessionType && std::string_view(sessionType) == "wayland") {
        return "wayland";
    }
    return "xcb";
}

} // namespace ui
