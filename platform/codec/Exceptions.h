#pragma once
// The program's failures. Each carries the text the user is shown, in UTF-8,
// and is raised at one place per kind. Plain C++ so the codec core can throw them.
#include <stdexcept>
#include <string>

namespace qsnap {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Content that fails its picture kind's test, or an unknown extension.
class EInvalidGraphic : public Exception {
public:
    // "拡張子 .%s の画像形式は処理できません"
    static EInvalidGraphic unknownExtension(const std::string &extension);
    static EInvalidGraphic invalidBitmap();
    static EInvalidGraphic invalidIcon();
    static EInvalidGraphic invalidMetafile();
    // A metafile whose shown size passes what any screen could show.
    static EInvalidGraphic metafileTooLarge();
    // A picture that cannot be drawn into a bitmap (for the clipboard).
    static EInvalidGraphic noBitmapForm();

private:
    using Exception::Exception;
};

// A file that cannot be opened for reading: "ファイル %s は開けません".
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const std::string &path);
};

// A file that cannot be created for writing: "ファイル %s を作成できません".
class EFCreateError : public Exception {
public:
    explicit EFCreateError(const std::string &path);
};

// Input that ends before its headers are complete.
class EReadError : public Exception {
public:
    EReadError();
};

// Output that fails part-way.
class EWriteError : public Exception {
public:
    EWriteError();
};

// Text that is not a decimal integer: "'%s' は整数ではありません".
class EConvertError : public Exception {
public:
    explicit EConvertError(const std::string &text);
};

// No memory or graphic resources for an object of the asked size.
class EOutOfResources : public Exception {
public:
    EOutOfResources();
};

// The clipboard could not be taken.
class EClipboardError : public Exception {
public:
    EClipboardError();
};

// The desktop cannot take part in a capture: no connection, a refused pick, pixels
// that did not come. `desktop` names the compositor or server asked.
class ECaptureError : public Exception {
public:
    static ECaptureError noXServer();
    static ECaptureError pointerTaken();
    static ECaptureError unknownScreenFormat();
    static ECaptureError unknownDesktop(const std::string &name);
    static ECaptureError noSessionBus(const std::string &desktop);
    static ECaptureError unreachable(const std::string &desktop, const std::string &why);
    // A program q_snap starts to pick a window or to read the screen is not installed.
    static ECaptureError noPicker(const std::string &program);
    static ECaptureError noScreenReader(const std::string &program);
    static ECaptureError noPickerNorScreenReader(const std::string &picker, const std::string &reader);
    // Such a program could not start, broke off (`why`: what it said) or did not end in time.
    static ECaptureError helperNotStarted(const std::string &program, const std::string &why);
    static ECaptureError helperFailed(const std::string &program, const std::string &why);
    static ECaptureError helperTimedOut(const std::string &program, int seconds);
    // The compositor lacks the Wayland protocol `protocol` that `program` needs.
    static ECaptureError protocolMissing(const std::string &program, const std::string &protocol);
    static ECaptureError unreadablePicture();
    // `why`: what the desktop's answer means, and what to do.
    static ECaptureError screenshotsUnavailable(const std::string &desktop, const std::string &why);
    // No desktop portal, or one with no screenshot implementation, or one that broke off.
    static ECaptureError noPortal();
    static ECaptureError noPortalScreenShot();
    static ECaptureError portalFailed();
    static ECaptureError unmanagedWindow(const std::string &desktop);
    static ECaptureError pickFailed(const std::string &desktop, const std::string &why);
    static ECaptureError noPickedWindow(const std::string &desktop);
    static ECaptureError grabFailed(const std::string &desktop, const std::string &why);
    static ECaptureError noPixelChannel(const std::string &desktop);
    static ECaptureError incompletePicture(const std::string &desktop);
    static ECaptureError unknownPictureFormat(const std::string &desktop);

private:
    using Exception::Exception;
};

} // namespace qsnap
