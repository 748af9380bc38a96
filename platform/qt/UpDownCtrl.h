#pragma once
// An up-down control without a buddy window: two arrows that move a position inside a
// range and report each move to the dialog as WM_VSCROLL (SB_THUMBPOSITION with the new
// position, then SB_ENDSCROLL). As on Windows the range starts as 100 to 0, the up arrow
// moves towards the upper limit, and without UDS_WRAP the position stops at the limits.

#include "platform/Types.h"

#include <QWidget>

#include <functional>

class QToolButton;

class CUpDownCtrl : public QWidget {
public:
    // pfnNotify(nSBCode, nPos) is called for every report.
    CUpDownCtrl(QWidget* pParent, DWORD dwStyle);

    void SetNotify(std::function<void(UINT nSBCode, int nPos)> pfnNotify) { m_pfnNotify = std::move(pfnNotify); }
    void SetRange(short nLower, short nUpper) { SetRange32(nLower, nUpper); }
    void SetRange32(int nLower, int nUpper);
    void GetRange32(int& nLower, int& nUpper) const;
    // The previous position comes back. The position is kept inside the range.
    int SetPos(int nPos);
    int SetPos32(int nPos) { return SetPos(nPos); }
    // As the Windows control answers without a buddy: the position in the low word and
    // the error flag 1 in the high word.
    DWORD GetPos() const;
    int GetPos32() const { return m_nPos; }

    // One arrow press: nDirection +1 up, -1 down.
    void Step(int nDirection);

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    int Clamp(int nPos) const;

    DWORD m_dwStyle;
    int m_nLower = 100;
    int m_nUpper = 0;
    int m_nPos = 0;
    QToolButton* m_pUp;
    QToolButton* m_pDown;
    std::function<void(UINT, int)> m_pfnNotify;
};
