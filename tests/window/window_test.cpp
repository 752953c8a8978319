// The main window's application object and start-up, and where and how its controls are laid
// out and drawn, over a fixture dictionary.

#include <QFontInfo>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <stdexcept>

#include "dictionary/Schema.h"
#include "platform/controls/ErrorText.h"
#include "platform/controls/TApplication.h"
#include "tests/window/EntryTestSupport.h"

using controls::TDBGrid;
using windowtest::allUdm;
using windowtest::Boxes;
using windowtest::expectCurrent;
using windowtest::headword;
using windowtest::listed;
using windowtest::pressRow;
using windowtest::type;
using windowtest::Window;

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect"))); }

    // --- The application object.

    void titleFollowsTheExecutableName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/tolvarin"
                               << "tolvarin";
        QTest::newRow("extension") << "C:/Program/Project1.exe"
                                   << "Project1";
        QTest::newRow("capitals") << "TOLVARIN"
                                  << "Tolvarin";
        QTest::newRow("cyrillic") << "/opt/ТОЛВАРИН.bin"
                                  << "Толварин";
        QTest::newRow("first full stop") << "a.b.c"
                                         << "a";
        QTest::newRow("leading full stop") << ".hidden"
                                           << "";
    }
    void titleFollowsTheExecutableName() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(controls::titleFromExecutable(path), title);
    }

    void fullStopRule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Disk full"
                                << "Disk full.";
        QTest::newRow("cyrillic") << "Нет файла ӧ"
                                  << "Нет файла ӧ.";
        QTest::newRow("digit") << "Error 42"
                               << "Error 42.";
        QTest::newRow("colon") << "Reason:"
                               << "Reason:.";
        QTest::newRow("question") << "Why?"
                                  << "Why?.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("exclamation") << "Stop!"
                                     << "Stop!";
        QTest::newRow("comma") << "and,"
                               << "and,";
        QTest::newRow("parenthesis") << "(note)"
                                     << "(note)";
        QTest::newRow("hyphen") << "end -"
                                << "end -";
        QTest::newRow("blank") << "trailing "
                               << "trailing ";
        QTest::newRow("line break") << "two\nlines\n"
                                    << "two\nlines\n";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullStopRule() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Boxes boxes;
        controls::Application->ShowException(
            std::make_exception_ptr(std::runtime_error(message.toStdString())));
        QCOMPARE(boxes.shown.size(), size_t(1));
        QCOMPARE(boxes.shown[0].text, shown);
        QCOMPARE(boxes.shown[0].caption, controls::Application->Title());
        QCOMPARE(boxes.shown[0].icon, controls::MessageRequest::Error);
        QCOMPARE(boxes.shown[0].buttons, QStringList{"OK"});
    }

    void innermostNonEmptyMessageIsShown() {
        const auto nested = [](const char* outer, const char* middle, const char* inner) {
            try {
                try {
                    try {
                        throw std::runtime_error(inner);
                    } catch (...) {
                        std::throw_with_nested(std::runtime_error(middle));
                    }
                } catch (...) {
                    std::throw_with_nested(std::runtime_error(outer));
                }
            } catch (...) {
                return controls::errorMessage(std::current_exception());
            }
            return QString();
        };
        QCOMPARE(nested("outer", "middle", "inner"), QString("inner"));
        QCOMPARE(nested("outer", "middle", ""), QString("middle"));
        QCOMPARE(nested("outer", "", ""), QString("outer"));
    }

    void silentAbortShowsNothing() {
        Boxes boxes;
        controls::Application->ShowException(std::make_exception_ptr(controls::EAbort()));
        QVERIFY(boxes.shown.empty());
    }

    void errorEscapingTheBuildStopsTheStart() {
        struct BrokenForm : QWidget {
            BrokenForm() { throw std::logic_error("the layout cannot be read"); }
        };
        Boxes boxes;
        BrokenForm* form = nullptr;
        controls::Application->CreateForm(form);
        QVERIFY(form == nullptr);
        QCOMPARE(boxes.shown.size(), size_t(1));
        QCOMPARE(boxes.shown[0].caption, QString("Application Error"));
        const QRegularExpression expected(
            QStringLiteral("^Exception std::logic_error in module window_test at [0-9A-F]{8}\\.\n"
                           "the layout cannot be read\\.$"));
        QVERIFY2(expected.match(boxes.shown[0].text).hasMatch(), qPrintable(boxes.shown[0].text));
        QCOMPARE(controls::Application->Run(), 1);
    }

    // --- Start-up.

    void startShowsTheFirstEntryAndActivatesOnce() {
        Boxes boxes;
        Window w;
        QSignalSpy activations(&*w, SIGNAL(OnActivate(QObject*)));
        // The memos took up the first entry while the window was built; their change events
        // set the labels.
        QCOMPARE(w->Label2->text(), headword(0));
        QVERIFY(w.showActive());
        QCOMPARE(activations.count(), 1);
        QCOMPARE(w->PageControl1->ActivePage(), w->TabSheet1);
        QCOMPARE(QApplication::focusWidget(), w->PageControl1->tabBar());
        QCOMPARE(w->ADOTable1.RecNo(), 1);
        expectCurrent(*w, 0, 0);
        QCOMPARE(w->DBMemo2->document()->blockCount(), 3);  // CR LF: a line break
        QCOMPARE(listed(w->DBGrid1), allUdm());

        // Another window takes the activation and gives it back: no second activation.
        pressRow(w->DBGrid1, 3);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&*w));
        QCOMPARE(activations.count(), 1);
        QCOMPARE(w->ADOTable1.RecNo(), 4);
        QVERIFY(boxes.shown.empty());
    }

    void startRequestsForMaximizedAndMinimized() {
        Window maximized;
        controls::TApplication::showForm(&*maximized, controls::TApplication::ShowMaximized);
        QVERIFY(QTest::qWaitForWindowExposed(&*maximized));
        QVERIFY(maximized->windowState() & Qt::WindowMaximized);
        QCOMPARE(maximized->GroupBox1->pos(), QPoint(3, 3));

        Window minimized;
        QSignalSpy activations(&*minimized, SIGNAL(OnActivate(QObject*)));
        controls::TApplication::showForm(&*minimized,
                                         controls::TApplication::ShowMinimizedNoActivate);
        QTest::qWait(50);
        QVERIFY(minimized->windowState() & Qt::WindowMinimized);
        // The offscreen platform activates every window it shows, minimized or not, so that
        // the form is activated only when the user brings the window up cannot be seen here:
        // desktop_test checks it with a window manager.
        minimized->showNormal();
        minimized->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&*minimized));
        QCOMPARE(activations.count(), 1);
    }

    void closingTheWindowEndsWithExitCodeZero() {
        testsupport::TempDir folder;
        windowtest::writeDictionary(folder.path());
        TForm1* form = nullptr;
        {
            windowtest::WorkingDirectory cwd(folder.path());
            controls::Application->CreateForm(form);
        }
        QVERIFY(form != nullptr);
        QTimer::singleShot(0, form, [form] { form->close(); });
        QCOMPARE(controls::Application->Run(), 0);
        QVERIFY(!form->isVisible());
    }

    void missingOrCorruptFileGivesTheErrorBoxesInOrder_data() {
        QTest::addColumn<int>("content");
        QTest::addColumn<QString>("engineMessage");
        QTest::newRow("missing") << int(Window::NoFile) << "Could not find file '%1'.";
        QTest::newRow("corrupt") << int(Window::Corrupt) << "Unrecognized database format '%1'.";
    }
    void missingOrCorruptFileGivesTheErrorBoxesInOrder() {
        QFETCH(int, content);
        QFETCH(QString, engineMessage);
        Boxes boxes;
        Window w{Window::Content(content)};
        // The connection and then the table each report the engine's failure, for the bare
        // name resolved against the working folder.
        const QString file = QString::fromStdString((w.folder() / "udm.vrk").string());
        QCOMPARE(boxes.texts(), (QStringList{engineMessage.arg(file), engineMessage.arg(file)}));
        QVERIFY(w.showActive());
        QCOMPARE(boxes.texts().value(2),
                 QString("ADOTable1: Cannot perform this operation on a closed dataset."));
        // Usable: empty lists and memos; the searches report or record as they do.
        QCOMPARE(w->DBGrid1->shownRowCount(), 1);
        QCOMPARE(w->DBGrid1->marker(), TDBGrid::NoMarker);
        QCOMPARE(w->DBMemo2->text(), QString());
        w->Edit2->setFocus();
        type(w->Edit2, "к");
        QCOMPARE(boxes.texts().value(3), QString("ADOTable1: Field '%1' not found.")
                                             .arg(QString::fromUtf16(dictionary::kUdmAsAsked)));
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(boxes.shown.size(), size_t(4));
        for (const auto& shown : boxes.shown)
            QCOMPARE(shown.caption, controls::Application->Title());
    }

    // --- Layout and look.

    void windowAndControlsSitWhereTheDescriptionPutsThem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(3, 3, 270, 574);
        QTest::newRow("DBGrid1") << "DBGrid1" << QRect(3, 48, 259, 515);
        QTest::newRow("Edit2") << "Edit2" << QRect(3, 21, 256, 21);
        QTest::newRow("GroupBox4") << "GroupBox4" << QRect(279, 3, 562, 574);
        QTest::newRow("DBMemo2") << "DBMemo2" << QRect(3, 48, 556, 516);
        QTest::newRow("GroupBox2") << "GroupBox2" << QRect(3, 3, 270, 566);
        QTest::newRow("DBGrid2") << "DBGrid2" << QRect(8, 50, 259, 515);
        QTest::newRow("Edit1") << "Edit1" << QRect(8, 21, 177, 21);
        QTest::newRow("Button1") << "Button1" << QRect(185, 19, 75, 25);
        QTest::newRow("GroupBox3") << "GroupBox3" << QRect(279, 3, 562, 566);
        QTest::newRow("DBMemo1") << "DBMemo1" << QRect(3, 48, 556, 499);
        QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 602, 867, 19);
        QTest::newRow("Image1") << "Image1" << QRect(300, 210, 300, 200);
        QTest::newRow("Memo2") << "Memo2" << QRect(3, 487, 649, 42);
        QTest::newRow("Memo1") << "Memo1" << QRect(3, 528, 649, 89);
    }
    void windowAndControlsSitWhereTheDescriptionPutsThem() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        Window w;
        QCOMPARE(w->size(), QSize(875, 649));
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(w->TabSheet1->size(), QSize(867, 621));
        QCOMPARE(w->findChild<QWidget*>(name)->geometry(), geometry);
    }

    void windowIsCentredOnTheWholeDesktop_data() {
        QTest::addColumn<QRect>("desktop");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("one monitor") << QRect(0, 0, 1920, 1080) << QPoint(523, 216);
        QTest::newRow("two side by side") << QRect(0, 0, 3840, 1080) << QPoint(1483, 216);
        QTest::newRow("left of the primary") << QRect(-1920, 0, 3840, 1080) << QPoint(-437, 216);
        QTest::newRow("odd sizes") << QRect(0, 0, 1281, 801) << QPoint(203, 76);
        QTest::newRow("narrow and low") << QRect(10, 20, 800, 600) << QPoint(10, 20);
    }
    void windowIsCentredOnTheWholeDesktop() {
        QFETCH(QRect, desktop);
        QFETCH(QPoint, topLeft);
        QCOMPARE(controls::TForm::centredOn(desktop, QSize(875, 649)), topLeft);
    }

    void fontsCoverCyrillicAndUdmurtLetters() {
        Window w;
        QCOMPARE(w->font().pixelSize(), 11);
        QCOMPARE(w->Edit2->font().pixelSize(), 11);
        QCOMPARE(w->DBGrid1->font().pixelSize(), 13);
        QCOMPARE(w->Label2->font().pixelSize(), 16);
        QVERIFY(w->Label2->font().bold());
        QCOMPARE(w->Label2->palette().color(QPalette::WindowText), QColor(Qt::red));
        QCOMPARE(w->Label3->font().pixelSize(), 21);
        QVERIFY(w->Label3->font().underline());
        QVERIFY(!w->Label4->font().underline());
        for (QWidget* control : {static_cast<QWidget*>(&*w), static_cast<QWidget*>(w->DBGrid1),
                                 static_cast<QWidget*>(w->Label2)}) {
            QCOMPARE(QFontInfo(control->font()).family(), QString("DejaVu Sans"));
            for (const QChar letter : QString("ӝӟӥӧӵЖжЯя"))
                QVERIFY(control->fontMetrics().inFont(letter));
        }
    }

    void listsShowOneColumnWithoutHeaderCutAtTheEdge() {
        Window w;
        QVERIFY(w.showActive());
        const int digit = w->DBGrid1->fontMetrics().horizontalAdvance(QChar(u'0'));
        QCOMPARE(w->DBGrid1->visibleFieldName(), QString::fromUtf16(dictionary::kUdm));
        QCOMPARE(w->DBGrid1->visibleColumnWidth(), 255 * digit + 4);
        QCOMPARE(w->DBGrid2->visibleFieldName(), QString::fromUtf16(dictionary::kRus));
        QCOMPARE(w->DBGrid2->visibleColumnWidth(), 1250);
        QCOMPARE(w->DBGrid1->rowRect(0).top(), 0);  // no header row
        QCOMPARE(w->DBGrid1->cellText(0), headword(0));
        QVERIFY(!w->DBGrid2->horizontalScrollBar()->isVisible());
        QVERIFY(w->DBGrid1->verticalScrollBar()->isVisible());
    }

    void currentRowIsHighlightedAlsoWithoutFocus() {
        Window w;
        QVERIFY(w.showActive());
        pressRow(w->DBGrid1, 2);
        w->Edit2->setFocus();
        QVERIFY(!w->DBGrid1->hasFocus());
        const QImage image = w->DBGrid1->viewport()->grab().toImage();
        const int x = w->DBGrid1->viewport()->width() - 4;
        const QColor highlight = w->DBGrid1->palette().color(QPalette::Active, QPalette::Highlight);
        QCOMPARE(image.pixelColor(x, w->DBGrid1->rowRect(2).center().y()), highlight);
        QVERIFY(image.pixelColor(x, w->DBGrid1->rowRect(1).center().y()) != highlight);
        // The marker column holds the arrow on the current row only.
        const auto darkIn = [&](int row) {
            const QRect cell(0, w->DBGrid1->rowRect(row).top(), TDBGrid::kIndicatorWidth,
                             w->DBGrid1->rowHeight());
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left() + 1; x < cell.right(); ++x)
                    if (image.pixelColor(x, y).lightness() < 60) return true;
            return false;
        };
        QVERIFY(darkIn(2));
        QVERIFY(!darkIn(1));
    }

    void scrollBarShowsTheCursor() {
        Window w;
        QVERIFY(w.showActive());
        QScrollBar* bar = w->DBGrid1->verticalScrollBar();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->value(), 1);
        pressRow(w->DBGrid1, 6);
        QCOMPARE(bar->value(), 7);
        // The list moves when the dragged thumb is released, to the entry of that number.
        bar->setSliderDown(true);
        bar->setSliderPosition(3);
        QCOMPARE(w->ADOTable1.RecNo(), 7);
        bar->setSliderDown(false);
        QCOMPARE(w->ADOTable1.RecNo(), 3);
        expectCurrent(*w, 2, 2);

        // With a filter on, the thumb has five places: first, in between, last.
        w->Edit2->setFocus();
        type(w->Edit2, "к");
        QCOMPARE(bar->maximum() - bar->minimum(), 4);
        QCOMPARE(bar->value(), bar->minimum());
        QTest::keyClick(w->DBGrid1, Qt::Key_End);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(w->DBGrid1, Qt::Key_Up);
        QCOMPARE(bar->value(), bar->minimum() + 2);
    }
};

int main(int argc, char** argv) {
    return windowtest::runTests<WindowTest>(argc, argv);
}

#include "window_test.moc"
