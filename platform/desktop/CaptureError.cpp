/*
 * Builds the Japanese messages for captures that cannot start or break off, and hands each back by
 * value as an ECaptureError. The factories don't throw it themselves: a caller either throws the
 * result or, as GnomeDesktop does for a pick refused later, stores it in an exception_ptr.
 * Arguments are pasted in unchanged and are all strings, so two swapped ones still compile and
 * only garble the sentence.
 */
#include "desktop/CaptureError.h"

namespace qsnap {

ECaptureError ECaptureError::noXServer()
{
    return ECaptureError("X サーバーに接続していないため、画面を取り込めません");
}

ECaptureError ECaptureError::pointerTaken()
{
    return ECaptureError("マウスを捕捉できません。ほかのプログラムがマウスを使っています");
}

ECaptureError ECaptureError::unknownScreenFormat()
{
    return ECaptureError("この画面の色の形式からは画像を作れません");
}

ECaptureError ECaptureError::unknownDesktop(const std::string &name)
{
    // The five names must match those servicesFor() compares against. chooseDesktop() lower-cases
    // the variable first, so QSNAP_DESKTOP=KDE is quoted here as "kde".
    return ECaptureError("QSNAP_DESKTOP の値 \"" + name + "\" は使えません。x11、kwin、sway、gnome、portal のいずれかを指定してください");
}

ECaptureError ECaptureError::noSessionBus(const std::string &desktop)
{
    return ECaptureError("セッションバスに接続できないため、" + desktop
                         + " でウィンドウを選べません。デスクトップのセッションの中から q_snap を起動してください");
}

ECaptureError ECaptureError::unreachable(const std::string &desktop, const std::string &why)
{
    // `why` lands in parentheses in mid-sentence, so it should be a short phrase without a full
    // stop.
    return ECaptureError(desktop + " に問い合わせできません (" + why + ")。" + desktop
                         + " のセッションの中から q_snap を起動してください");
}

ECaptureError ECaptureError::noPicker(const std::string &program)
{
    return ECaptureError(program + " が見つからないため、ウィンドウを選べません。" + program + " をインストールしてください");
}

ECaptureError ECaptureError::noScreenReader(const std::string &program)
{
    return ECaptureError(program + " が見つからないため、画面を読み取れません。" + program + " をインストールしてください");
}

ECaptureError ECaptureError::noPickerNorScreenReader(const std::string &picker, const std::string &reader)
{
    // The message names the reader first although the picker is the first parameter.
    return ECaptureError(reader + " と " + picker + " が見つからないため、画面を取り込めません。" + reader + " と " + picker
                         + " をインストールしてください");
}

ECaptureError ECaptureError::helperNotStarted(const std::string &program, const std::string &why)
{
    return ECaptureError(program + " を起動できないため、画面を取り込めません (" + why + ")。" + program
                         + " をインストールし直してください");
}

ECaptureError ECaptureError::helperFailed(const std::string &program, const std::string &why)
{
    return ECaptureError(program + " が途中で失敗したため、画面を取り込めませんでした (" + why
                         + ")。もう一度取り込み、続くときは " + program + " をインストールし直してください");
}

ECaptureError ECaptureError::protocolMissing(const std::string &program, const std::string &protocol)
{
    return ECaptureError("このコンポジターは " + program + " が使う " + protocol + " に対応していないため、" + program
                         + " で画面を取り込めません。sway など wlroots のコンポジターで使ってください");
}

ECaptureError ECaptureError::unreadablePicture() { return ECaptureError("画面の画像を読み取れません"); }

ECaptureError ECaptureError::screenshotsUnavailable(const std::string &desktop, const std::string &why)
{
    return ECaptureError(desktop + " の画面取り込みが使えません: " + why);
}

ECaptureError ECaptureError::noPortal()
{
    return ECaptureError("デスクトップ ポータルが見つからないため、画面を取り込めません。xdg-desktop-portal と、"
                         "デスクトップに合う実装 (xdg-desktop-portal-gnome、-kde、-wlr など) をインストールしてください");
}

ECaptureError ECaptureError::noPortalScreenShot()
{
    return ECaptureError("デスクトップ ポータルに画面取り込みの実装がないため、画面を取り込めません。"
                         "デスクトップに合う実装 (xdg-desktop-portal-gnome、-kde、-wlr など) をインストールしてください");
}

ECaptureError ECaptureError::portalFailed()
{
    return ECaptureError("デスクトップ ポータルが画面取り込みを途中でやめました。もう一度取り込み、続くときは"
                         "デスクトップ ポータルの実装 (xdg-desktop-portal-gnome、-kde、-wlr など) をインストールし直してください");
}

ECaptureError ECaptureError::unmanagedWindow(const std::string &desktop)
{
    return ECaptureError("押されたウィンドウ (メニューなど) は " + desktop + " が管理していないため、取り込めません");
}

ECaptureError ECaptureError::pickFailed(const std::string &desktop, const std::string &why)
{
    // `why` ends the message, so it can be whole sentences with their own advice, such as those of
    // gnome::callFailure().
    return ECaptureError(desktop + " でウィンドウを選べませんでした: " + why);
}

ECaptureError ECaptureError::noPickedWindow(const std::string &desktop)
{
    return ECaptureError(desktop + " が選ばれたウィンドウを伝えてきません");
}

ECaptureError ECaptureError::grabFailed(const std::string &desktop, const std::string &why)
{
    // For GNOME Shell this takes precedence over a strip that could not be decoded, since the
    // broken strip follows from the shell's failure.
    return ECaptureError(desktop + " から画面を受け取れませんでした: " + why);
}

ECaptureError ECaptureError::noPixelChannel(const std::string &desktop)
{
    // GnomeDesktop reports this only when not even one strip channel opened; with fewer than
    // wanted it carries on.
    return ECaptureError(desktop + " から画面を受け取るためのパイプを作れません");
}

ECaptureError ECaptureError::incompletePicture(const std::string &desktop)
{
    // Also covers strips that don't fit together: for a shown area of 800 by 600, they must add up
    // to exactly 480000 pixels without overlapping.
    return ECaptureError(desktop + " から受け取った画像が不完全です");
}

ECaptureError ECaptureError::unknownPictureFormat(const std::string &desktop)
{
    return ECaptureError(desktop + " から受け取った画像の形式が分かりません");
}

} // namespace qsnap
