// The main window's speed with generated dictionaries:
//
//   bench_window keys N [--dir D] [--keys K]   key press in Edit2 to the repainted list, memo
//                                              and label, in-process with real key events
//   bench_window startup N [--dir D] [--runs R] start of the process to the first painted window,
//                                              and the resident size then and at its peak
//
// The dictionary D/N/udm.vrk (default D = /tmp/tolvarin-bench-window) is made with the engine's
// creator on first use and kept. Run with QT_QPA_PLATFORM=offscreen, or under Xvfb.

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Unit1.h"
#include "app/Identity.h"
#include "dictionary/Schema.h"
#include "jet/create/Creator.h"
#include "platform/controls/TApplication.h"
#include "platform/db/TField.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return state_ >> 33;
    }
    size_t below(size_t n) { return size_t(next() % n); }

private:
    uint64_t state_;
};

const char16_t* const kSyllables[] = {u"ку", u"ӝу", u"ӟе",  u"ӥд", u"кӧ", u"ӵу", u"ыр", u"ва",
                                      u"лы", u"ми", u"ньы", u"шу", u"тӧ", u"пи", u"гу", u"ӧс",
                                      u"зо", u"ӵо", u"ды",  u"бы", u"ар", u"ин", u"сю", u"эш"};
const char16_t* const kWords[] = {u"дом",    u"вода",   u"высокий",  u"хорошо", u"лес",
                                  u"земля",  u"идти",   u"говорить", u"белый",  u"ночь",
                                  u"солнце", u"дорога", u"старший",  u"брат",   u"мать"};

// Entries shaped like the dictionary's: headwords of one to four syllables, glosses of a few
// words, articles of numbered senses, 50 to 2,000 characters, about 300 on average.
std::vector<jet::Value> makeEntry(Random& r) {
    std::u16string udm;
    for (size_t k = 0, n = 1 + r.below(4); k < n; ++k)
        udm += kSyllables[r.below(std::size(kSyllables))];
    std::u16string rus;
    for (size_t k = 0, n = 1 + r.below(3); k < n; ++k) {
        if (k) rus += u", ";
        rus += kWords[r.below(std::size(kWords))];
    }
    const size_t band = r.below(100);
    const size_t length = band < 35   ? 50 + r.below(70)
                          : band < 65 ? 120 + r.below(130)
                          : band < 85 ? 250 + r.below(250)
                          : band < 95 ? 500 + r.below(500)
                                      : 1000 + r.below(1001);
    std::u16string memo = udm + u" сущ.";
    for (int sense = 1; memo.size() < length; ++sense) {
        memo += u"\r\n" + std::u16string(1, char16_t(u'0' + sense % 10)) + u") ";
        for (size_t k = 0, n = 3 + r.below(8); k < n; ++k)
            memo += std::u16string(kWords[r.below(std::size(kWords))]) + u' ';
    }
    memo.resize(length);
    return {jet::Null{}, udm, rus, memo};
}

fs::path dictionaryFolder(const fs::path& base, size_t entries) {
    const fs::path folder = base / std::to_string(entries);
    if (fs::exists(folder / "udm.vrk")) return folder;
    fs::create_directories(folder);
    std::fprintf(stderr, "creating %s with %zu entries...\n", (folder / "udm.vrk").c_str(),
                 entries);
    auto random = std::make_shared<Random>(entries);
    auto made = std::make_shared<size_t>(0);
    jet::RowSource rows = [=](std::vector<jet::Value>& row) {
        if (*made >= entries) return false;
        ++*made;
        row = makeEntry(*random);
        return true;
    };
    jet::createDatabase((folder / "udm.vrk").string(), {dictionary::newTable()}, {rows});
    return folder;
}

struct Figures {
    double median = 0, p90 = 0, max = 0;
};

Figures figuresOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return {};
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 9 / 10)], ms.back()};
}

// Notes the paint events of the controls a key press must repaint.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::vector<QWidget*> watched) : watched_(std::move(watched)) {
        painted_.assign(watched_.size(), false);
        for (QWidget* w : watched_)
            w->installEventFilter(this);
    }
    void reset() { std::fill(painted_.begin(), painted_.end(), false); }
    // Every control marked in `expected` has painted since reset().
    bool painted(const std::vector<bool>& expected) const {
        for (size_t i = 0; i < painted_.size(); ++i)
            if (expected[i] && !painted_[i]) return false;
        return true;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            for (size_t i = 0; i < watched_.size(); ++i)
                if (watched_[i] == object) painted_[i] = true;
        return false;
    }

private:
    std::vector<QWidget*> watched_;
    std::vector<bool> painted_;
};

void sendKey(QWidget* target, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

int runKeys(const fs::path& folder, int keys) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    auto form = std::make_unique<TForm1>();
    fs::current_path(previous);
    form->show();
    form->activateWindow();
    QApplication::processEvents();
    form->Edit2->setFocus();

    // Prefixes of headwords taken from the table itself, typed and erased letter by letter.
    std::vector<QString> headwords;
    Random random(7);
    const int count = form->ADOTable1.RecordCount();
    for (int i = 0; i < 200; ++i) {
        form->ADOTable1.setRecNo(1 + int(random.below(size_t(count))));
        headwords.push_back(
            QString::fromStdU16String(form->ADOTable1.FieldByName(dictionary::kUdm).AsString()));
    }
    form->ADOTable1.setRecNo(1);

    // Every key changes the view, so the list always repaints; the memo and the label must
    // repaint when their text changed.
    PaintWatch watch({form->DBGrid1->viewport(), form->DBMemo2->viewport(), form->Label2});
    std::vector<double> typing, erasing, handling;
    const auto timed = [&](int key, const QString& text, std::vector<double>& into) {
        QApplication::processEvents();
        const QString memoBefore = form->DBMemo2->text();
        const QString labelBefore = form->Label2->text();
        watch.reset();
        const auto start = Clock::now();
        sendKey(form->Edit2, key, text);
        handling.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        const std::vector<bool> expected = {true, form->DBMemo2->text() != memoBefore,
                                            form->Label2->text() != labelBefore};
        while (!watch.painted(expected) && Clock::now() - start < std::chrono::seconds(5))
            QApplication::processEvents();
        into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    for (size_t h = 0; int(typing.size() + erasing.size()) < keys; ++h) {
        const QString word = headwords[h % headwords.size()];
        const int letters = std::min<int>(int(word.size()), 1 + int(h % 3));
        for (int i = 0; i < letters; ++i)
            timed(Qt::Key_unknown, QString(word[i]), typing);
        for (int i = 0; i < letters; ++i)
            timed(Qt::Key_Backspace, QString(), erasing);
    }
    std::vector<double> all = typing;
    all.insert(all.end(), erasing.begin(), erasing.end());
    const auto print = [&](const char* what, const std::vector<double>& ms) {
        const Figures f = figuresOf(ms);
        std::printf("%-30s %6zu keys  median %7.2f ms  p90 %7.2f ms  max %7.2f ms\n", what,
                    ms.size(), f.median, f.p90, f.max);
    };
    std::printf("entries %d\n", count);
    print("letter typed (filter on)", typing);
    print("letter erased", erasing);
    print("every key", all);
    print("  of which handling the key", handling);
    return 0;
}

double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// A field of /proc/self/status in kB (resident size now, its peak), 0 when absent.
size_t statusKb(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    size_t kb = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0) kb = std::strtoul(line + length, nullptr, 10);
    std::fclose(status);
    return kb;
}

// The child: builds the window as the program does and prints the moment of its first paint.
int runStartupChild(int argc, char** argv) {
    controls::TApplication application(argc, argv, app::identity());
    application.Initialize();
    application.MainFormOnTaskBar = true;
    application.CreateForm(Form1);
    if (!Form1) return 1;
    std::printf("%.3f ", monotonicMs());
    struct FirstPaint : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && !seen) {
                seen = true;
                // Once the whole window has been painted and flushed.
                QTimer::singleShot(0, [] {
                    const double painted = monotonicMs();
                    std::printf("%.3f %zu %zu\n", painted, statusKb("VmRSS:"), statusKb("VmHWM:"));
                    std::fflush(stdout);
                    QApplication::exit(0);
                });
            }
            return false;
        }
        bool seen = false;
    } watch;
    Form1->installEventFilter(&watch);
    return application.Run();
}

int runStartup(const fs::path& folder, int runs) {
    // The child starts in the dictionary's folder, so it is named by its absolute path.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<double> ms, built, rss, peak;
    for (int run = 0; run < runs; ++run) {
        int fds[2];
        if (pipe(fds) != 0) return 1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string dir = folder.string();
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        char child[] = "startup-child";
        char* args[] = {const_cast<char*>(self.c_str()), child, nullptr};
        pid_t pid = 0;
        const double start = monotonicMs();
        if (posix_spawn(&pid, self.c_str(), &actions, nullptr, args, environ) != 0) {
            std::fprintf(stderr, "cannot start %s\n", self.c_str());
            return 1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string out;
        char buffer[256];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, size_t(n));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty()) {
            std::fprintf(stderr, "the child failed\n");
            return 1;
        }
        double builtAt = 0, paintedAt = 0;
        size_t rssKb = 0, peakKb = 0;
        if (std::sscanf(out.c_str(), "%lf %lf %zu %zu", &builtAt, &paintedAt, &rssKb, &peakKb) !=
            4) {
            std::fprintf(stderr, "the child printed '%s'\n", out.c_str());
            return 1;
        }
        built.push_back(builtAt - start);
        ms.push_back(paintedAt - start);
        rss.push_back(double(rssKb) / 1024);
        peak.push_back(double(peakKb) / 1024);
    }
    const Figures f = figuresOf(ms);
    const Figures b = figuresOf(built);
    std::printf("start to first paint, %d runs: median %.1f ms  p90 %.1f ms  max %.1f ms\n", runs,
                f.median, f.p90, f.max);
    std::printf("  of which start to the built window (table read): median %.1f ms\n", b.median);
    std::printf("resident at first paint: median %.1f MB, peak %.1f MB\n", figuresOf(rss).median,
                figuresOf(peak).median);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "startup-child") return runStartupChild(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: bench_window keys N [--dir D] [--keys K]\n"
                     "       bench_window startup N [--dir D] [--runs R]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const size_t entries = std::stoul(argv[2]);
    fs::path base = "/tmp/tolvarin-bench-window";
    int keys = 600, runs = 15;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--dir") base = argv[i + 1];
        if (option == "--keys") keys = std::stoi(argv[i + 1]);
        if (option == "--runs") runs = std::stoi(argv[i + 1]);
    }
    const fs::path folder = fs::absolute(dictionaryFolder(base, entries));
    if (mode == "startup") return runStartup(folder, runs);
    controls::TApplication application(argc, argv, app::identity());
    application.Initialize();
    return runKeys(folder, keys);
}
