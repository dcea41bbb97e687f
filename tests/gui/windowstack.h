#pragma once

#include <string>
#include <vector>

namespace guitest {

// The titles of the top-level windows the window manager stacks, bottom first (its
// _NET_CLIENT_LIST_STACKING); empty without a window manager that keeps it.
std::vector<std::string> StackedTitles();

}  // namespace guitest
