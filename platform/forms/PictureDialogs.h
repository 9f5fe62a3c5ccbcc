#pragma once
// The picture open and save dialogs: file dialogs with a preview pane of the
// selected picture file. Settings as the program's forms give them; the Qt dialog is
// made afresh at each Execute, so nothing but these settings lasts between runs.
#include <QString>

namespace qsnap {

class TPictureDialog {
public:
    virtual ~TPictureDialog() = default;

    // "shown text|patterns|shown text|patterns...", patterns separated by ";".
    QString Filter;
    // 1-based entry of Filter shown first; a confirmed dialog stores the one chosen.
    int FilterIndex = 1;
    // Added to a name typed without an extension; empty adds nothing.
    QString DefaultExt;
    // Stands in the file-name box when the dialog opens (whole, up to the path limit);
    // after a confirmed Execute, the full path chosen.
    QString FileName;

    // Modal to the application. True only when the user confirmed a name. Neither
    // form asks before replacing a file or checks that a file or folder exists.
    bool Execute();

protected:
    explicit TPictureDialog(bool forSaving) : forSaving_(forSaving) {}

private:
    bool forSaving_;
};

class TOpenPictureDialog : public TPictureDialog {
public:
    TOpenPictureDialog() : TPictureDialog(false) {}
};

class TSavePictureDialog : public TPictureDialog {
public:
    TSavePictureDialog() : TPictureDialog(true) {}
};

} // namespace qsnap
