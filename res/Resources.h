#pragma once
// The program's resources by id: dialog templates, menus, the string table and the images
// (files in the Qt resource file res/tavelin.qrc, named by their resource paths).

#include "platform/DialogTemplate.h"
#include "platform/Types.h"

// nullptr when the program has no such resource.
const DLG_TEMPLATE* FindDialogTemplate(UINT nId);
const MENU_TEMPLATE* FindMenuTemplate(UINT nId);
LPCWSTR FindStringResource(UINT nId);
// The Qt resource path of an image, e.g. ":/res/images/bitmap136.png".
const char* FindIconResource(UINT nId);
const char* FindBitmapResource(UINT nId);

// Makes the images of the resource file reachable; the image lookups call it themselves.
void InitResourceFile();
