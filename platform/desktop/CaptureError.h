#pragma once
// What the desktop says when it cannot take part in a capture, in the user's words.
#include "codec/Exceptions.h"

#include <string>

namespace qsnap {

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
    // Such a program could not start, or broke off (`why`: what it said).
    static ECaptureError helperNotStarted(const std::string &program, const std::string &why);
    static ECaptureError helperFailed(const std::string &program, const std::string &why);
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
