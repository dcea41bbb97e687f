/*
 * Builds the application's icon bundle from one resource bitmap per listed size.
 */
#include "appicons.h"

#include <wx/xrc/xmlres.h>

namespace vemba {

const std::vector<int>& AppIconSizes() {
    static const std::vector<int> sizes = {16, 22, 24, 32, 48, 64, 128, 256};
    return sizes;
}

wxIconBundle AppIcons() {
    wxIconBundle icons;
    for (const int size : AppIconSizes()) {
        wxIcon icon;
        // Each size names its bitmap, for example 48 gives "appIcon48".
        icon.CopyFromBitmap(wxXmlResource::Get()->LoadBitmap(wxString::Format("appIcon%d", size)));
        icons.AddIcon(icon);
    }
    return icons;
}

}  // namespace vemba
