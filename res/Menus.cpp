// The menus and the string table.
#include "res/Resources.h"

#include "res/Resource.h"

#include <iterator>

namespace {

// Popups and the items under them in menu order; popups and the separator carry command 0.
const MENU_ITEM s_MainMenuItems[] = {
    {0, MF_POPUP, 0, u"&File"},
    {1, MF_STRING, ID_FILE_NEWTREE, u"&New"},
    {1, MF_STRING, ID_FILE_OPENTREE, u"&Open..."},
    {1, MF_STRING, ID_FILE_SAVETREEAS, u"&Save As..."},
    {1, MF_SEPARATOR, 0, u""},
    {1, MF_STRING, ID_APP_EXIT, u"E&xit"},
    {0, MF_POPUP, 0, u"Tools"},
    {1, MF_STRING, ID_TOOLS_UPLOADFIRMWARE, u"Upload firmware..."},
    {0, MF_POPUP, 0, u"&Help"},
    {1, MF_STRING, ID_APP_ABOUT, u"&About program..."},
};

// Each menu's item count comes from its array by std::size, so adding an item needs no count
// change elsewhere.
const MENU_TEMPLATE s_Menus[] = {
    {IDR_MAINMENU, s_MainMenuItems, static_cast<int>(std::size(s_MainMenuItems))},
};

// IDR_MAINFRAME shares 128 with IDR_MAINMENU without clashing, since strings and menus are looked
// up in separate tables.
const STRING_RESOURCE s_Strings[] = {
    {IDS_ABOUTBOX, u"&About Tavelin..."},
    {IDR_MAINFRAME, u"Tavelin"},
    {IDS_APP_TITLE, u"Tavelin"},
    {IDP_PARSE_INT, u"Enter an integer."},
    {IDP_PARSE_STRING_SIZE, u"Enter no more than %1 characters."},
};

}  // namespace

// Linear search in table order: the first menu with a matching id wins, nullptr when none matches.
const MENU_TEMPLATE* FindMenuTemplate(UINT nId) {
    for (const MENU_TEMPLATE& xMenu : s_Menus) {
        if (xMenu.nId == nId) return &xMenu;
    }
    return nullptr;
}

// The same search over the string table; the returned text is a static literal, so callers may
// keep the pointer.
LPCWSTR FindStringResource(UINT nId) {
    for (const STRING_RESOURCE& xString : s_Strings) {
        if (xString.nId == nId) return xString.szText;
    }
    return nullptr;
}
