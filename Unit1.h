#pragma once

#include <QChar>
#include <QObject>

#include "platform/controls/TForm.h"
#include "platform/db/DataChangeLink.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADOTable.h"
#include "platform/db/TDataSource.h"
#include "ui_Unit1.h"

// The main window. Its controls, their layout and which handler each event runs come from
// resources/Unit1.ui; the data components are declared here and set up from data/.
//
// The controls by name, as the window shows them:
//   PageControl1  the three pages, one tab each
//   TabSheet1     page "Удмуртско-русский": Udmurt headwords to their articles
//   GroupBox1     its frame "Поиск" around the search box and the list
//   Edit2         search box: the list narrows to headwords that begin with it, on every key
//   DBGrid1       list of Udmurt headwords (column Udm)
//   GroupBox4     its frame "Результат" around the headword and the article
//   Label2        the current entry's headword, in red, above the article
//   DBMemo2       the current entry's article (column memo), edited in place
//   TabSheet2     page "Русско-удмуртский": a word searched inside the Russian text
//   GroupBox2     its frame "Поиск" around the search box, the button and the list
//   Edit1         search box: Enter searches, as Button1 does
//   Button1       button "поиск": shows the entries whose Russian text holds Edit1's text
//   DBGrid2       list of the Russian words of the entries found (column rus)
//   GroupBox3     its frame "Результат" around the headword and the article
//   Label1        the current entry's headword, in red, above the article
//   DBMemo1       the current entry's article (column memo), edited in place
//   StatusBar1    status bar along the bottom of the window
//   TabSheet3     page "О программе": credits and links
//   Label3        link: "Сайт программы: " and the program's site
//   Label4        link "Обсудить на форуме": the forum page
//   Label5        text "Написать письмо разработчикам:" above the two mail links
//   Label6        mail link to the developers, on how the program works
//   Label7        mail link to the dictionary's makers, on its content
//   Label8        link: the partner site's address
//   Image1        the flag picture
//   Label9        link "Скачать PDF версию словаря": the PDF edition's page
//   Label10       link "Скачать .doc версию словаря": the .doc edition
//   Label11       mail link "Курсы удмуртского языка": the Udmurt language courses
//   Memo1         read-only text: the printed dictionary the content comes from
//   Memo2         read-only text: who made the program
class TForm1 : public controls::TForm, public Ui_TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    db::TADOConnection ADOConnection1{"ADOConnection1"};
    db::TADOTable ADOTable1{"ADOTable1"};
    db::TDataSource DataSource1{"DataSource1"};

public slots:
    void FormActivate(QObject* Sender);
    void PageControl1Change(QObject* Sender);
    void Edit2Change(QObject* Sender);
    void DBMemo2Change(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Edit1KeyPress(QObject* Sender, QChar& Key);
    void DBMemo1Change(QObject* Sender);
    void Label3Click(QObject* Sender = nullptr);
    void Label4Click(QObject* Sender = nullptr);
    void Label6Click(QObject* Sender = nullptr);
    void Label7Click(QObject* Sender = nullptr);
    void Label8Click(QObject* Sender = nullptr);
    void Label9Click(QObject* Sender = nullptr);
    void Label10Click(QObject* Sender = nullptr);
    void Label11Click(QObject* Sender = nullptr);

private:
    // Every change of the current entry: both headword labels show its headword, also when
    // the new entry's article is the same text as the previous one's.
    void DataSource1DataChange(db::TField* Field);

    db::DataChangeLink dataSource1Events_;
};

extern TForm1* Form1;
