// Shows the About page's controls alone, at the window's page size, or grabs them to a PNG:
//   about-demo [--grab FILE]

#include <QApplication>
#include <QFont>
#include <QStringList>

#include <cstdio>

#include "platform/controls/Resources.h"
#include "tools/about-demo/AboutPage.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The window names Tahoma; DejaVu Sans covers Cyrillic and the Udmurt letters.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans")});

    QWidget page;
    page.setWindowTitle(QStringLiteral("Tolvarin — О программе"));
    page.setWindowIcon(controls::mainIcon());
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    page.setFont(font);
    page.setFixedSize(867, 621);
    buildAboutPage(&page);

    const QStringList args = app.arguments();
    const qsizetype grab = args.indexOf(QStringLiteral("--grab"));
    if (grab >= 0) {
        if (grab + 1 >= args.size()) {
            std::fprintf(stderr, "usage: about-demo [--grab FILE]\n");
            return 2;
        }
        page.show();
        QApplication::processEvents();
        return page.grab().save(args[grab + 1], "PNG") ? 0 : 1;
    }
    page.show();
    return app.exec();
}
