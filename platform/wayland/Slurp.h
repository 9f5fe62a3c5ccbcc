#pragma once
// The press that picks among given boxes, taken by slurp: a full-screen layer-shell
// surface of its own that highlights the box under the pointer.
#include "wayland/SwayTree.h"

#include <QObject>
#include <QProcess>

#include <exception>
#include <functional>

namespace qsnap::sway {

class Slurp : public QObject {
public:
    // `chosen` gets the window of the box pressed (0 for the bare desktop or Esc),
    // `failed` why slurp broke off. Neither is called once the Slurp is stopped.
    Slurp(std::function<void(WindowHandle)> chosen, std::function<void(std::exception_ptr)> failed);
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
    std::function<void(std::exception_ptr)> failed_;
};

} // namespace qsnap::sway
