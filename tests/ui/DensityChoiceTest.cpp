// The density the program runs at, from each source a desktop uses, each form of Qt's scale
// variables and the bad values a desktop or a user may leave in them.

#include "platform/ui/DensityChoice.h"
#include "platform/ui/DesktopDensity.h"

#include <gtest/gtest.h>

namespace {

using ui::ChooseDensity;
using ui::TDensityInputs;

// One row of the table: Inputs go to ChooseDensity and the other fields are compared with what it
// returns. Name also becomes the test's name, so two rows must still differ once every character
// other than a letter or digit has turned into an underscore.
struct TCase {
    const char* Name;
    TDensityInputs Inputs;
    int PixelsPerInch;
    const char* Source;
    const char* Ignored; // a part of the sentence, or "" for none
    // Only the Wayland rows set this. Qt's factors raise the density but not the buffer scale:
    // output scale 2 with a factor of 1.25 gives 96 × 2 × 1.25 = 240, and the buffer scale stays
    // 2.
    int BufferScale = 1;
};

// An empty optional stands for a desktop that sets no Xft.dpi. The screen name is what named
// factors are matched against: "eDP-1=1;HDMI-1=1.5" yields 1.5, so 96 becomes 144, while "DP-9=2"
// matches nothing and is reported.
TDensityInputs X11(std::optional<std::string> xftDpi) {
    TDensityInputs inputs;
    inputs.Platform = "xcb";
    inputs.XftDpi = std::move(xftDpi);
    inputs.ScreenName = "HDMI-1";
    return inputs;
}

// Overwrites both factors, so std::nullopt leaves a variable unset. An empty string is a variable
// that is set but blank; the row with two of them expects the plain 144 and no sentence about it.
TDensityInputs With(TDensityInputs inputs, std::optional<std::string> scale,
                    std::optional<std::string> screens) {
    inputs.ScaleFactor = std::move(scale);
    inputs.ScreenFactors = std::move(screens);
    return inputs;
}

TDensityInputs Wayland(int scale) {
    TDensityInputs inputs;
    inputs.Platform = "wayland";
    inputs.OutputScale = scale;
    inputs.ScreenName = "DP-2";
    return inputs;
}

TDensityInputs Offscreen() {
    TDensityInputs inputs;
    inputs.Platform = "offscreen";
    return inputs;
}

TDensityInputs Forced(int density, TDensityInputs inputs) {
    inputs.Forced = density;
    return inputs;
}

TDensityInputs FontDpi(TDensityInputs inputs, std::string value) {
    inputs.FontDpi = std::move(value);
    return inputs;
}

// The expected density is the source's value times the factors that apply, as in 120 × 1.5 × 2 =
// 360. When the product leaves 24–2400, the factor is dropped rather than the result clamped: 2400
// × 4 = 9600 gives 2400 again, and 96 × 0.1 = 9.6 gives 96.
const TCase Cases[] = {
    // The desktop's own word.
    {"Xft.dpi", X11("144"), 144, "Xft.dpi 144", ""},
    {"offscreen without QT_FONT_DPI", Offscreen(), 96, "offscreen, Qt's default", ""},
    {"Xft.dpi with a fraction", X11("143.6"), 144, "Xft.dpi 144", ""},
    {"no Xft.dpi", X11(std::nullopt), 96, "no Xft.dpi, X's default", ""},
    {"Wayland at 200 %", Wayland(2), 192, "Wayland output scale 2", "", 2},
    {"Wayland at 100 %", Wayland(1), 96, "Wayland output scale 1", "", 1},
    {"QT_FONT_DPI over Xft.dpi", FontDpi(X11("96"), "120"), 120, "QT_FONT_DPI 120", ""},
    {"offscreen", FontDpi(Offscreen(), "144"), 144, "QT_FONT_DPI 144", ""},
    // Qt's scale variables fold into the density.
    {"QT_SCALE_FACTOR", With(X11("96"), "2", std::nullopt), 192, "QT_SCALE_FACTOR 2 × Xft.dpi 96",
     ""},
    {"screen factors as a list", With(X11("96"), std::nullopt, "2;1"), 192,
     "QT_SCREEN_SCALE_FACTORS 2 × Xft.dpi 96", ""},
    {"screen factors by name", With(X11("96"), std::nullopt, "eDP-1=1;HDMI-1=1.5"), 144,
     "QT_SCREEN_SCALE_FACTORS 1.5 × Xft.dpi 96", ""},
    {"both factors", With(X11("120"), "1.5", "HDMI-1=2"), 360,
     "QT_SCALE_FACTOR 1.5 × QT_SCREEN_SCALE_FACTORS 2 × Xft.dpi 120", ""},
    {"Xft.dpi 192 with factor 2", With(X11("192"), std::nullopt, "2"), 384,
     "QT_SCREEN_SCALE_FACTORS 2 × Xft.dpi 192", ""},
    {"Wayland with a factor", With(Wayland(2), "1.25", std::nullopt), 240,
     "QT_SCALE_FACTOR 1.25 × Wayland output scale 2", "", 2},
    // --density wins over everything.
    {"--density over the factors", Forced(120, With(X11("96"), "2", "2")), 120, "--density", ""},
    {"--density over QT_FONT_DPI", Forced(240, FontDpi(X11("96"), "96")), 240, "--density", ""},
    // Bad values: the density that can be trusted, and a sentence.
    {"Xft.dpi 0", X11("0"), 96, "no Xft.dpi, X's default", "Xft.dpi \"0\""},
    {"Xft.dpi 10000", X11("10000"), 96, "no Xft.dpi, X's default", "Xft.dpi \"10000\""},
    {"Xft.dpi as text", X11("large"), 96, "no Xft.dpi, X's default", "Xft.dpi \"large\""},
    {"QT_FONT_DPI as text", FontDpi(X11("144"), "big"), 144, "Xft.dpi 144", "QT_FONT_DPI \"big\""},
    {"empty factors are unset", With(X11("144"), "", ""), 144, "Xft.dpi 144", ""},
    {"zero factor", With(X11("144"), "0", std::nullopt), 144, "Xft.dpi 144",
     "QT_SCALE_FACTOR \"0\""},
    {"negative factor", With(X11("144"), "-2", std::nullopt), 144, "Xft.dpi 144",
     "QT_SCALE_FACTOR \"-2\""},
    {"huge factor", With(X11("144"), "1e300", std::nullopt), 144, "Xft.dpi 144",
     "QT_SCALE_FACTOR \"1e300\""},
    {"not a number", With(X11("144"), "nan", std::nullopt), 144, "Xft.dpi 144",
     "QT_SCALE_FACTOR \"nan\""},
    {"a screen that does not exist", With(X11("96"), std::nullopt, "DP-9=2"), 96, "Xft.dpi 96",
     "no screen called \"HDMI-1\""},
    {"a list too short",
     [] {
         // A list of one factor covers only the first screen. ScreenIndex counts from 0 and the
         // sentence from 1, so index 1 is reported as screen 2.
         TDensityInputs inputs = With(X11("96"), std::nullopt, "2");
         inputs.ScreenIndex = 1;
         return inputs;
     }(),
     96, "Xft.dpi 96", "no factor for screen 2"},
    {"a bad factor in the list", With(X11("96"), std::nullopt, "two"), 96, "Xft.dpi 96",
     "\"two\" is not a factor"},
    {"a product past the range", With(X11("2400"), "4", std::nullopt), 2400, "Xft.dpi 2400",
     "outside 24–2400 ppi"},
    {"a product below the range", With(X11("96"), "0.1", std::nullopt), 96, "Xft.dpi 96",
     "outside 24–2400 ppi"},
};

class DensityChoice : public testing::TestWithParam<TCase> {};

TEST_P(DensityChoice, ComesFromTheSourceTheDesktopUses) {
    const TCase& test = GetParam();
    const ui::TDensityChoice choice = ChooseDensity(test.Inputs);
    EXPECT_EQ(choice.PixelsPerInch, test.PixelsPerInch);
    EXPECT_EQ(choice.Source, test.Source);
    EXPECT_EQ(choice.BufferScale, test.BufferScale);
    // A row with no expected text demands an empty Ignored, so a needless complaint about good
    // values fails too. Otherwise the row gives only the telling part, and the checks below hold
    // the sentence to its fixed opening and its full stop.
    if (*test.Ignored) {
        EXPECT_NE(choice.Ignored.find(test.Ignored), std::string::npos) << choice.Ignored;
        EXPECT_TRUE(choice.Ignored.starts_with("Ignored ")) << choice.Ignored;
        EXPECT_TRUE(choice.Ignored.ends_with(".")) << choice.Ignored;
    } else {
        EXPECT_EQ(choice.Ignored, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, DensityChoice, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TCase>& info) {
                             std::string name;
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter's name, so "Wayland at 200 %" becomes "Wayland_at_200__".
                             // The cast matters because isalnum is undefined for a negative char.
                             for (const char* c = info.param.Name; *c; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

TEST(DensityChoicePlatform, IsWhatQtStarts) {
    // The first entry of the list decides, without its "-egl" suffix or, below, the options after
    // a colon. It also outranks the session type in the second argument.
    EXPECT_EQ(ui::PlatformQtStarts("wayland-egl;xcb", "x11"), "wayland");
    EXPECT_EQ(ui::PlatformQtStarts("offscreen:size=1280x720", nullptr), "offscreen");
    EXPECT_EQ(ui::PlatformQtStarts("xcb", "wayland"), "xcb");
    // An empty list counts as no list, so the session type decides; with neither, the answer is
    // xcb.
    EXPECT_EQ(ui::PlatformQtStarts("", "wayland"), "wayland");
    EXPECT_EQ(ui::PlatformQtStarts(nullptr, "x11"), "xcb");
    EXPECT_EQ(ui::PlatformQtStarts(nullptr, nullptr), "xcb");
}

TEST(XResources, GiveTheLastValueOfTheExactName) {
    // Xft.dpi appears twice, the second time indented and with a space before the colon, so the
    // expected 144 proves both the trimming and that the later value wins over 120. Xft.dpix
    // guards against matching by prefix.
    const std::string_view resources = "Xft.antialias:\t1\nXft.dpi:\t120\n  Xft.dpi : 144 \n"
                                       "Xft.dpix:\t10\nXcursor.size:\t24\n";
    EXPECT_EQ(ui::XResourceValue(resources, "Xft.dpi"), "144");
    EXPECT_EQ(ui::XResourceValue("Xft.dpix:\t10\n", "Xft.dpi"), std::nullopt);
    EXPECT_EQ(ui::XResourceValue("", "Xft.dpi"), std::nullopt);
    // A name with nothing after its colon is present but empty, which differs from the
    // std::nullopt of a missing name.
    EXPECT_EQ(ui::XResourceValue("Xft.dpi:", "Xft.dpi"), "");
}

} // namespace
