#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Unit1.h"
#include "app/Identity.h"
#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/create/Creator.h"
#include "platform/controls/TApplication.h"
#include "tests/support/TestSupport.h"

namespace windowtest {

namespace fs = std::filesystem;

struct Entry {
    QString udm, rus, memo;
};

// The fixture dictionary, in the engine's row order. Articles break lines with CR LF; two
// neighbours share their article; one headword holds an ampersand.
inline const std::vector<Entry>& entries() {
    static const std::vector<Entry> list = {
        {"кыл", "язык, слово", "кыл сущ.\r\n1) язык\r\n2) слово"},
        {"кылбур", "слово", "кылбур сущ. слово, речь"},
        {"кыре", "плохо", "кыре нареч. плохо"},
        {"ӝуж", "высокий", "ӝуж прил. высокий"},
        {"ӟеч", "хороший, добрый", "ӟеч прил. хороший"},
        {"кыӵе", "какой", "кыӵе мест. какой"},
        {"ӧс", "дверь", "дверь (общая статья)"},
        {"ӧсэ", "дверь его", "дверь (общая статья)"},
        {"A&B", "амперсанд", "статья с амперсандом"},
        {"шуд", "счастье", "шуд сущ. счастье"},
    };
    return list;
}

// Writes udm.vrk with the fixture entries into `folder`, in a table made as `table` says.
inline void writeDictionary(const fs::path& folder, const jet::NewTable& table) {
    auto next = std::make_shared<size_t>(0);
    jet::RowSource rows = [next](std::vector<jet::Value>& row) {
        if (*next >= entries().size()) return false;
        const Entry& e = entries()[(*next)++];
        row = {jet::Null{}, e.udm.toStdU16String(), e.rus.toStdU16String(),
               e.memo.toStdU16String()};
        return true;
    };
    jet::createDatabase((folder / "udm.vrk").string(), {table}, {rows});
}

inline void writeDictionary(const fs::path& folder) {
    writeDictionary(folder, dictionary::newTable());
}

// Makes `folder` the working directory while alive.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~WorkingDirectory() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

// The main window built in a temporary working folder. `content` chooses what udm.vrk is.
class Window {
public:
    enum Content { Dictionary, NoFile, Corrupt };

    explicit Window(Content content = Dictionary) {
        if (content == Dictionary) writeDictionary(dir_.path());
        if (content == Corrupt) testsupport::writeFile(dir_ / "udm.vrk", std::string(8192, '\x5a'));
        build();
    }
    // `prepare` fills the working folder before the window is built.
    explicit Window(const std::function<void(const fs::path& folder)>& prepare) {
        prepare(dir_.path());
        build();
    }

    const fs::path& folder() const { return dir_.path(); }
    TForm1* operator->() const { return form_.get(); }
    TForm1& operator*() const { return *form_; }

    // Shows the window and waits until it has the activation.
    bool showActive() {
        form_->show();
        form_->activateWindow();
        return QTest::qWaitForWindowActive(form_.get());
    }

private:
    void build() {
        WorkingDirectory cwd(dir_.path());
        form_ = std::make_unique<TForm1>();
    }

    testsupport::TempDir dir_;
    std::unique_ptr<TForm1> form_;
};

// Every row as the file holds it now: headword, Russian words and article as text, "<null>" for
// Null.
inline std::vector<QStringList> storedRows(const fs::path& folder) {
    const auto database = jet::Database::open((folder / "udm.vrk").string());
    std::vector<QStringList> out;
    for (const auto& row : database->readAll(database->table(dictionary::kTable))) {
        QStringList fields;
        for (size_t i = 1; i < 4; ++i)
            fields << (jet::isNull(row[i])
                           ? QStringLiteral("<null>")
                           : QString::fromStdU16String(std::get<std::u16string>(row[i])));
        out.push_back(fields);
    }
    return out;
}

// The articles as the file holds them now.
inline QStringList storedArticles(const fs::path& folder) {
    QStringList out;
    for (const QStringList& row : storedRows(folder))
        out << row[2];
    return out;
}

// Types `text` character by character, as key presses on the focused widget would.
inline void type(QWidget* widget, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// What the user would have been shown in message boxes.
struct Shown {
    QString caption;
    QString text;
    controls::MessageRequest::Icon icon;
    QStringList buttons;
    int defaultButton;
    bool centreOnScreen;
};

class Boxes {
public:
    Boxes() {
        controls::Application->setPresenter([this](const controls::MessageRequest& request) {
            shown.push_back({request.caption, request.text, request.icon, request.buttons,
                             request.defaultButton, request.centreOnScreen});
            return answer;
        });
    }
    ~Boxes() { controls::Application->setPresenter({}); }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;

    QStringList texts() const {
        QStringList out;
        for (const Shown& s : shown)
            out << s.text;
        return out;
    }

    std::vector<Shown> shown;
    int answer = 0;
};

// The main of a window test program: the application object as the program makes it, the
// offscreen platform's notice about size hints (given on every show) left out.
template <typename Test>
int runTests(int argc, char** argv, const QStringList& extraArguments = {}) {
    controls::TApplication application(argc, argv, app::identity());
    application.Initialize();
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (text.contains(QLatin1String("propagateSizeHints"))) return;
            previous(type, context, text);
        });
    Test test;
    return QTest::qExec(&test, application.arguments() + extraArguments);
}

}  // namespace windowtest
