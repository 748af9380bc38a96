/*
 * Maps the Windows tree-control calls onto a one-column QTreeWidget, where an HTREEITEM is the
 * QTreeWidgetItem pointer itself. Image indexes and item data live in custom roles of column 0.
 * ApplyImages turns the two indexes into a QIcon from the present image list, so icons are
 * refreshed on insert, on SetItemImage, and for every item on SetImageList. Colours are kept as
 * COLORREF members for the getters: background and text also go into the palette, while
 * drawBranches reads the line colour when it paints its own lines and boxes over Qt's branch area.
 */
#include "platform/qt/TreeCtrl.h"

#include "platform/WindowStyles.h"
#include "platform/qt/ImageResources.h"
#include "platform/qt/QtText.h"

#include <QHeaderView>
#include <QPainter>

namespace {

// Roles from Qt::UserRole up, so they cannot clash with Qt's display or decoration roles.
const int kImageRole = Qt::UserRole + 1;
const int kSelectedImageRole = Qt::UserRole + 2;
const int kDataRole = Qt::UserRole + 3;

QColor ToQColor(COLORREF cr) { return QColor(GetRValue(cr), GetGValue(cr), GetBValue(cr)); }

void SetPaletteColor(QWidget* pWidget, QPalette::ColorRole nRole, COLORREF cr) {
    QPalette xPalette = pWidget->palette();
    // CLR_DEFAULT takes the colour of a default-constructed palette for the role. Only the Active
    // and Inactive groups change, so disabled colours stay.
    QColor xColor = cr == CLR_DEFAULT ? QPalette().color(nRole) : ToQColor(cr);
    xPalette.setColor(QPalette::Active, nRole, xColor);
    xPalette.setColor(QPalette::Inactive, nRole, xColor);
    pWidget->setPalette(xPalette);
}

// An item that sorts by its text as the Windows tree does: ignoring case.
class CTreeItem : public QTreeWidgetItem {
public:
    explicit CTreeItem(const QStringList& xTexts) : QTreeWidgetItem(xTexts) {}
    // Used by sortChildren. It compares only column 0 and ignores case, so "apple" sorts before
    // "Banana", and "abc" and "ABC" are equal.
    bool operator<(const QTreeWidgetItem& xOther) const override {
        return text(0).compare(xOther.text(0), Qt::CaseInsensitive) < 0;
    }
};

// Counts the item, then every descendant by recursion, whether expanded or not.
void CountItems(const QTreeWidgetItem* pItem, UINT& nCount) {
    ++nCount;
    for (int i = 0; i < pItem->childCount(); ++i) CountItems(pItem->child(i), nCount);
}

}  // namespace

CTreeCtrl::CTreeCtrl(QWidget* pParent, DWORD dwStyle)
    : QTreeWidget(pParent), m_bHasLines((dwStyle & TVS_HASLINES) != 0), m_bHasButtons((dwStyle & TVS_HASBUTTONS) != 0) {
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated((dwStyle & TVS_LINESATROOT) != 0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    // The indentation is also the width of each branch column that drawBranches paints.
    setIndentation(19);
    setExpandsOnDoubleClick(true);
    setAllColumnsShowFocus(false);
    header()->setStretchLastSection(true);
}

HTREEITEM CTreeCtrl::InsertItem(LPCWSTR szText, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
    // TVI_ROOT and null both mean the top level; any other hParent is dereferenced, so it must be
    // a live item.
    bool bTop = hParent == TVI_ROOT || hParent == nullptr;
    int nCount = bTop ? topLevelItemCount() : hParent->childCount();
    int nAt;
    if (hInsertAfter == TVI_LAST || hInsertAfter == nullptr) {
        nAt = nCount;
    } else if (hInsertAfter == TVI_FIRST) {
        nAt = 0;
    } else {
        // hInsertAfter must be a direct child of the parent; anything else gives -1, and the call
        // returns null before any item is made. After the child at index 1 of three, nAt is 2.
        int nIndex = bTop ? indexOfTopLevelItem(hInsertAfter) : hParent->indexOfChild(hInsertAfter);
        if (nIndex < 0) return nullptr;
        nAt = nIndex + 1;
    }
    auto* pItem = new CTreeItem(QStringList{ToQString(szText)});
    pItem->setData(0, kImageRole, nImage);
    pItem->setData(0, kSelectedImageRole, nSelectedImage);
    ApplyImages(pItem);
    if (bTop) {
        insertTopLevelItem(nAt, pItem);
    } else {
        hParent->insertChild(nAt, pItem);
    }
    return pItem;
}

HTREEITEM CTreeCtrl::InsertItem(LPCWSTR szText, HTREEITEM hParent, HTREEITEM hInsertAfter) {
    return InsertItem(szText, 0, 0, hParent, hInsertAfter);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem) {
    // TVI_ROOT stands for the whole tree, so it empties it.
    if (hItem == TVI_ROOT) return DeleteAllItems();
    // Deleting a QTreeWidgetItem detaches it from its parent and deletes its children with it;
    // items of another tree are refused.
    if (hItem == nullptr || hItem->treeWidget() != this) return FALSE;
    delete hItem;
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
    clear();
    return TRUE;
}

UINT CTreeCtrl::GetCount() const {
    UINT nCount = 0;
    for (int i = 0; i < topLevelItemCount(); ++i) CountItems(topLevelItem(i), nCount);
    return nCount;
}

HTREEITEM CTreeCtrl::GetRootItem() const { return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr; }

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const {
    // TVI_ROOT or null asks for the first top-level item.
    if (hItem == TVI_ROOT || hItem == nullptr) return GetRootItem();
    return hItem->childCount() > 0 ? hItem->child(0) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const {
    if (hItem == nullptr) return nullptr;
    QTreeWidgetItem* pParent = hItem->parent();
    if (pParent == nullptr) {
        // A parentless item that is not at the top level of this tree gives -1 and so null.
        int nIndex = indexOfTopLevelItem(hItem);
        return nIndex >= 0 && nIndex + 1 < topLevelItemCount() ? topLevelItem(nIndex + 1) : nullptr;
    }
    int nIndex = pParent->indexOfChild(hItem);
    return nIndex + 1 < pParent->childCount() ? pParent->child(nIndex + 1) : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM hItem) const {
    if (hItem == nullptr) return nullptr;
    QTreeWidgetItem* pParent = hItem->parent();
    int nIndex = pParent == nullptr ? indexOfTopLevelItem(hItem) : pParent->indexOfChild(hItem);
    // The first sibling (0) and an item that is not found (-1) both have no previous sibling.
    if (nIndex <= 0) return nullptr;
    return pParent == nullptr ? topLevelItem(nIndex - 1) : pParent->child(nIndex - 1);
}

// Top-level items have a null parent, so this answers null for them, not TVI_ROOT.
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const { return hItem != nullptr ? hItem->parent() : nullptr; }

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const { return hItem != nullptr && hItem->childCount() > 0; }

HTREEITEM CTreeCtrl::GetSelectedItem() const { return currentItem(); }

BOOL CTreeCtrl::SelectItem(HTREEITEM hItem) {
    // Items of another tree are refused; null clears the current item.
    if (hItem != nullptr && hItem->treeWidget() != this) return FALSE;
    setCurrentItem(hItem);
    return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode) {
    if (hItem == nullptr) return FALSE;
    switch (nCode) {
        case TVE_EXPAND:
            hItem->setExpanded(true);
            return TRUE;
        case TVE_COLLAPSE:
            hItem->setExpanded(false);
            return TRUE;
        case TVE_TOGGLE:
            hItem->setExpanded(!hItem->isExpanded());
            return TRUE;
        default:
            // Any other code changes nothing and answers FALSE.
            return FALSE;
    }
}

BOOL CTreeCtrl::SortChildren(HTREEITEM hItem) {
    // The invisible root holds the top-level items, so sorting its children orders them.
    if (hItem == TVI_ROOT || hItem == nullptr) hItem = invisibleRootItem();
    if (hItem->treeWidget() != this) return FALSE;
    // A stable sort; the model keeps the view's expansion and selection through it.
    hItem->sortChildren(0, Qt::AscendingOrder);
    return TRUE;
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
    return hItem != nullptr ? FromQString(hItem->text(0)) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCWSTR szText) {
    if (hItem == nullptr) return FALSE;
    hItem->setText(0, ToQString(szText));
    return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
    if (hItem == nullptr) return FALSE;
    nImage = hItem->data(0, kImageRole).toInt();
    nSelectedImage = hItem->data(0, kSelectedImageRole).toInt();
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
    if (hItem == nullptr) return FALSE;
    hItem->setData(0, kImageRole, nImage);
    hItem->setData(0, kSelectedImageRole, nSelectedImage);
    ApplyImages(hItem);
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
    // Stored as qulonglong so a pointer-sized value fits; an item never given data reads 0.
    return hItem != nullptr ? static_cast<DWORD_PTR>(hItem->data(0, kDataRole).toULongLong()) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR nData) {
    if (hItem == nullptr) return FALSE;
    hItem->setData(0, kDataRole, static_cast<qulonglong>(nData));
    return TRUE;
}

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
    // Only the normal kind is kept; any other kind changes nothing and answers null.
    if (nImageListType != TVSIL_NORMAL) return nullptr;
    CImageList* pOld = m_pImageList;
    m_pImageList = pImageList;
    // Reapplies the images of every item, so the icons follow the new list; a null list clears
    // them.
    for (int i = 0; i < topLevelItemCount(); ++i) ApplyImagesBelow(topLevelItem(i));
    return pOld;
}

CImageList* CTreeCtrl::GetImageList(int nImageListType) const {
    return nImageListType == TVSIL_NORMAL ? m_pImageList : nullptr;
}

COLORREF CTreeCtrl::SetBkColor(COLORREF crColor) {
    COLORREF crOld = m_crBk;
    m_crBk = crColor;
    // The member keeps CLR_DEFAULT for the getter, while the palette gets the default palette's
    // colour for the role.
    SetPaletteColor(this, QPalette::Base, crColor);
    return crOld;
}

COLORREF CTreeCtrl::SetTextColor(COLORREF crColor) {
    COLORREF crOld = m_crText;
    m_crText = crColor;
    SetPaletteColor(this, QPalette::Text, crColor);
    return crOld;
}

COLORREF CTreeCtrl::SetLineColor(COLORREF crColor) {
    COLORREF crOld = m_crLine;
    m_crLine = crColor;
    // The line colour is not in the palette, so a repaint is needed for drawBranches to use it.
    viewport()->update();
    return crOld;
}

void CTreeCtrl::ApplyImages(HTREEITEM hItem) const {
    // With no list, or an empty one, the item shows no icon at all.
    if (m_pImageList == nullptr || m_pImageList->GetImageCount() == 0) {
        hItem->setIcon(0, QIcon());
        return;
    }
    QIcon xIcon;
    // The Normal and Selected modes let the view show the selected image while the item is
    // selected.
    xIcon.addPixmap(m_pImageList->GetPixmap(hItem->data(0, kImageRole).toInt()), QIcon::Normal);
    xIcon.addPixmap(m_pImageList->GetPixmap(hItem->data(0, kSelectedImageRole).toInt()), QIcon::Selected);
    hItem->setIcon(0, xIcon);
}

void CTreeCtrl::ApplyImagesBelow(HTREEITEM hItem) const {
    ApplyImages(hItem);
    for (int i = 0; i < hItem->childCount(); ++i) ApplyImagesBelow(hItem->child(i));
}

QColor CTreeCtrl::LineColor() const {
    return m_crLine == CLR_DEFAULT ? palette().color(QPalette::Mid) : ToQColor(m_crLine);
}

void CTreeCtrl::drawBranches(QPainter* pPainter, const QRect& xRect, const QModelIndex& xIndex) const {
    // The fill paints over Qt's own branch indicators. When the rect is narrower than one column,
    // or the style asks for neither lines nor buttons, only this fill is done.
    pPainter->fillRect(xRect, palette().brush(QPalette::Base));
    int nIndent = indentation();
    if (xRect.width() < nIndent || (!m_bHasLines && !m_bHasButtons)) return;

    pPainter->save();
    // Dotted, as the Windows tree draws them.
    QPen xPen(LineColor(), 1, Qt::CustomDashLine);
    xPen.setDashPattern({1.0, 1.0});
    pPainter->setPen(xPen);
    int nMidY = xRect.top() + xRect.height() / 2;
    // QRect::right is left + width - 1, so nRight is one past the last pixel.
    int nRight = xRect.right() + 1;

    // The item's own column: from the parent down to the item, and on to the next sibling.
    int nLeft = nRight - nIndent;
    // Example: an indentation of 19 and a rect over x 0..37 give nRight 38, nLeft 19 and nMidX 28.
    int nMidX = nLeft + nIndent / 2;
    bool bHasNext = xIndex.sibling(xIndex.row() + 1, 0).isValid();
    if (m_bHasLines) {
        // For the last sibling the vertical stops at the middle, which draws an L.
        pPainter->drawLine(nMidX, xRect.top(), nMidX, bHasNext ? xRect.bottom() : nMidY);
        pPainter->drawLine(nMidX, nMidY, nRight - 2, nMidY);
        // The columns of the ancestors: a line passes where an ancestor has a next sibling.
        QModelIndex xAncestor = xIndex.parent();
        // Steps left one column per ancestor until the rect's left edge or the top level is
        // reached.
        for (int nColLeft = nLeft - nIndent; nColLeft >= xRect.left() && xAncestor.isValid();
             nColLeft -= nIndent, xAncestor = xAncestor.parent()) {
            if (xAncestor.sibling(xAncestor.row() + 1, 0).isValid()) {
                int nX = nColLeft + nIndent / 2;
                pPainter->drawLine(nX, xRect.top(), nX, xRect.bottom());
            }
        }
    }
    if (m_bHasButtons && model()->hasChildren(xIndex)) {
        // An 8x8 box centred on the column. The minus is always drawn, and a vertical stroke turns
        // it into a plus while the item is collapsed.
        QRect xBox(nMidX - 4, nMidY - 4, 8, 8);
        pPainter->setPen(QPen(palette().color(QPalette::Mid), 1));
        pPainter->setBrush(Qt::white);
        pPainter->drawRect(xBox);
        pPainter->setPen(QPen(Qt::black, 1));
        pPainter->drawLine(nMidX - 2, nMidY, nMidX + 2, nMidY);
        if (!isExpanded(xIndex)) pPainter->drawLine(nMidX, nMidY - 2, nMidX, nMidY + 2);
    }
    // Restores the pen and brush that the item painting after this expects.
    pPainter->restore();
}
