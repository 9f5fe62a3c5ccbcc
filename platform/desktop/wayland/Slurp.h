#pragma once
// The press that picks among given boxes, taken by slurp: a full-screen layer-shell
// surface of its own that highlights the box under the pointer.
#include "desktop/wayland/SwayTree.h"

#include <QObject>
#include <QProcess>

#include <exception>
#include <functional>

namespace qsnap::sway {

// What slurp's end means: the window of the box pressed (0 for the bare desktop),
// Escape, or a failure to report.
struct SlurpAnswer {
    enum class Kind { Chosen, Cancelled, Failed };
    Kind kind = Kind::Failed;
    WindowHandle window = 0;
    std::exception_ptr failure;
};
SlurpAnswer readSlurpAnswer(QProcess::ExitStatus status, int exitCode, const QByteArray &output,
                            const QByteArray &errors);

class Slurp : public QObject {
public:
    // `chosen` gets the window of the box pressed (0 for the bare desktop), `cancelled`
    // tells of Escape, `failed` why slurp broke off. None is called once the Slurp is
    // stopped.
    Slurp(std::function<void(WindowHandle)> chosen, std::function<void()> cancelled,
          std::function<void(std::exception_ptr)> failed);
    ~Slurp() override;

    // slurp's path; throws qsnap::Exception when it is not installed.
    static QString program();
    // Shows the boxes; the press on one of them ends the choice.
    void start(const std::vector<PickBox> &boxes);
    // Ends slurp at once; nothing more is reported.
    void stop();

private:
    void finished(int exitCode, QProcess::ExitStatus status);

    QProcess process_;
    std::function<void(WindowHandle)> chosen_;
    std::function<void()> cancelled_;
    std::function<void(std::exception_ptr)> failed_;
};

} // namespace qsnap::sway
