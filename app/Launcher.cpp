// The desktop's way into Tolvarin. The program opens udm.vrk in its working folder and nothing
// else; this launcher only chooses that folder and starts the program there:
//
//   tolvarin-launcher            the user's dictionary folder, $XDG_DATA_HOME/tolvarin (by
//                                default ~/.local/share/tolvarin), given a copy of the installed
//                                dictionary the first time
//   tolvarin-launcher FILE|URL   the folder of FILE, which must be named udm.vrk
//
// The desktop entry's Exec line runs it. Anything that stops it is shown in a message box (there
// is no terminal behind a menu entry) and on standard error, and nothing is changed.

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "dictionary/UserFolder.h"

namespace fs = std::filesystem;

namespace {

using dictionary::kFileName;

// Shows `text` and returns the launcher's exit code for a start that did not happen.
int refuse(int& argc, char** argv, const QString& text) {
    std::fprintf(stderr, "tolvarin-launcher: %s\n", text.toLocal8Bit().constData());
    QApplication application(argc, argv);
    QMessageBox::warning(nullptr, QStringLiteral("Tolvarin"), text);
    return 1;
}

QString shown(const fs::path& path) {
    return QString::fromLocal8Bit(path.string().c_str());
}

// Where this launcher lies; the program and the dictionary are found relative to it, so an
// installation works under any prefix.
fs::path ownFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

// The first start puts a copy of the installed dictionary into the folder; an existing udm.vrk
// (even a broken link) is the user's and stays as it is.
std::string seed(const fs::path& folder, const fs::path& installed) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return "Could not create the dictionary folder " + folder.string() + ": " + error.message();
    const fs::path target = folder / kFileName;
    if (fs::symlink_status(target, error).type() != fs::file_type::not_found) return {};
    // The copy is made under another name and then linked in, so that no start ever sees half
    // a dictionary, and one another start has just put there is not replaced.
    const fs::path partial = folder / (".udm.vrk." + std::to_string(::getpid()));
    if (!fs::copy_file(installed, partial, fs::copy_options::overwrite_existing, error)) {
        fs::remove(partial, error);
        return "Could not copy the dictionary " + installed.string() + " to " + folder.string() +
               ": " + error.message();
    }
    // The dictionary is installed read-only; the user's copy is theirs to edit.
    fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                    error);
    if (::link(partial.c_str(), target.c_str()) != 0 && errno != EEXIST &&
        fs::symlink_status(target, error).type() == fs::file_type::not_found) {
        // A file system without hard links: a rename, which could replace a file put there
        // in the same instant, is the next best.
        fs::rename(partial, target, error);
        if (error)
            return "Could not put the dictionary into " + folder.string() + ": " + error.message();
    }
    fs::remove(partial, error);
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path here = ownFolder();
    const fs::path program = (here / TOLVARIN_LAUNCHER_TO_BIN / "tolvarin").lexically_normal();
    fs::path folder;

    if (argc > 2)
        return refuse(
            argc, argv,
            QStringLiteral("Tolvarin opens one dictionary at a time; it was given %1 files.")
                .arg(argc - 1));
    if (argc == 2) {
        const QString argument = QString::fromLocal8Bit(argv[1]);
        const QUrl url = QUrl::fromUserInput(
            argument, QString::fromLocal8Bit(fs::current_path().c_str()), QUrl::AssumeLocalFile);
        if (!url.isLocalFile())
            return refuse(
                argc, argv,
                QStringLiteral("Tolvarin opens only dictionaries on this computer, not %1.")
                    .arg(argument));
        const fs::path file = fs::absolute(fs::path(url.toLocalFile().toLocal8Bit().toStdString()));
        if (file.filename() != kFileName)
            return refuse(
                argc, argv,
                QStringLiteral("Tolvarin opens only a dictionary file named %1, and \"%2\" has "
                               "another name. Nothing was opened or changed.\n\nTo use it, copy it "
                               "as %1 into a folder of its own and open that copy, or put it as %1 "
                               "into your dictionary folder %3.")
                    .arg(QLatin1String(kFileName), shown(file.filename()),
                         shown(dictionary::userFolder())));
        folder = file.parent_path();
    } else {
        folder = dictionary::userFolder();
        if (folder.empty())
            return refuse(argc, argv,
                          QStringLiteral("Neither XDG_DATA_HOME nor HOME names a folder for the "
                                         "dictionary."));
        const fs::path installed =
            (here / TOLVARIN_LAUNCHER_TO_DATA / kFileName).lexically_normal();
        if (const std::string problem = seed(folder, installed); !problem.empty())
            return refuse(argc, argv, QString::fromLocal8Bit(problem.c_str()));
    }

    if (::chdir(folder.c_str()) != 0)
        return refuse(argc, argv,
                      QStringLiteral("Could not enter the folder %1: %2")
                          .arg(shown(folder), QString::fromLocal8Bit(std::strerror(errno))));
    char* programArguments[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execv(program.c_str(), programArguments);
    return refuse(argc, argv,
                  QStringLiteral("Could not start %1: %2")
                      .arg(shown(program), QString::fromLocal8Bit(std::strerror(errno))));
}
