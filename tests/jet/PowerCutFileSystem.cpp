#include "tests/jet/PowerCutFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace testsupport {

using jet::os::File;
using jet::os::FileInfo;
using jet::os::LockKind;
using jet::os::OpenMode;

namespace {
constexpr size_t kSector = 512;
}

struct PowerCutFileSystem::Node {
    uint64_t inode = 0;
    std::vector<uint8_t> data;     // what reads see
    std::vector<uint8_t> flushed;  // what the disk holds
    struct Change {
        bool truncate = false;
        uint64_t offset = 0;  // of a write; the new size of a truncation
        std::vector<uint8_t> bytes;
    };
    std::vector<Change> pending;  // since the last sync, in order
    int sharedLocks = 0, exclusiveLocks = 0;

    static void apply(std::vector<uint8_t>& to, const Change& c) {
        if (c.truncate) {
            to.resize(c.offset);
            return;
        }
        if (to.size() < c.offset + c.bytes.size()) to.resize(c.offset + c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), to.begin() + std::ptrdiff_t(c.offset));
    }
};

class PowerCutFileSystem::Handle : public File {
public:
    Handle(PowerCutFileSystem& fs, std::shared_ptr<Node> node, std::string path, bool read,
           bool write)
        : fs_(fs), node_(std::move(node)), path_(std::move(path)), read_(read), write_(write) {}
    ~Handle() override { unlock(); }

    int readAt(uint64_t offset, uint8_t* out, size_t length, size_t& got) override {
        got = 0;
        if (!read_) return EBADF;
        const auto& d = node_->data;
        if (offset < d.size()) got = std::min<uint64_t>(length, d.size() - offset);
        if (got) std::memcpy(out, d.data() + offset, got);
        return 0;
    }
    int writeAt(uint64_t offset, const uint8_t* data, size_t length) override {
        if (!write_) return EBADF;
        fs_.notify(Event::Write, path_);
        change({false, offset, std::vector<uint8_t>(data, data + length)});
        return 0;
    }
    int sync() override {
        fs_.notify(Event::Sync, path_);
        node_->flushed = node_->data;
        node_->pending.clear();
        return 0;
    }
    int truncate(uint64_t size) override {
        if (!write_) return EBADF;
        fs_.notify(Event::Truncate, path_);
        change({true, size, {}});
        return 0;
    }
    int info(FileInfo& out) override {
        out.type = FileInfo::Type::Regular;
        out.size = node_->data.size();
        out.device = 1;
        out.inode = node_->inode;
        out.modeWritable = true;
        return 0;
    }
    int tryLock(LockKind kind) override {
        const int othersShared = node_->sharedLocks - (held_ == 1);
        const int othersExclusive = node_->exclusiveLocks - (held_ == 2);
        if (othersExclusive > 0 || (kind == LockKind::Exclusive && othersShared > 0)) return EAGAIN;
        unlock();
        held_ = kind == LockKind::Exclusive ? 2 : 1;
        ++(held_ == 2 ? node_->exclusiveLocks : node_->sharedLocks);
        return 0;
    }
    void unlock() override {
        if (held_ != 0) --(held_ == 2 ? node_->exclusiveLocks : node_->sharedLocks);
        held_ = 0;
    }
    int close() override {
        unlock();
        read_ = write_ = false;
        return 0;
    }

private:
    void change(Node::Change c) {
        Node::apply(node_->data, c);
        node_->pending.push_back(std::move(c));
    }

    PowerCutFileSystem& fs_;
    std::shared_ptr<Node> node_;
    std::string path_;
    bool read_, write_;
    int held_ = 0;  // 1 shared, 2 exclusive
};

PowerCutFileSystem::PowerCutFileSystem(Disk disk) {
    for (auto& [path, bytes] : disk) {
        auto node = newNode();
        node->data = node->flushed = std::move(bytes);
        names_[path] = durable_[path] = node;
    }
}

PowerCutFileSystem::~PowerCutFileSystem() = default;

std::shared_ptr<PowerCutFileSystem::Node> PowerCutFileSystem::newNode() {
    auto node = std::make_shared<Node>();
    node->inode = nextInode_++;
    return node;
}

// A new file under `path`: its name is volatile until the folder is flushed.
std::unique_ptr<File> PowerCutFileSystem::create(const std::string& path, bool read) {
    notify(Event::Create, path);
    auto node = newNode();
    names_[path] = node;
    pendingNames_.push_back({NameChange::Create, path, {}, node});
    return std::make_unique<Handle>(*this, node, path, read, true);
}

void PowerCutFileSystem::apply(std::map<std::string, std::shared_ptr<Node>>& names,
                               const NameChange& c) {
    switch (c.kind) {
        case NameChange::Create:
            names[c.path] = c.node;
            break;
        case NameChange::Remove:
            names.erase(c.path);
            break;
        case NameChange::Rename: {
            auto it = names.find(c.path);
            if (it == names.end()) break;
            auto node = it->second;
            names.erase(it);
            names[c.to] = node;
            break;
        }
    }
}

PowerCutFileSystem::Disk PowerCutFileSystem::cut(Loss loss, std::mt19937_64& random) const {
    auto coin = [&](unsigned outOf) { return random() % outOf == 0; };
    auto names = durable_;
    size_t keptNames = loss == Loss::Everything ? 0
                       : loss == Loss::Nothing  ? pendingNames_.size()
                                                : size_t(random() % (pendingNames_.size() + 1));
    for (size_t i = 0; i < keptNames; ++i)
        apply(names, pendingNames_[i]);
    std::map<const Node*, std::vector<uint8_t>> survived;
    Disk disk;
    for (const auto& [path, node] : names) {
        auto it = survived.find(node.get());
        if (it == survived.end()) {
            std::vector<uint8_t> bytes = node->flushed;
            for (const Node::Change& c : node->pending) {
                if (loss == Loss::Everything || (loss == Loss::Some && coin(2))) continue;
                if (loss == Loss::Some && !c.truncate && c.bytes.size() > kSector && coin(4)) {
                    // A torn write: only some of its sectors reached the disk.
                    for (uint64_t at = c.offset; at < c.offset + c.bytes.size();) {
                        const uint64_t end = std::min<uint64_t>((at / kSector + 1) * kSector,
                                                                c.offset + c.bytes.size());
                        if (coin(2)) {
                            Node::Change part{false, at, {}};
                            part.bytes.assign(c.bytes.begin() + std::ptrdiff_t(at - c.offset),
                                              c.bytes.begin() + std::ptrdiff_t(end - c.offset));
                            Node::apply(bytes, part);
                        }
                        at = end;
                    }
                    continue;
                }
                Node::apply(bytes, c);
            }
            it = survived.emplace(node.get(), std::move(bytes)).first;
        }
        disk[path] = it->second;
    }
    return disk;
}

PowerCutFileSystem::Disk PowerCutFileSystem::contents() const {
    Disk disk;
    for (const auto& [path, node] : names_)
        disk[path] = node->data;
    return disk;
}

int PowerCutFileSystem::open(const std::string& path, OpenMode mode, std::unique_ptr<File>& out) {
    auto it = names_.find(path);
    if (mode == OpenMode::CreateWrite) {
        if (it != names_.end()) {
            auto handle = std::make_unique<Handle>(*this, it->second, path, false, true);
            handle->truncate(0);
            out = std::move(handle);
            return 0;
        }
        out = create(path, false);
        return 0;
    }
    if (it == names_.end()) return ENOENT;
    out = std::make_unique<Handle>(*this, it->second, path, true, mode == OpenMode::ReadWrite);
    return 0;
}

int PowerCutFileSystem::createUnique(const std::string& stem, std::string& path,
                                     std::unique_ptr<File>& out) {
    do
        path = stem + "." + std::to_string(nextUnique_++);
    while (names_.count(path));
    out = create(path, true);
    return 0;
}

int PowerCutFileSystem::info(const std::string& path, FileInfo& out, bool) {
    if (auto it = names_.find(path); it != names_.end()) {
        out = {};
        out.type = FileInfo::Type::Regular;
        out.size = it->second->data.size();
        out.device = 1;
        out.inode = it->second->inode;
        out.modeWritable = true;
        return 0;
    }
    // Folders are not modelled: any folder that holds a file exists.
    const std::string prefix = path == "/" ? path : path + "/";
    for (const auto& [name, node] : names_)
        if (name.starts_with(prefix)) {
            out = {};
            out.type = FileInfo::Type::Folder;
            out.modeWritable = true;
            return 0;
        }
    return ENOENT;
}

bool PowerCutFileSystem::mayWrite(const std::string&) {
    return true;
}

int PowerCutFileSystem::rename(const std::string& from, const std::string& to) {
    notify(Event::Rename, from);
    auto it = names_.find(from);
    if (it == names_.end()) return ENOENT;
    auto node = it->second;
    names_.erase(it);
    names_[to] = node;
    pendingNames_.push_back({NameChange::Rename, from, to, nullptr});
    return 0;
}

int PowerCutFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
    if (names_.count(to)) return EEXIST;
    return rename(from, to);
}

int PowerCutFileSystem::remove(const std::string& path) {
    notify(Event::Remove, path);
    if (names_.erase(path) == 0) return ENOENT;
    pendingNames_.push_back({NameChange::Remove, path, {}, nullptr});
    return 0;
}

int PowerCutFileSystem::syncFolder(const std::string& folder) {
    notify(Event::SyncFolder, folder);
    std::vector<NameChange> rest;
    for (auto& c : pendingNames_) {
        const bool here = jet::os::folderOf(c.path) == folder &&
                          (c.kind != NameChange::Rename || jet::os::folderOf(c.to) == folder);
        if (here)
            apply(durable_, c);
        else
            rest.push_back(std::move(c));
    }
    pendingNames_ = std::move(rest);
    return 0;
}

}  // namespace testsupport
