// Link labels: what counts as a click, and which targets the desktop is handed.

#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "platform/controls/Shell.h"
#include "platform/controls/TLabel.h"
#include "tests/controls/ControlsTestSupport.h"

using controls::TLabel;

class LinkLabelTest : public QObject {
    Q_OBJECT

public:
    enum class Gesture {
        Click,
        TwoClicks,
        DoubleClick,
        ReleaseOutside,
        ReleaseOnNeighbour,
        PressOutsideReleaseOn,
        RightClick
    };
    Q_ENUM(Gesture)

private:
    std::unique_ptr<QWidget> host_;
    TLabel* label_ = nullptr;
    TLabel* neighbour_ = nullptr;

private slots:
    void init() {
        host_ = std::make_unique<QWidget>();
        host_->resize(400, 120);
        label_ = new TLabel(QStringLiteral("Обсудить на форуме"), host_.get());
        label_->move(20, 20);
        neighbour_ = new TLabel(QStringLiteral("по содержанию словаря"), host_.get());
        neighbour_->move(20, 60);
        host_->show();
        QVERIFY(QTest::qWaitForWindowExposed(host_.get()));
    }
    void cleanup() { host_.reset(); }

    void clickFiresOncePerGesture_data() {
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<int>("clicks");
        QTest::newRow("click") << Gesture::Click << 1;
        QTest::newRow("two clicks") << Gesture::TwoClicks << 2;
        QTest::newRow("double click") << Gesture::DoubleClick << 1;
        QTest::newRow("press on, release outside") << Gesture::ReleaseOutside << 0;
        QTest::newRow("press on, release on another label") << Gesture::ReleaseOnNeighbour << 0;
        QTest::newRow("press outside, release on") << Gesture::PressOutsideReleaseOn << 0;
        QTest::newRow("right button") << Gesture::RightClick << 0;
    }
    void clickFiresOncePerGesture() {
        QFETCH(Gesture, gesture);
        QFETCH(int, clicks);
        QSignalSpy label(label_, &TLabel::clicked);
        QSignalSpy neighbour(neighbour_, &TLabel::clicked);
        const QPoint on(5, 5);
        switch (gesture) {
            case Gesture::Click:
                mouse::click(label_, on);
                break;
            case Gesture::TwoClicks:
                mouse::click(label_, on);
                mouse::click(label_, on);
                break;
            case Gesture::DoubleClick:
                mouse::doubleClick(label_, on);
                break;
            case Gesture::ReleaseOutside:
                mouse::press(label_, on);
                mouse::release(label_, QPoint(label_->width() + 30, 5));
                break;
            case Gesture::ReleaseOnNeighbour:
                mouse::press(label_, on);
                mouse::release(neighbour_, on);
                break;
            case Gesture::PressOutsideReleaseOn:
                mouse::press(host_.get(), QPoint(390, 110));
                mouse::release(label_, on);
                break;
            case Gesture::RightClick:
                mouse::click(label_, on, Qt::RightButton);
                break;
        }
        QCOMPARE(label.count(), clicks);
        QCOMPARE(neighbour.count(), 0);
        QVERIFY(!label_->hasFocus());
    }

    // The label keeps its place and takes the size of its text, also after a change of font.
    void autoSizeFollowsText() {
        const QSize before = label_->size();
        label_->setText(label_->text() + QStringLiteral(" и ещё"));
        QVERIFY(label_->width() > before.width());
        QFont bigger = label_->font();
        bigger.setPixelSize(40);
        label_->setFont(bigger);
        QVERIFY(label_->height() > before.height());
        QCOMPARE(label_->size(), label_->sizeHint());
        QCOMPARE(label_->pos(), QPoint(20, 20));
    }

    void onlyWebAndMailTargetsAreHandedOn_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://tolvarin.org/forum/" << true;
        QTest::newRow("http") << "http://tolvarin.org" << true;
        QTest::newRow("scheme in capitals") << "HTTPS://tolvarin.org/" << true;
        QTest::newRow("mailto") << "mailto:dev@tolvarin.org" << true;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("bare path") << "/usr/bin/xterm" << false;
        QTest::newRow("no scheme") << "tolvarin.org" << false;
        QTest::newRow("ftp") << "ftp://tolvarin.org/udm.doc" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("web address without host") << "https://" << false;
        QTest::newRow("mailto without address") << "mailto:" << false;
        QTest::newRow("blank inside") << "https://tolvarin .org/" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyWebAndMailTargetsAreHandedOn() {
        QFETCH(QString, target);
        QFETCH(bool, opened);
        OpenedTargets desktop;
        controls::openTarget(target);
        QCOMPARE(desktop.urls.size(), opened ? 1u : 0u);
        if (opened) QCOMPARE(desktop.urls.front(), QUrl(target));
    }
};

QTEST_MAIN(LinkLabelTest)
#include "link_label_test.moc"
