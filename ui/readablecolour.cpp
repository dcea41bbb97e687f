/*
 * Computes the contrast ratio of two colours from their relative luminances, and moves a text
 * colour towards black or white in fixed steps until it reaches a minimum contrast on a given
 * background. SubduedOn first blends the text halfway to the background, then uses the same
 * search.
 */
#include "readablecolour.h"

#include <algorithm>
#include <cmath>

namespace vemba {

namespace {

// An 8-bit sRGB channel as linear light, from 0 to 1.
double linear(unsigned char channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const wxColour& colour) {
    return 0.2126 * linear(colour.Red()) + 0.7152 * linear(colour.Green()) +
           0.0722 * linear(colour.Blue());
}

// share 0 gives from and share 1 gives to; for example from 200, to 0 and share 0.25 give
// lround(150) = 150.
unsigned char mixChannel(unsigned char from, unsigned char to, double share) {
    return static_cast<unsigned char>(std::lround(from + (to - from) * share));
}

wxColour mix(const wxColour& from, const wxColour& to, double share) {
    return wxColour(mixChannel(from.Red(), to.Red(), share),
                    mixChannel(from.Green(), to.Green(), share),
                    mixChannel(from.Blue(), to.Blue(), share));
}

}  // namespace

// The 0.05 keeps a black colour from dividing by zero: black on white gives 1.05 / 0.05 = 21.
double ContrastRatio(const wxColour& first, const wxColour& second) {
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

wxColour ReadableOn(const wxColour& wanted, const wxColour& background, double minimum) {
    if (ContrastRatio(wanted, background) >= minimum) return wanted;
    // Towards whichever extreme stands further from the background; one of them always
    // reaches 4.5:1, since black and white differ by 21:1.
    const wxColour extreme =
        ContrastRatio(*wxBLACK, background) >= ContrastRatio(*wxWHITE, background) ? *wxBLACK
                                                                                   : *wxWHITE;
    // Each step moves 1/40 further towards the extreme, so the first candidate that passes
    // overshoots the needed contrast by less than one step; step 40 would be the extreme itself,
    // which is returned after the loop.
    const int steps = 40;
    for (int step = 1; step < steps; ++step) {
        const wxColour candidate = mix(wanted, extreme, static_cast<double>(step) / steps);
        if (ContrastRatio(candidate, background) >= minimum) return candidate;
    }
    return extreme;
}

wxColour SubduedOn(const wxColour& text, const wxColour& background) {
    return ReadableOn(mix(text, background, 0.5), background);
}

}  // namespace vemba
