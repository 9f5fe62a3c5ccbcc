// q_snap's own reader of a sway screen (wlr-screencopy) against grim's reading of the
// same rectangle at the same scale, pixel for pixel, over layouts where its work is
// more than a copy: two outputs, parts on no output, an output at scale 2 or 1.5
// beside one at scale 1 (read at either scale), an output turned or flipped. One
// reader serves the whole test, as one serves a q_snap session: it made its
// connection before the second output existed.
#include "SwaySession.h"
#include "TestApplication.h"
#include "codec/Exceptions.h"
#include "desktop/wayland/ScreenCopy.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <cstring>

using namespace qsnap::test;

namespace {

const QString Second = QStringLiteral("HEADLESS-2");

QString geometry(QRect rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// What grim reads of `rect` at `scale`; null when it failed.
QImage grimAt(QRect rect, double scale)
{
    const std::optional<QByteArray> ppm =
        runTool(QStringLiteral("grim"), {QStringLiteral("-g"), geometry(rect), QStringLiteral("-s"), QString::number(scale),
                                         QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
    QImage image;
    if (!ppm || !image.loadFromData(*ppm, "PPM"))
        return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage imageOf(const qsnap::codec::Bitmap &bitmap)
{
    QImage image(bitmap.width, bitmap.height, QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height; ++y)
        std::memcpy(image.scanLine(y), bitmap.row(y), size_t(bitmap.width) * 4);
    return image;
}

bool opaque(const qsnap::codec::Bitmap &bitmap)
{
    for (int y = 0; y < bitmap.height; ++y) {
        const auto *row = reinterpret_cast<const uint32_t *>(bitmap.row(y));
        for (int x = 0; x < bitmap.width; ++x)
            if ((row[x] >> 24) != 0xFF)
                return false;
    }
    return true;
}

// The second output as sway reports it: its logical rectangle, scale and transform.
std::optional<QJsonObject> secondOutput()
{
    const std::optional<QByteArray> outputs = runTool(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_outputs")});
    if (!outputs)
        return std::nullopt;
    for (const QJsonValue output : QJsonDocument::fromJson(*outputs).array())
        if (output[u"name"].toString() == Second)
            return output.toObject();
    return std::nullopt;
}

// Another headless sway beside the test's own (scripts/swaysession.sh), stopped at will.
class OtherSway {
public:
    OtherSway()
    {
        const std::optional<QByteArray> said = runTool(QStringLiteral("bash"), {QStringLiteral(QSNAP_SWAYSESSION), QStringLiteral("start")});
        if (!said)
            return;
        QString runtime, display;
        for (const QByteArray &line : said->split('\n')) {
            const QString text = QString::fromLocal8Bit(line);
            const QString value = text.section(u'=', 1).remove(u'\'');
            if (text.startsWith(u"XDG_RUNTIME_DIR="))
                runtime_ = value;
            else if (text.startsWith(u"WAYLAND_DISPLAY="))
                display = value;
            else if (text.startsWith(u"SESSION_PIDS="))
                pids_ = value;
        }
        if (!runtime_.isEmpty() && !display.isEmpty() && !pids_.isEmpty())
            display_ = (runtime_ + u'/' + display).toLocal8Bit();
    }
    ~OtherSway() { stop(); }
    bool ready() const { return !display_.isEmpty(); }
    // For WAYLAND_DISPLAY: the socket's full path.
    QByteArray display() const { return display_; }
    void stop()
    {
        if (pids_.isEmpty())
            return;
        runTool(QStringLiteral("bash"), {QStringLiteral(QSNAP_SWAYSESSION), QStringLiteral("stop"), pids_, runtime_});
        pids_.clear();
    }

private:
    QString runtime_, pids_;
    QByteArray display_;
};

// The message of the reader's read of a 16 x 16 corner, or empty when it read one.
QString readFailure(qsnap::sway::ScreenCopy &reader)
{
    try {
        return reader.capture(QRect(0, 0, 16, 16), 1).width == 16 ? QString() : QStringLiteral("a picture of another size");
    } catch (const qsnap::Exception &failure) {
        return QString::fromUtf8(failure.what());
    }
}

} // namespace

class ScreenCopyTest : public QObject {
    Q_OBJECT

    qsnap::sway::ScreenCopy reader;
    std::unique_ptr<SampleWindow> across, right;

private slots:
    void initTestCase()
    {
        // The connection made on one output: the second is announced to it later.
        QVERIFY(!reader.capture(QRect(0, 0, 8, 8), 1).empty());
        QVERIFY(runTool(QStringLiteral("swaymsg"), {QStringLiteral("create_output")}));
        QVERIFY(QTest::qWaitFor([] { return secondOutput().has_value(); }, 10000));
        QVERIFY(runTool(QStringLiteral("swaymsg"), {QStringLiteral("output %1 resolution 800x600 position 1280 0").arg(Second)}));
        QVERIFY(QTest::qWaitFor(
            [] {
                const std::optional<QJsonObject> output = secondOutput();
                return output && output->value(u"rect")[u"x"].toInt() == 1280
                       && output->value(u"rect")[u"width"].toInt() == 800;
            },
            10000));
        // Edges, title bars and text on both sides of the outputs' border and on the second.
        across = std::make_unique<SampleWindow>(QStringLiteral("Across"), QSize(400, 300), QPoint(1080, 100));
        QVERIFY(across->shown());
        right = std::make_unique<SampleWindow>(QStringLiteral("Right"), QSize(300, 200), QPoint(1500, 320));
        QVERIFY(right->shown());
    }

    void cleanupTestCase()
    {
        right.reset();
        across.reset();
    }

    void sameAsGrim_data()
    {
        QTest::addColumn<QString>("output"); // the second output's settings
        QTest::addColumn<QString>("transform"); // as sway reports it
        QTest::addColumn<double>("outputScale");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<double>("scale");

        const QString plain = QStringLiteral("scale 1 transform normal");
        QTest::newRow("inside one output") << plain << "normal" << 1.0 << QRect(1000, 80, 250, 200) << 1.0;
        QTest::newRow("across two outputs") << plain << "normal" << 1.0 << QRect(1000, 60, 600, 400) << 1.0;
        QTest::newRow("right of and below the second output")
            << plain << "normal" << 1.0 << QRect(1700, 400, 500, 500) << 1.0;
        QTest::newRow("above and left of the layout") << plain << "normal" << 1.0 << QRect(-40, -30, 200, 150) << 1.0;
        QTest::newRow("below the first output, beside the second")
            << plain << "normal" << 1.0 << QRect(1200, 500, 200, 400) << 1.0;

        const QString doubled = QStringLiteral("scale 2 transform normal");
        QTest::newRow("an output at scale 2, read at 2") << doubled << "normal" << 2.0 << QRect(1300, 20, 300, 200) << 2.0;
        QTest::newRow("scales 1 and 2, read at 2") << doubled << "normal" << 2.0 << QRect(1100, 50, 400, 200) << 2.0;
        QTest::newRow("scales 1 and 2, read at 1") << doubled << "normal" << 2.0 << QRect(1100, 50, 400, 200) << 1.0;
        QTest::newRow("a fractional scale, read at it")
            << QStringLiteral("scale 1.5 transform normal") << "normal" << 1.5 << QRect(1290, 10, 201, 151) << 1.5;

        QTest::newRow("an output turned 90 degrees")
            << QStringLiteral("scale 1 transform 90") << "90" << 1.0 << QRect(1100, 100, 500, 300) << 1.0;
        QTest::newRow("an output turned 270 degrees")
            << QStringLiteral("scale 1 transform 270") << "270" << 1.0 << QRect(1100, 100, 500, 300) << 1.0;
        QTest::newRow("an output flipped and turned 270 degrees")
            << QStringLiteral("scale 1 transform flipped-270") << "flipped-270" << 1.0 << QRect(1100, 100, 500, 300) << 1.0;
        QTest::newRow("turned at scale 2, read at 2")
            << QStringLiteral("scale 2 transform 180") << "180" << 2.0 << QRect(1250, 40, 200, 150) << 2.0;
    }

    void sameAsGrim()
    {
        QFETCH(QString, output);
        QFETCH(QString, transform);
        QFETCH(double, outputScale);
        QFETCH(QRect, rect);
        QFETCH(double, scale);
        QVERIFY(runTool(QStringLiteral("swaymsg"), {QStringLiteral("output %1 %2").arg(Second, output)}));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const std::optional<QJsonObject> now = secondOutput();
                return now && now->value(u"scale").toDouble() == outputScale
                       && now->value(u"transform").toString() == transform;
            },
            10000));
        // Windows redraw at a new scale: read once grim sees the same before and after.
        QImage reference;
        qsnap::codec::Bitmap ours;
        bool settled = false;
        for (int attempt = 0; attempt < 50 && !settled; ++attempt) {
            const QImage before = grimAt(rect, scale);
            ours = reader.capture(rect, scale);
            reference = grimAt(rect, scale);
            QVERIFY2(!reference.isNull(), "grim could not read the rectangle");
            settled = before == reference;
        }
        QVERIFY2(settled, "the screen did not settle");
        QCOMPARE(QSize(ours.width, ours.height), reference.size());
        QVERIFY2(opaque(ours), "a pixel of the picture is not opaque");
        const QImage image = imageOf(ours);
        int differing = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != (reference.pixel(x, y) & 0xFFFFFF) && differing++ == 0)
                    first = QPoint(x, y);
        if (differing > 0)
            QFAIL(qPrintable(QStringLiteral("%1 pixels differ from grim's, the first at %2,%3: %4, grim %5")
                                 .arg(differing).arg(first.x()).arg(first.y())
                                 .arg(image.pixel(first) & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                                 .arg(reference.pixel(first) & 0xFFFFFF, 6, 16, QLatin1Char('0'))));
    }

    // A compositor that goes away under the kept connection: the next read says so
    // and leaves the reader whole; once a compositor is there again, a read connects
    // to it and reads its screen.
    void compositorGoneAndBack()
    {
        const QByteArray kept = qgetenv("WAYLAND_DISPLAY");
        qsnap::sway::ScreenCopy other;
        {
            OtherSway first;
            QVERIFY(first.ready());
            qputenv("WAYLAND_DISPLAY", first.display());
            QCOMPARE(readFailure(other), QString());
            first.stop();
            QCOMPARE(readFailure(other), QStringLiteral("sway に問い合わせできません (Wayland のディスプレイに接続できません)。"
                                                        "sway のセッションの中から q_snap を起動してください"));
        }
        OtherSway second;
        QVERIFY(second.ready());
        qputenv("WAYLAND_DISPLAY", second.display());
        const QRect corner(0, 0, 64, 48);
        const qsnap::codec::Bitmap picture = other.capture(corner, 1);
        const QImage reference = grimAt(corner, 1);
        qputenv("WAYLAND_DISPLAY", kept);
        QVERIFY(!reference.isNull());
        QCOMPARE(imageOf(picture), reference);
    }
};

QSNAP_TEST_MAIN(ScreenCopyTest)
#include "ScreenCopyTest.moc"
