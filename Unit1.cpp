#include "Unit1.h"

#include "app/Credits.h"
#include "app/LinkTargets.h"
#include "data/ConnectionSettings.h"
#include "data/Criteria.h"
#include "data/EntryTableSettings.h"
#include "dictionary/Schema.h"
#include "platform/controls/Shell.h"
#include "platform/controls/TApplication.h"
#include "platform/db/TField.h"

using controls::handleException;

TForm1* Form1 = nullptr;

namespace {

QString udmOf(const db::TADOTable& table) {
    return QString::fromStdU16String(table.FieldByName(dictionary::kUdmAsAsked).AsString());
}

}  // namespace

TForm1::TForm1(QWidget* parent) : controls::TForm(parent) {
    setupUi(this);
    // Captions and texts that come from the program's settings.
    Label3->setText(QStringLiteral("Сайт программы: ") + ProgramSiteUrl);
    Label8->setText(PartnerSiteUrl);
    Memo1->setPlainText(Memo1Text);
    Memo2->setPlainText(Memo2Text);

    registerComponent(ADOConnection1);
    registerComponent(ADOTable1);
    registerComponent(DataSource1);
    data::applyConnectionSettings(ADOConnection1);
    data::applyEntryTableSettings(ADOTable1, ADOConnection1);
    data::applyDataSourceSettings(DataSource1, ADOTable1);
    dataSource1Events_.onDataChange = [this](db::TField* field) { DataSource1DataChange(field); };
    dataSource1Events_.setDataSource(&DataSource1);

    loadComponents();
}

TForm1::~TForm1() {
    destroyControls();
}

void TForm1::FormActivate(QObject*) try { ADOTable1.setRecNo(1); } catch (...) {
    handleException();
}

void TForm1::PageControl1Change(QObject*) try { ADOTable1.setFiltered(false); } catch (...) {
    handleException();
}

void TForm1::Edit2Change(QObject*) try {
    const QString text = Edit2->text();
    if (text.isEmpty()) {
        ADOTable1.setFiltered(false);
        return;
    }
    ADOTable1.setFiltered(false);
    ADOTable1.setFilter(data::prefixCriterion(text.toStdU16String()));
    ADOTable1.setFiltered(true);
    Label2->setText(udmOf(ADOTable1));
} catch (...) {
    handleException();
}

void TForm1::DBMemo2Change(QObject*) try { Label2->setText(udmOf(ADOTable1)); } catch (...) {
    handleException();
}

void TForm1::Button1Click(QObject*) try {
    ADOTable1.setFiltered(false);
    ADOTable1.setFilter(data::substringCriterion(Edit1->text().toStdU16String()));
    ADOTable1.setFiltered(true);
} catch (...) {
    handleException();
}

void TForm1::Edit1KeyPress(QObject* Sender, QChar& Key) try {
    if (Key == u'\r') Button1Click(Sender);
} catch (...) {
    handleException();
}

void TForm1::DBMemo1Change(QObject*) try { Label1->setText(udmOf(ADOTable1)); } catch (...) {
    handleException();
}

void TForm1::DataSource1DataChange(db::TField* Field) {
    if (Field || !ADOTable1.Active()) return;
    const QString headword = udmOf(ADOTable1);
    Label2->setText(headword);
    Label1->setText(headword);
}

// The link labels hand their targets to the desktop; nothing here can fail.
void TForm1::Label3Click(QObject*) {
    controls::openTarget(ProgramSiteUrl);
}

void TForm1::Label4Click(QObject*) {
    controls::openTarget(ForumPageUrl);
}

void TForm1::Label6Click(QObject*) {
    controls::openTarget(DevelopersMailUrl);
}

void TForm1::Label7Click(QObject*) {
    controls::openTarget(DictionaryMailUrl);
}

void TForm1::Label8Click(QObject*) {
    controls::openTarget(PartnerSiteUrl);
}

void TForm1::Label9Click(QObject*) {
    controls::openTarget(PdfPageUrl);
}

void TForm1::Label10Click(QObject*) {
    controls::openTarget(DocFileUrl);
}

void TForm1::Label11Click(QObject*) {
    controls::openTarget(CoursesMailUrl);
}
