#pragma once
// The tree control of a dialog template: a QTreeWidget with the Windows tree's calls, so the
// dialogs speak of items (HTREEITEM), image indexes into an image list and the tree's own
// background, text and line colours. TVS_HASLINES draws the lines between the items in the
// line colour, TVS_HASBUTTONS a box with + or - beside each item that has children; without
// TVS_LINESATROOT the top-level items have neither. An item's image shows as its icon, the
// selected image while the item is selected.

#include "platform/CString.h"
#include "platform/Gdi.h"
#include "platform/Types.h"

#include <QTreeWidget>

class CImageList;

typedef QTreeWidgetItem* HTREEITEM;

// Places of InsertItem (the Windows values).
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x0FFFE)))
// Expand codes.
#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
#define TVE_TOGGLE 0x0003
// Image list kinds.
#define TVSIL_NORMAL 0
// "No colour set": the tree uses the system's.
#define CLR_DEFAULT 0xFF000000u

class CTreeCtrl : public QTreeWidget {
public:
    CTreeCtrl(QWidget* pParent, DWORD dwStyle);

    // Items. hParent TVI_ROOT (or null) inserts at the top level; hInsertAfter is TVI_FIRST,
    // TVI_LAST or a child of hParent. Null when the place does not exist.
    HTREEITEM InsertItem(LPCWSTR szText, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT,
                         HTREEITEM hInsertAfter = TVI_LAST);
    HTREEITEM InsertItem(LPCWSTR szText, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
    // The item and everything below it.
    BOOL DeleteItem(HTREEITEM hItem);
    BOOL DeleteAllItems();
    UINT GetCount() const;

    // Navigation; null when there is no such item.
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM hItem) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetParentItem(HTREEITEM hItem) const;
    BOOL ItemHasChildren(HTREEITEM hItem) const;
    HTREEITEM GetSelectedItem() const;
    BOOL SelectItem(HTREEITEM hItem);
    BOOL Expand(HTREEITEM hItem, UINT nCode);
    // Orders the item's children (TVI_ROOT or null: the top-level items) by their texts,
    // ignoring case; their own children stay where they are. Expansion and selection stay.
    BOOL SortChildren(HTREEITEM hItem);

    CString GetItemText(HTREEITEM hItem) const;
    BOOL SetItemText(HTREEITEM hItem, LPCWSTR szText);
    BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
    BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR nData);

    // The list is not owned and must outlive its use by the tree; returns the previous one.
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    CImageList* GetImageList(int nImageListType) const;

    // Each returns the previous colour (CLR_DEFAULT while none was set).
    COLORREF SetBkColor(COLORREF crColor);
    COLORREF SetTextColor(COLORREF crColor);
    COLORREF SetLineColor(COLORREF crColor);
    COLORREF GetBkColor() const { return m_crBk; }
    COLORREF GetTextColor() const { return m_crText; }
    COLORREF GetLineColor() const { return m_crLine; }

protected:
    void drawBranches(QPainter* pPainter, const QRect& xRect, const QModelIndex& xIndex) const override;

private:
    void ApplyImages(HTREEITEM hItem) const;
    void ApplyImagesBelow(HTREEITEM hItem) const;
    QColor LineColor() const;

    BOOL m_bHasLines;
    BOOL m_bHasButtons;
    CImageList* m_pImageList = nullptr;
    COLORREF m_crBk = CLR_DEFAULT;
    COLORREF m_crText = CLR_DEFAULT;
    COLORREF m_crLine = CLR_DEFAULT;
};
