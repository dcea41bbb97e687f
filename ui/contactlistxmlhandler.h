#pragma once

#include <wx/xrc/xmlres.h>

namespace vemba {

// Builds "ContactList" objects of the resource bundle. Registered at start-up before any
// resource is loaded.
class ContactListXmlHandler : public wxXmlResourceHandler {
public:
    ContactListXmlHandler();
    ~ContactListXmlHandler() override = default;

    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(ContactListXmlHandler);
};

}  // namespace vemba
