#include "contactlistxmlhandler.h"

#include "contactlist.h"

namespace vemba {

wxIMPLEMENT_DYNAMIC_CLASS(ContactListXmlHandler, wxXmlResourceHandler);

ContactListXmlHandler::ContactListXmlHandler() {
    AddWindowStyles();
}

wxObject* ContactListXmlHandler::DoCreateResource() {
    ContactList* list = m_instance ? dynamic_cast<ContactList*>(m_instance) : nullptr;
    const bool ownInstance = !list;
    if (ownInstance) list = new ContactList;

    if (!list->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), GetStyle("style", 0),
                      GetName())) {
        // The loader reports the missing object; a list that never became a window goes.
        if (ownInstance) delete list;
        return nullptr;
    }
    SetupWindow(list);
    return list;
}

bool ContactListXmlHandler::CanHandle(wxXmlNode* node) {
    return IsOfClass(node, "ContactList");
}

}  // namespace vemba
