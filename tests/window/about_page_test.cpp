// The About page of the main window as a user meets it: eight links that open their targets
// once per click, two credit memos that are, with the tab row, the only stops of the Tab key,
// and the flag shown unscaled.

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include <memory>

#include "app/Credits.h"
#include "app/LinkTargets.h"
#include "tests/controls/ControlsTestSupport.h"
#include "tests/window/WindowTestSupport.h"

using controls::TLabel;
using controls::TMemo;

class AboutPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<windowtest::Window> window_;
    TForm1* about_ = nullptr;
    QWidget* page_ = nullptr;

    QRgb face() const { return page_->palette().color(QPalette::Window).rgb(); }
    void typeInto(QWidget* w, const QString& text) {
        for (QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }

private slots:
    void init() {
        window_ = std::make_unique<windowtest::Window>();
        about_ = &**window_;
        QVERIFY(window_->showActive());
        about_->PageControl1->setActivePage(about_->TabSheet3);
        page_ = about_->TabSheet3;
        QCOMPARE(page_->size(), QSize(867, 621));
        about_->Memo1->setFocus();
    }
    void cleanup() {
        window_.reset();
        about_ = nullptr;
        page_ = nullptr;
    }

    void controlsAreCreatedInTheWindowsOrder() {
        QStringList names;
        for (QObject* child : page_->children())
            if (child->isWidgetType()) names << child->objectName();
        QCOMPARE(names, QStringList({"Label3", "Label4", "Label5", "Label6", "Label7", "Label8",
                                     "Image1", "Label9", "Label10", "Label11", "Memo1", "Memo2"}));
        QCOMPARE(about_->Label3->text(), QStringLiteral("Сайт программы: ") + ProgramSiteUrl);
        QCOMPARE(about_->Label8->text(), PartnerSiteUrl);
    }

    void eachLinkOpensItsTargetOnce_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("target");
        QTest::newRow("Label3") << "Label3" << ProgramSiteUrl;
        QTest::newRow("Label4") << "Label4" << ForumPageUrl;
        QTest::newRow("Label6") << "Label6" << DevelopersMailUrl;
        QTest::newRow("Label7") << "Label7" << DictionaryMailUrl;
        QTest::newRow("Label8") << "Label8" << PartnerSiteUrl;
        QTest::newRow("Label9") << "Label9" << PdfPageUrl;
        QTest::newRow("Label10") << "Label10" << DocFileUrl;
        QTest::newRow("Label11") << "Label11" << CoursesMailUrl;
    }
    void eachLinkOpensItsTargetOnce() {
        QFETCH(QString, label);
        QFETCH(QString, target);
        auto* link = page_->findChild<TLabel*>(label);
        QVERIFY(link);
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        const QPoint middle = link->rect().center();
        OpenedTargets desktop;

        mouse::click(link, middle);
        QCOMPARE(desktop.urls, std::vector<QUrl>{QUrl(target)});
        mouse::doubleClick(link, middle);
        QCOMPARE(desktop.urls.size(), 2u);
        mouse::press(link, middle);
        mouse::release(link, QPoint(link->width() / 2, link->height() + 8));
        QCOMPARE(desktop.urls.size(), 2u);
        QCOMPARE(desktop.urls.back(), QUrl(target));
    }

    void otherControlsOpenNothing() {
        OpenedTargets desktop;
        for (QWidget* w : std::initializer_list<QWidget*>{about_->Label5, about_->Image1,
                                                          about_->Memo1, about_->Memo2}) {
            mouse::click(w, QPoint(5, 5));
            QVERIFY2(w->cursor().shape() != Qt::PointingHandCursor, qPrintable(w->objectName()));
        }
        QVERIFY(desktop.urls.empty());
        QCOMPARE(QApplication::focusWidget(), about_->Memo2);
    }

    // Tab moves between the memos and the tab row only; the labels and the picture are never
    // stops.
    void tabStopsAreTheTwoMemosAndTheTabRow() {
        QCOMPARE(QApplication::focusWidget(), about_->Memo1);
        const QString before = about_->Memo1->toPlainText();
        QTest::keyClick(about_->Memo1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), about_->Memo2);
        QTest::keyClick(about_->Memo2, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), about_->PageControl1->tabBar());
        QTest::keyClick(about_->PageControl1->tabBar(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), about_->Memo1);
        QTest::keyClick(about_->Memo1, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), about_->PageControl1->tabBar());
        QCOMPARE(about_->Memo1->toPlainText(), before);
    }

    void creditsHaveTheirFixedLines() {
        const QStringList lines = about_->Memo1->toPlainText().split(u'\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.first(), QStringLiteral("Основано на тексте Удмуртско-русского словаря: "));
        QCOMPARE(lines.last(), QStringLiteral("Словарь содержит дополнения."));
        QCOMPARE(about_->Memo2->toPlainText().split(u'\n').size(), 2);
    }

    void memosCannotBeChanged_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter") << int(Qt::Key_unknown) << int(Qt::NoModifier) << "ӧ";
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << "";
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << "";
        QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << "";
        QTest::newRow("cut") << int(Qt::Key_X) << int(Qt::ControlModifier) << "";
        QTest::newRow("paste") << int(Qt::Key_V) << int(Qt::ControlModifier) << "";
    }
    void memosCannotBeChanged() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QGuiApplication::clipboard()->setText(QStringLiteral("вставка"));
        for (TMemo* memo : {about_->Memo1, about_->Memo2}) {
            memo->setFocus();
            const QString before = memo->toPlainText();
            QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier);
            if (text.isEmpty())
                QTest::keyClick(memo, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            else
                typeInto(memo, text);
            QCOMPARE(memo->toPlainText(), before);
        }
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("вставка"));
    }

    void memoTextCanBeSelectedAndCopied() {
        TMemo* memo = about_->Memo1;
        QTest::keyClick(memo, Qt::Key_Down);
        QTest::keyClick(memo, Qt::Key_Home);
        QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
        const QString line2 = memo->toPlainText().split(u'\n').at(1);
        QCOMPARE(QGuiApplication::clipboard()->text(), line2);

        // And with the mouse: a drag over the first line selects part of it.
        QVERIFY(memo->hasFocus());
        const QRect first = memo->cursorRect(QTextCursor(memo->document()));
        mouse::press(memo->viewport(), first.center());
        QTest::mouseMove(memo->window()->windowHandle(),
                         mouse::inWindow(memo->viewport(), first.center() + QPoint(120, 0)));
        mouse::release(memo->viewport(), first.center() + QPoint(120, 0));
        QVERIFY(QStringLiteral("Основано").startsWith(memo->textCursor().selectedText().left(3)));
        QVERIFY(memo->textCursor().selectedText().size() > 5);
    }

    // Borderless on the face colour: the corners of each memo are the page's own colour.
    void memosLieFlatOnThePage() {
        const QImage shot = page_->grab().toImage();
        for (TMemo* memo : {about_->Memo1, about_->Memo2}) {
            QCOMPARE(memo->frameWidth(), 0);
            QVERIFY(!memo->verticalScrollBar()->isVisible());
            const QRect r = memo->geometry();
            for (QPoint corner : {r.topRight(), r.bottomLeft(), r.bottomRight()})
                QCOMPARE(shot.pixel(corner), face());
        }
    }

    void flagIsShownUnscaledAtItsPlace() {
        QCOMPARE(about_->Image1->geometry(), QRect(300, 210, 300, 200));
        const QImage shot = page_->grab().toImage();
        QCOMPARE(qGray(shot.pixel(300, 300)), 0);
        QCOMPARE(qGray(shot.pixel(450, 215)), 255);
        QCOMPARE(shot.pixel(299, 300), face());
        QCOMPARE(shot.pixel(600, 300), face());
        QCOMPARE(shot.pixel(450, 209), face());
        QCOMPARE(shot.pixel(450, 410), face());
        QVERIFY(qRed(shot.pixel(450, 310)) > 180 && qGreen(shot.pixel(450, 310)) < 80);
    }
};

int main(int argc, char** argv) {
    return windowtest::runTests<AboutPageTest>(argc, argv);
}
#include "about_page_test.moc"
