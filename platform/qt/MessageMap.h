#pragma once
// A dialog's message map: a table of (message, control or command id, notification code,
// handler). A dialog returns its table from GetMessageMap; the dialog connects its
// controls' signals in one place and routes every message through this table, so a real
// click, a menu choice and a posted WM_COMMAND reach the same handler.
//
//   std::vector<MSGMAP_ENTRY> CMyDlg::GetMessageMap() const {
//       return {MapCommand(1063, &CMyDlg::OnComOpen), MapNotify(CBN_SELCHANGE, 1053, &CMyDlg::OnSpeed),
//               MapMessage(WM_USER + 34, &CMyDlg::OnUploadMsg)};
//   }

#include "platform/Types.h"
#include "platform/WindowMessages.h"

#include <functional>
#include <type_traits>
#include <vector>

class CDialog;
class QWidget;

typedef std::function<LRESULT(CDialog* pDlg, WPARAM wParam, LPARAM lParam)> MSGMAP_HANDLER;

struct MSGMAP_ENTRY {
    UINT nMessage;  // WM_COMMAND, WM_NOTIFY, or the message itself (WM_SIZE, WM_USER + n ...)
    int nCode;      // notification code for WM_COMMAND and WM_NOTIFY, else 0
    int nId;        // control or command id for WM_COMMAND and WM_NOTIFY, else 0
    MSGMAP_HANDLER pfnHandler;
};

namespace msgmap_detail {
template <class T>
T* As(CDialog* pDlg) {
    static_assert(std::is_base_of_v<CDialog, T>, "message-map handlers belong to a dialog");
    return static_cast<T*>(pDlg);
}
}  // namespace msgmap_detail

// A button click or a menu command (WM_COMMAND with BN_CLICKED, which is 0).
template <class T>
MSGMAP_ENTRY MapCommand(int nId, void (T::*pfn)()) {
    return {WM_COMMAND, BN_CLICKED, nId, [pfn](CDialog* p, WPARAM, LPARAM) -> LRESULT {
                (msgmap_detail::As<T>(p)->*pfn)();
                return 0;
            }};
}

// A control notification through WM_COMMAND (CBN_SELCHANGE, EN_CHANGE, EN_UPDATE ...).
template <class T>
MSGMAP_ENTRY MapNotify(int nCode, int nId, void (T::*pfn)()) {
    return {WM_COMMAND, nCode, nId, [pfn](CDialog* p, WPARAM, LPARAM) -> LRESULT {
                (msgmap_detail::As<T>(p)->*pfn)();
                return 0;
            }};
}

// A WM_NOTIFY from a control (TVN_SELCHANGED ...); the handler sets the result.
template <class T>
MSGMAP_ENTRY MapNotify(int nCode, int nId, void (T::*pfn)(NMHDR* pHdr, LRESULT* pResult)) {
    return {WM_NOTIFY, nCode, nId, [pfn](CDialog* p, WPARAM, LPARAM lParam) -> LRESULT {
                LRESULT nResult = 0;
                (msgmap_detail::As<T>(p)->*pfn)(reinterpret_cast<NMHDR*>(lParam), &nResult);
                return nResult;
            }};
}

// Any message by its id, with its two parameters (posted WM_USER messages).
template <class T>
MSGMAP_ENTRY MapMessage(UINT nMsg, LRESULT (T::*pfn)(WPARAM wParam, LPARAM lParam)) {
    return {nMsg, 0, 0, [pfn](CDialog* p, WPARAM wParam, LPARAM lParam) -> LRESULT {
                return (msgmap_detail::As<T>(p)->*pfn)(wParam, lParam);
            }};
}

// WM_SIZE with the kind and the new client size.
template <class T>
MSGMAP_ENTRY MapSize(void (T::*pfn)(UINT nType, int cx, int cy)) {
    return {WM_SIZE, 0, 0, [pfn](CDialog* p, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (msgmap_detail::As<T>(p)->*pfn)(static_cast<UINT>(wParam), static_cast<short>(LOWORD(lParam)),
                                                static_cast<short>(HIWORD(lParam)));
                return 0;
            }};
}

// WM_VSCROLL from the dialog's own scroll bar (pScrollBar null) or from a control
// (an up-down control passes itself).
template <class T>
MSGMAP_ENTRY MapVScroll(void (T::*pfn)(UINT nSBCode, UINT nPos, QWidget* pScrollBar)) {
    return {WM_VSCROLL, 0, 0, [pfn](CDialog* p, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (msgmap_detail::As<T>(p)->*pfn)(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<QWidget*>(lParam));
                return 0;
            }};
}

// WM_CLOSE (the close box); without an entry it becomes the Cancel command.
template <class T>
MSGMAP_ENTRY MapClose(void (T::*pfn)()) {
    return {WM_CLOSE, 0, 0, [pfn](CDialog* p, WPARAM, LPARAM) -> LRESULT {
                (msgmap_detail::As<T>(p)->*pfn)();
                return 0;
            }};
}
