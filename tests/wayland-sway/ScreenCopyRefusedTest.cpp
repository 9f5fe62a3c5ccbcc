// q_snap's screen reader on a compositor without wlr-screencopy (a headless KWin,
// started by scripts/kwinsession.sh): the user hears which protocol is missing and
// where q_snap reads the screen this way, not a failure of the connection.
#include "TestApplication.h"
#include "codec/Exceptions.h"
#include "desktop/wayland/ScreenCopy.h"

#include <QTest>

class ScreenCopyRefusedTest : public QObject {
    Q_OBJECT

private slots:
    void protocolMissing()
    {
        qsnap::sway::ScreenCopy reader;
        QString heard;
        try {
            reader.capture(QRect(0, 0, 16, 16), 1);
        } catch (const qsnap::Exception &failure) {
            heard = QString::fromUtf8(failure.what());
        }
        QCOMPARE(heard, QStringLiteral("このコンポジターは q_snap が使う wlr-screencopy に対応していないため、q_snap "
                                       "で画面を取り込めません。sway など wlroots のコンポジターで使ってください"));
    }
};

QSNAP_TEST_MAIN(ScreenCopyRefusedTest)
#include "ScreenCopyRefusedTest.moc"
