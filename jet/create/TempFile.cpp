#include "jet/create/TempFile.h"

#include <cerrno>
#include <cstring>

#include "jet/Error.h"
#include "jet/format/Format.h"

namespace jet::create {

namespace {

std::string sysError(const std::string& what, int err) {
    return what + ": " + std::strerror(err);
}

}  // namespace

TempFile::TempFile(os::FileSystem& fs, const std::filesystem::path& target)
    : fs_(fs), target_(target) {
    std::filesystem::path dir = target.parent_path();
    const std::string stem = (dir / ("." + target.filename().string())).string();
    if (int err = fs_.createUnique(stem, path_, file_))
        throw Error(sysError("Cannot create a file in '" + dir.string() + "'", err));
}

TempFile::~TempFile() {
    file_.reset();
    if (!path_.empty()) (void)fs_.remove(path_);
}

void TempFile::commit(uint32_t pageCount, bool overwrite) {
    const std::string target = target_.string();
    int err = file_->truncate(uint64_t(pageCount) * kPageSize);
    if (err == 0) err = file_->sync();
    if (err != 0) throw Error(sysError("Cannot write '" + target + "'", err));
    err = file_->close();
    file_.reset();
    if (err != 0) throw Error(sysError("Cannot write '" + target + "'", err));
    err = overwrite ? fs_.rename(path_, target) : fs_.renameNoReplace(path_, target);
    if (err == EEXIST && !overwrite) throw Error("The file '" + target + "' already exists.");
    if (err != 0) throw Error(sysError("Cannot create '" + target + "'", err));
    path_.clear();
    (void)fs_.syncFolder(target_.parent_path().string());
}

}  // namespace jet::create
