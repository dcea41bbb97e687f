#include "statustext.h"

#include "zolt/status.h"

namespace vemba {

wxString StatusTypeName(int type) {
    switch (type) {
        case zolt::Status::Available:
            return "Available";
        case zolt::Status::Away:
            return "Away";
        case zolt::Status::Busy:
            return "Busy";
    }
    return "Unavailable";
}

wxString StatusSummary(int type, const wxString& description) {
    wxString oneLine = description;
    oneLine.Replace("\n", " ");
    return oneLine.empty() ? StatusTypeName(type) : StatusTypeName(type) + ": " + oneLine;
}

}  // namespace vemba
