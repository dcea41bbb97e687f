#pragma once

#include <wx/colour.h>
#include <wx/gdicmn.h>

namespace vemba {

// Colours that stay legible on whatever background the system theme gives, light or dark.

// The contrast ratio of two colours as defined for accessible text: 1 (none) to 21 (black on
// white), from their relative luminances.
double ContrastRatio(const wxColour& first, const wxColour& second);

// Legible text against a background: at least 4.5:1 (the usual minimum for body text).
constexpr double kMinimumTextContrast = 4.5;

// wanted itself when it is legible on background; else wanted mixed with black (on a light
// background) or white (on a dark one), just far enough to be legible, so that it keeps its
// hue: a green label stays green, only darker or lighter.
wxColour ReadableOn(const wxColour& wanted, const wxColour& background,
                    double minimum = kMinimumTextContrast);

// A secondary text colour (an address, a description): text blended halfway towards the
// background, then made legible on it.
wxColour SubduedOn(const wxColour& text, const wxColour& background);

}  // namespace vemba
