#include "app.h"

wxIMPLEMENT_APP(vemba::App);
