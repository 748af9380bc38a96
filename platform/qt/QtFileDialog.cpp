/*
 * Shows open and save requests as a QFileDialog on the GUI thread and hands them to the default
 * handler on any other thread. Filters become Qt name filters, and the request's flags set the
 * file mode and overwrite prompting. The chosen path is turned back into a native path; a name
 * part Qt could not decode, shown with U+FFFD, is matched against the directory's raw entries to
 * recover its bytes.
 */
#include "platform/qt/QtFileDialog.h"

#include "platform/Path.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/QtText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QThread>

#include <dirent.h>
#include <string>
#include <vector>

namespace {

// Uses the dialog's own window when the owner is a CDialog, otherwise the active modal widget,
// then the active window; the result may be null.
QWidget* OwnerWidget(HWND hOwner) {
    auto* pDialog = dynamic_cast<CDialog*>(hOwner);
    QWidget* pOwner = pDialog != nullptr ? pDialog->GetWindowWidget() : nullptr;
    if (pOwner == nullptr) pOwner = QApplication::activeModalWidget();
    if (pOwner == nullptr) pOwner = QApplication::activeWindow();
    return pOwner;
}

// The names in szDir that Qt shows as szShown.
std::vector<std::string> NamesShownAs(const std::string& szDir, const QString& szShown) {
    std::vector<std::string> aszNames;
    DIR* pDir = opendir(szDir.c_str());
    if (pDir == nullptr) return aszNames;
    // Every entry is decoded the way Qt shows names. Different undecodable byte sequences can
    // display the same, so several entries may match.
    while (const dirent* pEntry = readdir(pDir)) {
        if (QFile::decodeName(pEntry->d_name) == szShown) aszNames.emplace_back(pEntry->d_name);
    }
    closedir(pDir);
    return aszNames;
}

}  // namespace

// Each '/' part that holds U+FFFD is replaced by the single raw entry of the path built so far
// that displays the same. With no match, or with several, the part's encoded form is kept. A
// relative path's first part is looked up in the current directory; an absolute path's empty first
// part makes the second part be looked up in "/".
CString QtChosenPath(const QString& szChosen) {
    const QChar chLost(0xFFFD);
    if (!szChosen.contains(chLost)) return FromQString(szChosen);
    std::string szNative;
    const QStringList aszParts = szChosen.split(u'/');
    for (qsizetype i = 0; i < aszParts.size(); ++i) {
        if (i > 0) szNative += '/';
        std::string szPart = QFile::encodeName(aszParts[i]).toStdString();
        if (aszParts[i].contains(chLost)) {
            const std::vector<std::string> aszNames = NamesShownAs(i == 0 ? std::string(".") : szNative, aszParts[i]);
            if (aszNames.size() == 1) szPart = aszNames.front();
        }
        szNative += szPart;
    }
    return PathFromNative(szNative);
}

// For example, the name "Text files" with the pattern "*.txt;*.*" gives "Text files (*.txt *)",
// and a name that already ends in that tail is kept as is. A filter with no patterns shows every
// file.
QStringList QtNameFilters(const std::vector<CFileDialogFilter>& xFilters) {
    QStringList xResult;
    for (const CFileDialogFilter& xFilter : xFilters) {
        QStringList xPatterns;
        for (QString szPattern : ToQString(xFilter.szPattern).split(u';', Qt::SkipEmptyParts)) {
            szPattern = szPattern.trimmed();
            // On Windows "*.*" matches names without a dot too.
            if (szPattern == QStringLiteral("*.*")) szPattern = QStringLiteral("*");
            if (!szPattern.isEmpty()) xPatterns << szPattern;
        }
        if (xPatterns.isEmpty()) xPatterns << QStringLiteral("*");
        QString szName = ToQString(xFilter.szName).trimmed();
        QString szTail = QStringLiteral("(") + xPatterns.join(u' ') + QStringLiteral(")");
        xResult << (szName.endsWith(szTail) ? szName : szName + QStringLiteral(" ") + szTail);
    }
    return xResult;
}

void InstallQtFileDialogHandler() { SetFileDialogHandler(QtFileDialogHandler); }

CFileDialogAnswer QtFileDialogHandler(const CFileDialogRequest& xRequest) {
    CFileDialogAnswer xAnswer;
    if (QCoreApplication::instance() == nullptr || QThread::currentThread() != QCoreApplication::instance()->thread())
        return DefaultFileDialogHandler(xRequest);

    QFileDialog xDialog(OwnerWidget(xRequest.hOwner));
    if (!xRequest.szTitle.IsEmpty()) xDialog.setWindowTitle(ToQString(xRequest.szTitle));
    xDialog.setAcceptMode(xRequest.bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Only an open request with OFN_FILEMUSTEXIST requires an existing file; everything else
    // accepts any name.
    xDialog.setFileMode(xRequest.bOpen && (xRequest.dwFlags & OFN_FILEMUSTEXIST) != 0 ? QFileDialog::ExistingFile
                                                                                      : QFileDialog::AnyFile);
    if (xRequest.bOpen || (xRequest.dwFlags & OFN_OVERWRITEPROMPT) == 0)
        xDialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    QStringList xFilters = QtNameFilters(xRequest.xFilters);
    if (!xFilters.isEmpty()) {
        xDialog.setNameFilters(xFilters);
        // nFilterIndex is 1-based, and a value out of range selects the first filter.
        int nIndex = xRequest.nFilterIndex >= 1 && xRequest.nFilterIndex <= xFilters.size() ? xRequest.nFilterIndex : 1;
        xDialog.selectNameFilter(xFilters.at(nIndex - 1));
    }
    if (!xRequest.szDefExt.IsEmpty()) xDialog.setDefaultSuffix(ToQString(xRequest.szDefExt));
    xDialog.setDirectory(xRequest.szInitialDir.IsEmpty() ? QDir::currentPath() : ToQString(xRequest.szInitialDir));
    // A starting name with wildcards is a filter on Windows; the filters above already show it.
    QString szStart = ToQString(xRequest.szFileName);
    if (!szStart.isEmpty() && !szStart.contains(u'*') && !szStart.contains(u'?')) xDialog.selectFile(szStart);

    // A cancel, or no selected file, returns the default answer unchanged.
    if (xDialog.exec() != QDialog::Accepted || xDialog.selectedFiles().isEmpty()) return xAnswer;
    xAnswer.nResult = IDOK;
    xAnswer.szPath = QtChosenPath(xDialog.selectedFiles().constFirst());
    // Reports the chosen filter as a 1-based index, or 0 when it matches none of the filters built
    // above.
    int nChosen = xFilters.indexOf(xDialog.selectedNameFilter());
    xAnswer.nFilterIndex = nChosen >= 0 ? nChosen + 1 : 0;
    return xAnswer;
}
