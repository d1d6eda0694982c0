// A FUSE file system for tests of failing writes: it serves a backing folder as it is, until
// it gets SIGUSR1; from then on writes fail, as on a drive that was pulled out or has gone
// bad: the first one half way through (it stores half of its bytes and says so), every later
// write and flush with EIO. Reads, listings and the rest keep working,
// so that what was written before the failure can be read back.
//
//   orvane_failing_disk BACKING_DIR MOUNT_POINT     (runs in the foreground until unmounted)
#define FUSE_USE_VERSION 31

#include <fuse3/fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

namespace {

std::string g_backing;
std::atomic<bool> g_broken{false};
std::atomic<bool> g_torn{false};

void Break(int) {
    g_broken.store(true);
}

std::string Real(const char* path) {
    return g_backing + path;
}

int Errno(int rc) {
    return rc < 0 ? -errno : rc;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
    if (fi != nullptr)
        return Errno(fstat(int(fi->fh), st));
    return Errno(lstat(Real(path).c_str(), st));
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
    DIR* dir = opendir(Real(path).c_str());
    if (dir == nullptr)
        return -errno;
    while (dirent* entry = readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = mode_t(entry->d_type) << 12;
        if (fill(buf, entry->d_name, &st, 0, fuse_fill_dir_flags(0)) != 0)
            break;
    }
    closedir(dir);
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    const int fd = open(Real(path).c_str(), fi->flags);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
    const int fd = open(Real(path).c_str(), fi->flags | O_CREAT, mode);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int Read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    return int(Errno(int(pread(int(fi->fh), buf, size, offset))));
}

int Write(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    if (g_broken.load()) {
        // A write that stops half way leaves a torn end on the disk, which the writer must
        // not leave in its file.
        if (size < 2 || g_torn.exchange(true))
            return -EIO;
        size /= 2;
    }
    return int(Errno(int(pwrite(int(fi->fh), buf, size, offset))));
}

int Flush(const char*, fuse_file_info*) {
    return g_broken.load() ? -EIO : 0;
}

int Fsync(const char*, int, fuse_file_info* fi) {
    if (g_broken.load())
        return -EIO;
    return Errno(fsync(int(fi->fh)));
}

int Release(const char*, fuse_file_info* fi) {
    close(int(fi->fh));
    return 0;
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    if (fi != nullptr)
        return Errno(ftruncate(int(fi->fh), size));
    return Errno(truncate(Real(path).c_str(), size));
}

int Unlink(const char* path) {
    return Errno(unlink(Real(path).c_str()));
}

int MkDir(const char* path, mode_t mode) {
    return Errno(mkdir(Real(path).c_str(), mode));
}

int RmDir(const char* path) {
    return Errno(rmdir(Real(path).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags) {
    if (flags != 0)
        return -EINVAL;
    return Errno(rename(Real(from).c_str(), Real(to).c_str()));
}

int ChMod(const char* path, mode_t mode, fuse_file_info*) {
    return Errno(chmod(Real(path).c_str(), mode));
}

int UTimeNs(const char* path, const timespec tv[2], fuse_file_info*) {
    return Errno(utimensat(AT_FDCWD, Real(path).c_str(), tv, AT_SYMLINK_NOFOLLOW));
}

int StatFs(const char* path, struct statvfs* st) {
    return Errno(statvfs(Real(path).c_str(), st));
}

int Access(const char* path, int mask) {
    return Errno(access(Real(path).c_str(), mask));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BACKING_DIR MOUNT_POINT\n", argv[0]);
        return 2;
    }
    g_backing = argv[1];
    struct sigaction action {};
    action.sa_handler = Break;
    sigaction(SIGUSR1, &action, nullptr);

    fuse_operations ops{};
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.flush = Flush;
    ops.fsync = Fsync;
    ops.release = Release;
    ops.truncate = Truncate;
    ops.unlink = Unlink;
    ops.mkdir = MkDir;
    ops.rmdir = RmDir;
    ops.rename = Rename;
    ops.chmod = ChMod;
    ops.utimens = UTimeNs;
    ops.statfs = StatFs;
    ops.access = Access;
    // Foreground, so that the test owns the process; one thread keeps the failure's onset
    // simple (no write already past the check when the signal comes).
    char* args[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"),
                    const_cast<char*>("-o"), const_cast<char*>("fsname=orvane-failing-disk"),
                    argv[2]};
    return fuse_main(int(sizeof args / sizeof args[0]), args, &ops, nullptr);
}
