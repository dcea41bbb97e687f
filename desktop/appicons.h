#pragma once

#include <wx/iconbndl.h>

#include <vector>

namespace vemba {

// The sizes, in pixels, the application's icon comes in: the resource bundle holds each as
// bitmap "appIcon<size>", rendered from data/io.github.sartow.dravik.svg at build time.
const std::vector<int>& AppIconSizes();

// The application's icon in every size, for window frames and the About box. Needs the
// resource bundle loaded.
wxIconBundle AppIcons();

}  // namespace vemba
