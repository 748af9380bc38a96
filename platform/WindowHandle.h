#pragma once
// A window handle names a window object of the window layer (platform/qt); code without
// windows only passes it on. IsWindow lives with the window layer.

struct HWND__;
typedef HWND__* HWND;
