#pragma once
// The parts of Qt's own dialogs that our forms reach by the object names Qt gives
// them. Qt does not promise to keep these names, so a test finds each part in the
// dialogs of the Qt that runs: a rename fails there, not quietly here.
#include <QString>

namespace qsnap::qtDialogPart {

// QFileDialog's file-name box (QLineEdit).
inline const QString FileNameBox = QStringLiteral("fileNameEdit");
// QFileDialog's file types (QComboBox).
inline const QString FileTypes = QStringLiteral("fileTypeCombo");
// QFileDialog's places beside the list (QListView).
inline const QString FilePlaces = QStringLiteral("sidebar");
// QFileDialog's list with its details (QTreeView).
inline const QString FileDetails = QStringLiteral("treeView");
// QMessageBox's text (QLabel).
inline const QString MessageText = QStringLiteral("qt_msgbox_label");

} // namespace qsnap::qtDialogPart
