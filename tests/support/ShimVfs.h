/*
 * Puts a layer under SQLite by copying the default VFS's table and swapping in its own xOpen. Each
 * file opened through it is a small File header followed by the real file, and carries the method
 * table from methods(). SQLite calls those functions, which find the real file with in() and
 * forward; write, truncate, sync and shmMap first put the question to their hook through ask().
 * The callbacks are plain C functions without an object, so the hooks and the real VFS sit in
 * function statics that the constructor fills before registering.
 */
#pragma once
// A SQLite VFS over the default one, for tests that watch or break the
// settings store's file operations. Every call goes through to the real
// file; a hook may first look at the call (count it, kill the process) and
// answer an error code to return instead (0: go on).
//
//     testsupport::ShimVfs shim("faulty", {.write = [] { return SQLITE_FULL; }});
//
// The shim is the default VFS while it lives (files opened before keep
// their own); one at a time.

#include <sqlite3.h>

#include <functional>

namespace testsupport {

// A second live shim would overwrite the hooks and the real VFS of the first, since both are
// shared statics rather than members.
class ShimVfs {
public:
    struct Hooks {
        // A hook left empty lets its operation through; a non-zero answer becomes the result
        // SQLite sees, and the real operation is not run.
        std::function<int()> write{}, truncate{}, sync{}, shmMap{};
    };

    ShimVfs(const char* name, Hooks hooks) {
        hooksRef() = std::move(hooks);
        // Looked up before registering: afterwards the default would be the shim itself, and xOpen
        // would call itself without end.
        _real = realRef() = sqlite3_vfs_find(nullptr);
        _vfs = *_real;
        // SQLite and _vfs keep this pointer rather than a copy of the text, so the name must
        // outlive the shim; a string literal does.
        _vfs.zName = name;
        // SQLite allocates this many bytes per open file, so it has to cover the header and the
        // real file together. If File took 16 bytes and the real VFS asked for 120, SQLite would
        // reserve 136, with the real file starting at byte 16.
        _vfs.szOsFile = static_cast<int>(sizeof(File)) + _real->szOsFile;
        _vfs.xOpen = xOpen;
        sqlite3_vfs_register(&_vfs, 1);
    }
    // Close connections opened through the shim before this runs, because SQLite holds on to the
    // address of _vfs. Registering the real VFS again with 1 makes it the default once more, and
    // clearing the hooks drops whatever they captured.
    ~ShimVfs() {
        sqlite3_vfs_unregister(&_vfs);
        sqlite3_vfs_register(_real, 1);
        hooksRef() = {};
    }
    // SQLite's list of VFSes links to _vfs by address, so the object must stay where it was built.
    ShimVfs(const ShimVfs&) = delete;
    ShimVfs& operator=(const ShimVfs&) = delete;

private:
    // base must stay the first member: SQLite treats the pointer as a plain sqlite3_file and reads
    // pMethods from its start.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };
    static Hooks& hooksRef() {
        static Hooks hooks;
        return hooks;
    }
    static sqlite3_vfs*& realRef() {
        static sqlite3_vfs* real = nullptr;
        return real;
    }
    // Calling an empty std::function would throw, so a missing hook counts as 0, which is
    // SQLITE_OK.
    static int ask(const std::function<int()>& hook) { return hook ? hook() : 0; }
    static sqlite3_file* in(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int xClose(sqlite3_file* f) { return in(f)->pMethods->xClose(in(f)); }
    static int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
        return in(f)->pMethods->xRead(in(f), b, n, o);
    }
    static int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
        if (int rc = ask(hooksRef().write)) return rc;
        return in(f)->pMethods->xWrite(in(f), b, n, o);
    }
    static int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
        if (int rc = ask(hooksRef().truncate)) return rc;
        return in(f)->pMethods->xTruncate(in(f), size);
    }
    static int xSync(sqlite3_file* f, int flags) {
        if (int rc = ask(hooksRef().sync)) return rc;
        return in(f)->pMethods->xSync(in(f), flags);
    }
    static int xFileSize(sqlite3_file* f, sqlite3_int64* s) { return in(f)->pMethods->xFileSize(in(f), s); }
    static int xLock(sqlite3_file* f, int l) { return in(f)->pMethods->xLock(in(f), l); }
    static int xUnlock(sqlite3_file* f, int l) { return in(f)->pMethods->xUnlock(in(f), l); }
    static int xCheckReservedLock(sqlite3_file* f, int* o) {
        return in(f)->pMethods->xCheckReservedLock(in(f), o);
    }
    static int xFileControl(sqlite3_file* f, int op, void* a) {
        return in(f)->pMethods->xFileControl(in(f), op, a);
    }
    static int xSectorSize(sqlite3_file* f) { return in(f)->pMethods->xSectorSize(in(f)); }
    static int xDeviceCharacteristics(sqlite3_file* f) {
        return in(f)->pMethods->xDeviceCharacteristics(in(f));
    }
    static int xShmMap(sqlite3_file* f, int p, int s, int e, void volatile** o) {
        if (int rc = ask(hooksRef().shmMap)) return rc;
        return in(f)->pMethods->xShmMap(in(f), p, s, e, o);
    }
    static int xShmLock(sqlite3_file* f, int o, int n, int fl) {
        return in(f)->pMethods->xShmLock(in(f), o, n, fl);
    }
    static void xShmBarrier(sqlite3_file* f) { in(f)->pMethods->xShmBarrier(in(f)); }
    static int xShmUnmap(sqlite3_file* f, int d) { return in(f)->pMethods->xShmUnmap(in(f), d); }
    static int xFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
        return in(f)->pMethods->xFetch(in(f), o, n, p);
    }
    static int xUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
        return in(f)->pMethods->xUnfetch(in(f), o, p);
    }

    static const sqlite3_io_methods* methods() {
        // Version 3 tells SQLite that the shared-memory entries and xFetch and xUnfetch are
        // present. The order has to follow the fields of sqlite3_io_methods, as the list is
        // positional.
        static const sqlite3_io_methods m = {3,
                                             xClose,
                                             xRead,
                                             xWrite,
                                             xTruncate,
                                             xSync,
                                             xFileSize,
                                             xLock,
                                             xUnlock,
                                             xCheckReservedLock,
                                             xFileControl,
                                             xSectorSize,
                                             xDeviceCharacteristics,
                                             xShmMap,
                                             xShmLock,
                                             xShmBarrier,
                                             xShmUnmap,
                                             xFetch,
                                             xUnfetch};
        return &m;
    }
    static int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        File* file = reinterpret_cast<File*>(f);
        // The real file lives in the bytes right after the header, the room added to szOsFile.
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        sqlite3_vfs* real = realRef();
        int rc = real->xOpen(real, name, file->real, flags, outFlags);
        // SQLite calls xClose whenever pMethods is set, even after a failed open. Copying only
        // whether the real file has methods means that a real file left without them is not closed
        // through the shim.
        file->base.pMethods = file->real->pMethods ? methods() : nullptr;
        return rc;
    }

    sqlite3_vfs* _real = nullptr;
    sqlite3_vfs _vfs{};
};

}  // namespace testsupport
