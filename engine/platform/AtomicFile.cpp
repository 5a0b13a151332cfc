#include "engine/platform/AtomicFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes, std::string& error) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    std::string temp = (folder / (file.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = Reason("cannot create a temporary file in", folder, errno);
        return false;
    }
    auto fail = [&](const std::string& what, const std::filesystem::path& path) {
        int err = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        error = Reason(what, path, err);
        return false;
    };
    if (!WriteAll(fd, bytes)) return fail("cannot write", temp);
    if (::fsync(fd) != 0) return fail("cannot sync", temp);
    int closing = fd;
    fd = -1;
    if (::close(closing) != 0) return fail("cannot close", temp);
    if (::rename(temp.c_str(), file.c_str()) != 0) return fail("cannot replace", file);
    // Make the rename itself durable; the data is already safe, so a failure here is not reported.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace Engine
