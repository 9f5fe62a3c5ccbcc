#pragma once
// The main window: the MDI frame with the toolbar, the menu and the status line,
// and the holder of the state the commands share (the capture-armed flag, the
// staging picture and the two switches).
#include "forms/PictureDialogs.h"
#include "forms/widgets/ImageList.h"

#include "ui_MainForm.h"

#include <QMainWindow>
#include <QString>

class TMDIChild;

class TMainForm : public QMainWindow, public Ui::TMainForm {
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);

    // The handlers, grouped by the file that defines them.
    // app/MainForm.cpp: the two switches, the exit, the About box, the numbered-save
    // window, and the capture windows as the other handlers find them.
    void AutoSave(QObject *Sender);
    void AutoClose(QObject *Sender);
    void FileExit1Execute(QObject *Sender);
    void HelpAbout1Execute(QObject *Sender);
    void ToolButton6Click(QObject *Sender);
    // The active capture window, asked afresh each time; null when there is none.
    TMDIChild *ActiveMDIChild() const;
    int MDIChildCount() const;

    // app/HomePage.cpp
    void HP1Click(QObject *Sender);
    bool OpenUrlInBrowser(const QString &Url);
    // The default value of `SubKey`: false when the key cannot be found; `Value`
    // is then left as it was.
    bool ReadRegistryDefault(const QString &SubKey, QString &Value);

    // capture/WindowCapture.cpp
    void FileNew1Execute(QObject *Sender);
    void FormMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // Escape while a capture is armed calls it off.
    void FormKeyDown(QObject *Sender, int Key, Qt::KeyboardModifiers Shift);
    void CaptureWindowUnderCursor(qsnap::codec::Bitmap &Bitmap);

    // capture/CreateChildWindow.cpp
    void CreateChildWindow(const QString &Caption);

    // capture/FileOpen.cpp
    void FileOpen1Execute(QObject *Sender);

    // output/SaveActiveChild.cpp
    void SaveActiveChild(const QString &PresetFileName);
    void FileSave1Execute(QObject *Sender);

    // output/ClipboardCopy.cpp
    void Edit1Click(QObject *Sender);
    void Copy1Click(QObject *Sender);

    qsnap::TImageList ImageList1;
    qsnap::TOpenPictureDialog OpenDialog1;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void connectCommands();
};
