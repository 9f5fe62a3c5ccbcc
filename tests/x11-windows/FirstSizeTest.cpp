// The main window's first size on screens of two sizes: about three quarters of the
// work area, as a window system gives a new main window. Each case runs the real
// q_snap in a private X session of that size, started and stopped here.
#include "ForeignClient.h"
#include "QSnapDriver.h"

#include <QProcess>
#include <QTest>

using namespace qsnap::test;

namespace {

// Xvfb with openbox, from scripts/xsession.sh; the display is this process's while it runs.
class XSession {
public:
    explicit XSession(QSize size)
    {
        QProcess start;
        start.start(QStringLiteral("bash"), {qEnvironmentVariable("QSNAP_XSESSION"), QStringLiteral("start"),
                                             QStringLiteral("--size"),
                                             QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
        if (!start.waitForFinished(60000) || start.exitCode() != 0)
            return;
        for (const QByteArray &line : start.readAllStandardOutput().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                values_.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
        }
        for (const char *name : {"DISPLAY", "XAUTHORITY"})
            qputenv(name, values_.value(QString::fromLatin1(name)).toUtf8());
    }
    ~XSession()
    {
        if (values_.isEmpty())
            return;
        QProcess::execute(QStringLiteral("bash"), {qEnvironmentVariable("QSNAP_XSESSION"), QStringLiteral("stop"),
                                                   values_.value(QStringLiteral("XVFB_PID")),
                                                   values_.value(QStringLiteral("WM_PID")),
                                                   values_.value(QStringLiteral("XAUTHORITY"))});
    }
    bool running() const { return values_.contains(QStringLiteral("DISPLAY")); }

private:
    QHash<QString, QString> values_;
};

// _NET_WORKAREA of the first desktop, as the window manager sets it.
QRect workArea()
{
    const QString line = QString::fromUtf8(
        runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}).value_or(""));
    const QStringList values = line.mid(line.indexOf(u'=') + 1).split(u',');
    if (values.size() < 4)
        return {};
    return QRect(values[0].toInt(), values[1].toInt(), values[2].toInt(), values[3].toInt());
}

} // namespace

class FirstSizeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("QSNAP_BINARY"), "QSNAP_BINARY names the q_snap binary");
        QVERIFY2(!qEnvironmentVariableIsEmpty("QSNAP_XSESSION"), "QSNAP_XSESSION names scripts/xsession.sh");
    }

    void threeQuartersOfTheWorkArea_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1280 by 1024") << QSize(1280, 1024);
        QTest::newRow("1920 by 1080") << QSize(1920, 1080);
    }
    void threeQuartersOfTheWorkArea()
    {
        QFETCH(QSize, screen);
        XSession session(screen);
        QVERIFY2(session.running(), "no X session");
        const QRect area = workArea();
        QVERIFY(!area.isEmpty());

        ForeignClient x;
        QSnapDriver qsnap;
        QVERIFY(qsnap.running());
        // The frame openbox draws is part of the window's outer size.
        const std::optional<QRect> outer = xwininfoOuterRect(x.topLevelOf(xcb_window_t(qsnap.mainWindow())));
        QVERIFY(outer);
        const QString seen = QStringLiteral("%1 by %2 at %3,%4 in a work area of %5 by %6")
                                 .arg(outer->width())
                                 .arg(outer->height())
                                 .arg(outer->x())
                                 .arg(outer->y())
                                 .arg(area.width())
                                 .arg(area.height());
        QVERIFY2(area.contains(*outer), qPrintable(seen));
        const double widthShare = double(outer->width()) / area.width();
        const double heightShare = double(outer->height()) / area.height();
        QVERIFY2(widthShare > 0.72 && widthShare < 0.78, qPrintable(seen));
        QVERIFY2(heightShare > 0.72 && heightShare < 0.80, qPrintable(seen));
    }
};

QTEST_GUILESS_MAIN(FirstSizeTest)
#include "FirstSizeTest.moc"
