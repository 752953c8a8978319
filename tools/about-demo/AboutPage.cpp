#include "tools/about-demo/AboutPage.h"

#include "LinkTargets.h"
#include "platform/controls/Resources.h"
#include "platform/controls/Shell.h"
#include "resources/Credits.h"

using controls::TImage;
using controls::TLabel;
using controls::TMemo;

namespace {

QFont tahoma(int pixels, bool underline = false) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setUnderline(underline);
    return font;
}

TLabel* label(QWidget* page, const char* name, int left, int top, const QString& text,
              const QFont& font, const QString& target = {}) {
    auto* l = new TLabel(page);
    l->setObjectName(QLatin1String(name));
    l->move(left, top);
    l->setFont(font);
    l->setText(text);
    if (!target.isEmpty()) {
        l->setCursor(Qt::PointingHandCursor);
        QObject::connect(l, &TLabel::clicked, l, [target] { controls::openTarget(target); });
    }
    return l;
}

TMemo* creditMemo(QWidget* page, const char* name, const QRect& geometry, const QString& text) {
    auto* m = new TMemo(page);
    m->setObjectName(QLatin1String(name));
    m->setGeometry(geometry);
    m->setReadOnly(true);
    m->setBorderStyle(TMemo::bsNone);
    m->setColor(TMemo::clBtnFace);
    m->setWordWrap(true);
    m->setScrollBars(TMemo::ssNone);
    m->setPlainText(text);
    return m;
}

}  // namespace

AboutPage buildAboutPage(QWidget* page) {
    const QFont big = tahoma(21);
    const QFont medium = tahoma(16);
    const QFont small = page->font();
    AboutPage p;
    p.Label3 = label(page, "Label3", 16, 24, QStringLiteral("Сайт программы: ") + ProgramSiteUrl,
                     tahoma(21, true), ProgramSiteUrl);
    p.Label4 =
        label(page, "Label4", 16, 64, QStringLiteral("Обсудить на форуме"), big, ForumPageUrl);
    p.Label5 =
        label(page, "Label5", 16, 104, QStringLiteral("Написать письмо разработчикам: "), big);
    p.Label6 = label(page, "Label6", 220, 135,
                     QStringLiteral("по вопросам функционирования программного  обеспечения"),
                     medium, DevelopersMailUrl);
    p.Label7 = label(page, "Label7", 220, 160, QStringLiteral("по содержанию словаря"), medium,
                     DictionaryMailUrl);
    p.Label8 = label(page, "Label8", 447, 24, PartnerSiteUrl, tahoma(21, true), PartnerSiteUrl);

    p.Image1 = new TImage(page);
    p.Image1->setObjectName(QStringLiteral("Image1"));
    p.Image1->setGeometry(300, 210, 300, 200);
    p.Image1->setAutoSize(true);
    p.Image1->setCenter(true);
    p.Image1->setPictureFile(controls::kFlagPicture);

    p.Label9 = label(page, "Label9", 696, 487, QStringLiteral("Скачать PDF версию словаря "), small,
                     PdfPageUrl);
    p.Label10 = label(page, "Label10", 696, 506, QStringLiteral("Скачать .doc версию словаря"),
                      small, DocFileUrl);
    p.Label11 = label(page, "Label11", 696, 525, QStringLiteral("Курсы удмуртского языка"), small,
                      CoursesMailUrl);
    p.Memo1 = creditMemo(page, "Memo1", QRect(3, 528, 649, 89), Memo1Text);
    p.Memo2 = creditMemo(page, "Memo2", QRect(3, 487, 649, 42), Memo2Text);
    return p;
}
