#pragma once

// A file system in memory that behaves like a page cache over a disk, for power-loss tests.
// Reads see everything written. The disk holds a file's data only as of its last sync(), and a
// folder's names (files created, renamed, removed) only as of its last syncFolder(). A power
// cut keeps what the disk holds plus some of what was still volatile, as the test asks: none of
// it, all of it, or a random part (some writes, a torn write keeping only some of its 512-byte
// sectors, the oldest of the pending name changes).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "jet/os/FileSystem.h"

namespace testsupport {

class PowerCutFileSystem : public jet::os::FileSystem {
public:
    // What survives a power cut: the files by name with their bytes.
    using Disk = std::map<std::string, std::vector<uint8_t>>;

    enum class Loss {
        Everything,  // only what was flushed survives
        Nothing,     // all that was written survives (as when only the process dies)
        Some,        // a random part of what was not flushed survives
    };

    // Operations that change something; a test can cut the power just before any of them.
    enum class Event { Write, Truncate, Sync, Create, Rename, Remove, SyncFolder };
    static bool isFlush(Event e) { return e == Event::Sync || e == Event::SyncFolder; }

    // An empty disk, or one that came through a power cut.
    explicit PowerCutFileSystem(Disk disk = {});
    ~PowerCutFileSystem() override;

    // Called before each event, with the path it touches.
    std::function<void(Event, const std::string& path)> beforeEvent;

    // The disk as it would be found after a power cut now. The file system itself goes on.
    Disk cut(Loss loss, std::mt19937_64& random) const;

    // Every file by name with what reads see now (for tests of the double itself).
    Disk contents() const;

    int open(const std::string& path, jet::os::OpenMode mode,
             std::unique_ptr<jet::os::File>& out) override;
    int createUnique(const std::string& stem, std::string& path,
                     std::unique_ptr<jet::os::File>& out) override;
    int info(const std::string& path, jet::os::FileInfo& out, bool followLinks) override;
    bool mayWrite(const std::string& path) override;
    int rename(const std::string& from, const std::string& to) override;
    int renameNoReplace(const std::string& from, const std::string& to) override;
    int remove(const std::string& path) override;
    int syncFolder(const std::string& folder) override;

    struct Node;  // a file's data (an inode)

private:
    struct NameChange {
        enum Kind { Create, Remove, Rename } kind;
        std::string path, to;
        std::shared_ptr<Node> node;  // Create
    };
    class Handle;
    friend class Handle;

    void notify(Event e, const std::string& path) {
        if (beforeEvent) beforeEvent(e, path);
    }
    std::shared_ptr<Node> newNode();
    std::unique_ptr<jet::os::File> create(const std::string& path, bool read);
    static void apply(std::map<std::string, std::shared_ptr<Node>>& names, const NameChange& c);

    std::map<std::string, std::shared_ptr<Node>> names_;    // as reads see them
    std::map<std::string, std::shared_ptr<Node>> durable_;  // as the disk holds them
    std::vector<NameChange> pendingNames_;                  // since the folder's last flush
    uint64_t nextInode_ = 1;
    uint64_t nextUnique_ = 1;
};

}  // namespace testsupport
