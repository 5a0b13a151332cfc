#include "engine/platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace Engine {
namespace {

std::string Reason(const std::string& what, const std::filesystem::path& path, int err) {
    return what + " " + path.string() + ": " + std::strerror(err);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

constexpr std::string_view TempInfix = ".tmp-";
constexpr size_t TempSuffixLength = 6;  // mkstemp's XXXXXX

// The target whose temporary file name is, or empty when name is not one.
std::string_view TargetOfTemporary(std::string_view name) {
    if (name.size() < TempInfix.size() + TempSuffixLength + 1) return {};
    const std::string_view suffix = name.substr(name.size() - TempSuffixLength);
    for (char c : suffix) {
        const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return {};
    }
    const std::string_view rest = name.substr(0, name.size() - TempSuffixLength);
    if (!rest.ends_with(TempInfix)) return {};
    return rest.substr(0, rest.size() - TempInfix.size());
}

// Removes one temporary file when it is stale; at is its folder, opened.
bool RemoveIfStale(int at, const char* name, std::chrono::seconds minAge) {
    struct stat st {};
    if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid()) {
        return false;
    }
    if (std::time(nullptr) - st.st_mtime < minAge.count()) return false;
    const int fd = ::openat(at, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool removed = false;
    struct stat opened {};
    // Held by nobody else: no writer is at work on it. Same file as looked at, and unlinked
    // while locked, so a writer cannot take it over in between.
    if (::fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino && opened.st_dev == st.st_dev &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        removed = ::unlinkat(at, name, 0) == 0;
    }
    ::close(fd);
    return removed;
}

}  // namespace

int RemoveStaleTemporaryFiles(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view target)>& owns,
                              std::chrono::seconds minAge) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return 0;
    const int at = ::dirfd(dir);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view target = TargetOfTemporary(entry->d_name);
        if (!target.empty() && owns(target) && RemoveIfStale(at, entry->d_name, minAge)) ++removed;
    }
    ::closedir(dir);
    return removed;
}

int RemoveStaleTemporaryFiles(const std::filesystem::path& file, std::chrono::seconds minAge) {
    const std::string name = file.filename().string();
    return RemoveStaleTemporaryFiles(
        file.parent_path(), [&](std::string_view target) { return target == name; }, minAge);
}

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes, std::string& error) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    std::string temp = (folder / (file.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = Reason("cannot create a temporary file in", folder, errno);
        return false;
    }
    // Tells RemoveStaleTemporaryFiles of another process that this one is not stale.
    ::flock(fd, LOCK_EX | LOCK_NB);
    auto fail = [&](const std::string& what, const std::filesystem::path& path) {
        int err = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        error = Reason(what, path, err);
        return false;
    };
    if (!WriteAll(fd, bytes)) return fail("cannot write", temp);
    if (::fsync(fd) != 0) return fail("cannot sync", temp);
    // Renamed while still open, so the lock covers the file until it has its final name.
    if (::rename(temp.c_str(), file.c_str()) != 0) return fail("cannot replace", file);
    // The data is synced: a failing close cannot lose any of it.
    ::close(fd);
    // Make the rename itself durable; the data is already safe, so a failure here is not reported.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace Engine
