#include "tools/vrk/PublishStaging.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>

namespace vrk::publishing {

namespace fs = std::filesystem;

Staging::Staging(const fs::path& out) : out_(out) {
    fs::path parent = out_.parent_path().empty() ? fs::path(".") : out_.parent_path();
    // std::string("."): GCC 12 wrongly warns (-Wrestrict) of a literal plus a string here.
    std::string pattern =
        (parent / (std::string(".") + out_.filename().string() + ".partial-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a folder beside '" + out_.string() +
                                 "': " + std::strerror(errno));
    dir_ = pattern;
    // mkdtemp makes the folder private; the result should be like any other new folder.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(dir_.c_str(), 0777 & ~mask);
}

Staging::~Staging() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

void Staging::commit(bool replace) {
    std::error_code ec;
    fs::path old;
    if (fs::symlink_status(out_).type() != fs::file_type::not_found) {
        if (!replace)
            throw std::runtime_error("'" + out_.string() + "' exists (use --force to replace it)");
        old = dir_;
        old += ".old";
        fs::rename(out_, old, ec);
        if (ec) throw std::runtime_error("cannot replace '" + out_.string() + "': " + ec.message());
    }
    fs::rename(dir_, out_, ec);
    if (ec) {
        if (!old.empty()) fs::rename(old, out_);
        throw std::runtime_error("cannot create '" + out_.string() + "': " + ec.message());
    }
    dir_.clear();
    if (!old.empty()) fs::remove_all(old, ec);
}

File::File(fs::path path) : path_(std::move(path)) {
    f_ = std::fopen(path_.c_str(), "wb");
    if (!f_) throw std::runtime_error("cannot create '" + path_.string() + "'");
}

File::~File() {
    if (f_) std::fclose(f_);
}

void File::write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size())
        throw std::runtime_error("cannot write '" + path_.string() + "'");
}

void File::close() {
    std::FILE* f = f_;
    f_ = nullptr;
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write '" + path_.string() + "'");
}

}  // namespace vrk::publishing
