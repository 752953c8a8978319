// The flag picture and the application icon as the program gets them from its resources, the
// JPEG decoder on damaged data, and how TImage places a picture.

#include <QFile>
#include <QIcon>
#include <QTest>

#include <cstdlib>

#include "app/Resources.h"
#include "platform/controls/JpegImage.h"
#include "platform/controls/TImage.h"

using controls::JpegError;
using controls::JpegImage;

namespace {

QByteArray resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing resource %s", qPrintable(path));
    return file.readAll();
}

bool near(QRgb actual, QRgb expected) {
    constexpr int kTolerance = 24;
    return std::abs(qRed(actual) - qRed(expected)) <= kTolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= kTolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= kTolerance;
}

// The offset of the first frame header (SOFn) of a JPEG stream, or -1.
int frameHeader(const QByteArray& jpeg) {
    for (int at = 2; at + 4 <= jpeg.size();) {
        if (uchar(jpeg[at]) != 0xFF) return -1;
        const uchar marker = uchar(jpeg[at + 1]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return at;
        at += 2 + (uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]));
    }
    return -1;
}

constexpr QRgb kBlack = qRgb(0, 0, 0), kWhite = qRgb(255, 255, 255), kRed = qRgb(218, 37, 29);

}  // namespace

class PicturesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { app::initResources(); }

    void flagIsBaselineJpegWithThreeComponents() {
        const QByteArray jpeg = resource(app::kFlagPicture);
        const int sof = frameHeader(jpeg);
        QVERIFY(sof > 0);
        QCOMPARE(uchar(jpeg[sof + 1]), uchar(0xC0));  // baseline DCT
        const auto u16 = [&](int at) { return uchar(jpeg[at]) << 8 | uchar(jpeg[at + 1]); };
        QCOMPARE(u16(sof + 5), 200);  // height
        QCOMPARE(u16(sof + 7), 300);  // width
        QCOMPARE(int(jpeg[sof + 9]), 3);
    }

    void flagShowsStripesAndStar_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("black stripe") << QPoint(50, 100) << kBlack;
        QTest::newRow("black stripe, top left") << QPoint(3, 3) << kBlack;
        QTest::newRow("white stripe, above the star") << QPoint(150, 15) << kWhite;
        QTest::newRow("white stripe, top left") << QPoint(103, 3) << kWhite;
        QTest::newRow("white stripe, bottom") << QPoint(150, 190) << kWhite;
        QTest::newRow("red stripe") << QPoint(250, 100) << kRed;
        QTest::newRow("red stripe, bottom right") << QPoint(296, 196) << kRed;
        QTest::newRow("star, centre") << QPoint(150, 100) << kRed;
        QTest::newRow("star, upper point") << QPoint(150, 70) << kRed;
        QTest::newRow("white between two points") << QPoint(150 + 30, 100 - 12) << kWhite;
    }
    void flagShowsStripesAndStar() {
        QFETCH(QPoint, at);
        QFETCH(QRgb, colour);
        const QImage flag = JpegImage::load(app::kFlagPicture);
        QCOMPARE(flag.size(), QSize(300, 200));
        const QRgb actual = flag.pixel(at);
        QVERIFY2(near(actual, colour), qPrintable(QColor(actual).name()));
    }

    void damagedJpegFailsCleanly_data() {
        const QByteArray flag = resource(app::kFlagPicture);
        const int sof = frameHeader(flag);
        QByteArray huge = flag;
        huge[sof + 5] = huge[sof + 6] = huge[sof + 7] = huge[sof + 8] = char(0xEA);
        QByteArray twelveBit = flag;
        twelveBit[sof + 4] = 12;

        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a JPEG") << QByteArray("udm\trus\tmemo\n");
        QTest::newRow("a PNG") << resource(QStringLiteral(":/icons/tolvarin-16.png"));
        QTest::newRow("start marker only") << flag.left(2);
        QTest::newRow("cut inside the headers") << flag.left(sof + 6);
        QTest::newRow("cut after the headers") << flag.left(flag.indexOf("\xFF\xDA") + 20);
        QTest::newRow("cut in the middle of the scan") << flag.left(flag.size() / 2);
        QTest::newRow("cut before the end marker") << flag.left(flag.size() - 2);
        QTest::newRow("60000 x 60000 pixels") << huge;
        QTest::newRow("12-bit samples") << twelveBit;
    }
    void damagedJpegFailsCleanly() {
        QFETCH(QByteArray, data);
        try {
            const QImage image = JpegImage::decode(data);
            QFAIL(qPrintable(
                QStringLiteral("decoded to %1 x %2").arg(image.width()).arg(image.height())));
        } catch (const JpegError& e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.startsWith(QStringLiteral("Cannot decode the JPEG picture: ")) &&
                         message.size() > 40,
                     e.what());
        }
    }

    void iconIsRedStarOnTransparentGround_data() {
        QTest::addColumn<int>("side");
        QTest::newRow("16") << 16;
        QTest::newRow("32") << 32;
        QTest::newRow("48") << 48;
    }
    void iconIsRedStarOnTransparentGround() {
        QFETCH(int, side);
        QCOMPARE(app::mainIcon().actualSize(QSize(side, side)), QSize(side, side));
        const QImage icon = app::mainIcon().pixmap(side).toImage();
        QCOMPARE(icon.size(), QSize(side, side));
        for (QPoint corner :
             {QPoint(0, 0), QPoint(side - 1, 0), QPoint(0, side - 1), QPoint(side - 1, side - 1)})
            QCOMPARE(qAlpha(icon.pixel(corner)), 0);
        const QRgb centre = icon.pixel(side / 2, side / 2);
        QCOMPARE(qAlpha(centre), 255);
        QVERIFY(near(centre, kRed));
        // The points reach the edges: the star fills its square.
        QVERIFY(qAlpha(icon.pixel(side / 2, 1)) > 0);
    }

    // autoSize takes the picture's size and keeps the position; center puts a smaller picture
    // in the middle; either way it is drawn unscaled.
    void imagePlacesPictureUnscaled_data() {
        QTest::addColumn<bool>("autoSize");
        QTest::addColumn<bool>("center");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("plain") << false << false << QSize(100, 60) << QPoint(0, 0);
        QTest::newRow("center") << false << true << QSize(100, 60) << QPoint(30, 20);
        QTest::newRow("autoSize") << true << false << QSize(40, 20) << QPoint(0, 0);
        QTest::newRow("autoSize and center") << true << true << QSize(40, 20) << QPoint(0, 0);
    }
    void imagePlacesPictureUnscaled() {
        QFETCH(bool, autoSize);
        QFETCH(bool, center);
        QFETCH(QSize, size);
        QFETCH(QPoint, origin);
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        picture.setPixel(0, 0, qRgb(255, 0, 0));
        picture.setPixel(39, 19, qRgb(0, 255, 0));

        QWidget host;
        host.setStyleSheet(QStringLiteral("background: white"));
        controls::TImage image(&host);
        image.setGeometry(7, 9, 100, 60);
        image.setCenter(center);
        image.setAutoSize(autoSize);
        image.setPicture(picture);
        QCOMPARE(image.pos(), QPoint(7, 9));
        QCOMPARE(image.size(), size);

        const QImage drawn = image.grab().toImage();
        QCOMPARE(drawn.pixel(origin), qRgb(255, 0, 0));
        QCOMPARE(drawn.pixel(origin + QPoint(39, 19)), qRgb(0, 255, 0));
        QCOMPARE(drawn.pixel(origin + QPoint(20, 10)), qRgb(0, 0, 255));
    }
};

QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
