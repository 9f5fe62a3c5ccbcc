// Icons whose directories claim more than the files hold, as q_snap shows them
// beside Qt's icon reader: a file we refuse gives Qt no image either, and the
// entry we show is, pixel for pixel, Qt's image at that place in the directory.
#include "IconFixtures.h"
#include "TestApplication.h"
#include "codec/Exceptions.h"
#include "codec/PictureCodecs.h"
#include "picture/IconImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>

using namespace qsnap;
using namespace qsnap::codec;

Q_DECLARE_METATYPE(std::vector<uint8_t>)

namespace {

// Qt's image at `index` of the directory; null where Qt cannot read it.
QImage qtImageAt(const std::vector<uint8_t> &file, int index)
{
    QByteArray bytes(reinterpret_cast<const char *>(file.data()), qsizetype(file.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "ico");
    if (index > 0 && !reader.jumpToImage(index))
        return {};
    return reader.read();
}

} // namespace

class TestDamagedIcons : public QObject {
    Q_OBJECT
private slots:
    void shownAsQtShowsTheEntry_data();
    void shownAsQtShowsTheEntry();
};

void TestDamagedIcons::shownAsQtShowsTheEntry_data()
{
    QTest::addColumn<std::vector<uint8_t>>("file");
    QTest::addColumn<int>("shownIndex");
    QTest::addColumn<int>("claimed");
    for (const test::DamagedIcon &c : test::damagedIcons())
        QTest::newRow(c.name.c_str()) << c.file << c.shownIndex << int(c.file[4] | c.file[5] << 8);
}

void TestDamagedIcons::shownAsQtShowsTheEntry()
{
    QFETCH(std::vector<uint8_t>, file);
    QFETCH(int, shownIndex);
    QFETCH(int, claimed);
    if (shownIndex < 0) {
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, readIcon(file));
        for (int i = 0; i < claimed; ++i)
            QVERIFY2(qtImageAt(file, i).isNull(), qPrintable(QStringLiteral("Qt reads entry %1").arg(i)));
        return;
    }
    const QImage ours = iconImage(readIcon(file), 32);
    const QImage theirs = qtImageAt(file, shownIndex);
    QVERIFY(!ours.isNull());
    QVERIFY(!theirs.isNull());
    QCOMPARE(ours.size(), QSize(32, 32));
    QCOMPARE(theirs.convertToFormat(QImage::Format_ARGB32_Premultiplied), ours);
}

QSNAP_TEST_MAIN(TestDamagedIcons)
#include "tst_damagedicons.moc"
