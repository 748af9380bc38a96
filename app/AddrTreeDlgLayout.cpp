// The main dialog's resizing and the vertical scrolling of its contents.
#include "app/AddrTreeDlg.h"

#include <algorithm>

void CAddrTreeDlg::OnSize(UINT /*nType*/, int /*cx*/, int cy) {
    m_nClientHeight = cy;
    // The height compared is the window's outer height at the start (caption, menu and
    // frame included), so even the starting size leaves a small range.
    int nRange = cy < m_rectWnd.Height() ? m_rectWnd.Height() - cy : 0;
    SetScrollInfo(SB_VERT, 0, nRange, static_cast<UINT>(nRange / 10), 0, TRUE);
    // The bar starts again at the top, so the contents go back there with it; otherwise the
    // tree (placed below at its fixed place) and the other controls would part.
    if (m_nScrollPos > 0) {
        ScrollWindow(0, m_nScrollPos);
        m_nScrollPos = 0;
    }
    if (m_Tree != nullptr) m_Tree->setGeometry(10, 10, m_rectTree.Width(), cy - 20);
}

void CAddrTreeDlg::OnVScroll(UINT nSBCode, UINT nPos, QWidget* /*pScrollBar*/) {
    int nRange = m_rectWnd.Height() - m_nClientHeight;
    int nLineStep = nRange / 100;
    int nPageStep = nRange / 10;
    int nDelta = 0;
    switch (nSBCode) {
        case SB_LINEUP:
            if (m_nScrollPos <= 0) return;
            nDelta = -std::min(nLineStep, m_nScrollPos);
            break;
        case SB_PAGEUP:
            if (m_nScrollPos <= 0) return;
            nDelta = -std::min(nPageStep, m_nScrollPos);
            break;
        case SB_LINEDOWN:
            if (m_nScrollPos >= nRange) return;
            nDelta = std::min(nLineStep, nRange - m_nScrollPos);
            break;
        case SB_PAGEDOWN:
            if (m_nScrollPos >= nRange) return;
            nDelta = std::min(nPageStep, nRange - m_nScrollPos);
            break;
        case SB_THUMBPOSITION:
            nDelta = static_cast<int>(nPos) - m_nScrollPos;
            break;
        default:
            return;
    }
    m_nScrollPos += nDelta;
    SetScrollPos(SB_VERT, m_nScrollPos, TRUE);
    ScrollWindow(0, -nDelta);
}
