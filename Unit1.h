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
