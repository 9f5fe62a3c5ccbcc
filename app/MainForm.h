#pragma once
// The main window: the MDI frame with the toolbar, the menu and the status line,
// and the holder of the state the commands share (the capture-armed flag, the
// staging picture and the two switches).
#include "PictureDialogs.h"
#include "widgets/ImageList.h"

#include "ui_MainForm.h"

#include <QMainWindow>
#include <QString>

class TMDIChild;

class TMainForm : public QMainWindow, public Ui::TMainForm {
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);

    // Published event handlers.
    void FileNew1Execute(QObject *Sender);
    void HelpAbout1Execute(QObject *Sender);
    void FileExit1Execute(QObject *Sender);
    void FormMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void AutoSave(QObject *Sender);
    void AutoClose(QObject *Sender);
    void Copy1Click(QObject *Sender);
    void FileOpen1Execute(QObject *Sender);
    void Edit1Click(QObject *Sender);
    void HP1Click(QObject *Sender);
    void ToolButton6Click(QObject *Sender);
    void FileSave1Execute(QObject *Sender);

    void SaveActiveChild(const QString &PresetFileName);
    void CreateChildWindow(const QString &Caption);
    void CaptureWindowUnderCursor(qsnap::codec::Bitmap &Bitmap);
    bool OpenUrlInBrowser(const QString &Url);
    // The default value of `SubKey`: false when the key cannot be found; `Value`
    // is then left as it was.
    bool ReadRegistryDefault(const QString &SubKey, QString &Value);

    // The active capture window, asked afresh each time; null when there is none.
    TMDIChild *ActiveMDIChild() const;
    int MDIChildCount() const;

    qsnap::TImageList ImageList1;
    qsnap::TOpenPictureDialog OpenDialog1;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void connectCommands();
};
