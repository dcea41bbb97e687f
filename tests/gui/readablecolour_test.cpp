// Colours made legible on light and dark backgrounds without losing their hue.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "readablecolour.h"

namespace {

using vemba::ContrastRatio;
using vemba::kMinimumTextContrast;
using vemba::ReadableOn;

// Pins the ratio at its extremes and at one middle value. Black on white gives 21 in either order,
// so the ratio does not depend on which colour is the foreground, and a colour against itself
// gives exactly 1.
TEST(ReadableColourTest, ContrastRatioOfKnownPairs) {
    EXPECT_NEAR(ContrastRatio(*wxBLACK, *wxWHITE), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(*wxWHITE, *wxBLACK), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(wxColour(118, 118, 118), *wxWHITE), 4.54, 0.02);
    EXPECT_NEAR(ContrastRatio(wxColour(40, 90, 160), wxColour(40, 90, 160)), 1.0, 1e-9);
}

// The dominant channel of a colour (0 red, 1 green, 2 blue), or -1 for a grey.
int Dominant(const wxColour& c) {
    const int channels[] = {c.Red(), c.Green(), c.Blue()};
    // A grey has no dominant channel, and returning -1 lets two greys compare equal.
    if (channels[0] == channels[1] && channels[1] == channels[2]) return -1;
    // max_element returns the first of tied maxima, so (255, 255, 0) counts as red, index 0;
    // subtracting the array start turns the pointer into that index.
    return static_cast<int>(std::max_element(channels, channels + 3) - channels);
}

TEST(ReadableColourTest, IllegibleColoursMoveJustFarEnoughAndKeepTheirHue) {
    struct Case {
        const char* what;
        wxColour wanted;
        wxColour background;
    };
    const Case cases[] = {
        {"pure green on white", wxColour(0, 255, 0), *wxWHITE},
        {"light grey on white", wxColour(192, 192, 192), *wxWHITE},
        {"pure red on a dark theme", wxColour(255, 0, 0), wxColour(0x24, 0x24, 0x24)},
        {"navy on black", wxColour(0, 0, 128), *wxBLACK},
        {"grey on a mid grey", wxColour(120, 120, 120), wxColour(128, 128, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Guards the table itself: each case must start below the minimum, or ReadableOn would
        // have nothing to move and the checks below would prove nothing.
        ASSERT_LT(ContrastRatio(c.wanted, c.background), kMinimumTextContrast);
        const wxColour readable = ReadableOn(c.wanted, c.background);
        const double ratio = ContrastRatio(readable, c.background);
        EXPECT_GE(ratio, kMinimumTextContrast) << readable.GetAsString();
        // The upper bound, the minimum plus 1.5, catches a colour pushed all the way to black or
        // white when a smaller step would do.
        EXPECT_LT(ratio, kMinimumTextContrast + 1.5) << "moved further than needed";
        // The dominant channel stands in for the hue: pure green must come back with green still
        // its largest channel, and both grey cases must come back grey (-1 on each side).
        EXPECT_EQ(Dominant(readable), Dominant(c.wanted)) << readable.GetAsString();
    }
}

TEST(ReadableColourTest, LegibleColoursStayAsTheyAre) {
    const std::pair<wxColour, wxColour> pairs[] = {{*wxBLACK, *wxWHITE},
                                                   {*wxWHITE, wxColour(0x24, 0x24, 0x24)},
                                                   {wxColour(0, 100, 0), *wxWHITE}};
    for (const auto& pair : pairs) {
        // A colour that already meets the minimum must come back unchanged, not nudged toward more
        // contrast.
        EXPECT_EQ(ReadableOn(pair.first, pair.second), pair.first) << pair.first.GetAsString();
    }
}

TEST(ReadableColourTest, SubduedTextIsLighterThanTextYetLegible) {
    for (const auto& theme :
         {std::make_pair(*wxBLACK, *wxWHITE),
          std::make_pair(wxColour(0xEE, 0xEE, 0xEC), wxColour(0x2D, 0x2D, 0x2D))}) {
        const wxColour subdued = vemba::SubduedOn(theme.first, theme.second);
        EXPECT_NE(subdued, theme.first);
        EXPECT_GE(ContrastRatio(subdued, theme.second), kMinimumTextContrast);
        // Subdued text must have less contrast than the theme's own text colour yet still meet the
        // minimum, so its ratio sits between the two.
        EXPECT_LT(ContrastRatio(subdued, theme.second), ContrastRatio(theme.first, theme.second));
    }
}

}  // namespace
