#pragma once
// Controls from a dialog template: each becomes the widget of its kind, placed and sized
// from dialog units, with its id as object name (so "1051" finds control 1051).
//
// Kinds and widgets: static QLabel, edit QLineEdit, button QPushButton, check box
// QCheckBox, group box QGroupBox, combo box CComboBox (a QComboBox), list box QListWidget,
// tree view CTreeCtrl (a QTreeWidget), progress bar QProgressBar, up-down CUpDownCtrl, icon and bitmap QLabel
// with the image. A combo box takes its own field height (the template's height is that
// of the opened list); an icon or bitmap picture takes the size of its image.

#include "platform/DialogTemplate.h"
#include "platform/qt/DialogUnits.h"

class QWidget;

QWidget* CreateDialogControl(const DLG_ITEM& xItem, QWidget* pParent, const CDialogUnits& xUnits);
// All controls of the template, in template order (which is also the tab order). Tab visits
// only the controls with WS_TABSTOP; one without it that can hold the focus takes it by a click.
void CreateDialogControls(const DLG_TEMPLATE& xTemplate, QWidget* pParent, const CDialogUnits& xUnits);
