#pragma once

#include <wx/string.h>

namespace vemba {

// The words for a status type: "Available", "Away", "Busy"; any other type (a peer that left,
// a type byte this program does not know) is "Unavailable".
wxString StatusTypeName(int type);

// "Away: at lunch", or the type's name alone when there is no description.
wxString StatusSummary(int type, const wxString& description);

}  // namespace vemba
