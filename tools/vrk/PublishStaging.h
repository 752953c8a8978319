#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

// Where vrk publish writes: the output folder, made whole under a temporary name, and the plain
// files in it. Failures throw std::runtime_error with the path in the message.
namespace vrk::publishing {

// The output folder: written under a temporary name beside DIR and renamed at the end, so DIR
// is either absent, the old one, or complete.
class Staging {
public:
    explicit Staging(const std::filesystem::path& out);
    ~Staging();  // removes the temporary folder unless committed
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

    // Renames the temporary folder to DIR; an existing DIR is replaced only when `replace`.
    void commit(bool replace);

private:
    std::filesystem::path out_, dir_;
};

// A file of the output, written through stdio.
class File {
public:
    explicit File(std::filesystem::path path);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    void write(std::string_view bytes);
    void close();

private:
    std::filesystem::path path_;
    std::FILE* f_ = nullptr;
};

}  // namespace vrk::publishing
