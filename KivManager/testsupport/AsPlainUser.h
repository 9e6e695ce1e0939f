#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>
#include <vector>

// For the life of this object the calling thread acts as a plain user that
// owns the given files and folders, so that a file's permissions hold for it
// as they do for the program's users: root may write anywhere, which would
// let a test of a read-only file pass without reaching its checks. Does
// nothing when the tests do not run as root. Only the calling thread
// changes (the raw system calls leave the process's other threads as
// they are); each folder above the given paths is made searchable by
// others meanwhile.
class AsPlainUser {
public:
    static constexpr uid_t kUser = 65534;   // "nobody"
    static constexpr gid_t kGroup = 65534;

    explicit AsPlainUser(const QStringList& owned)
    {
        if (geteuid() != 0)
            return;
        for (const QString& p : owned) {
            const QByteArray path = QFile::encodeName(p);
            struct stat st {};
            if (::lstat(path.constData(), &st) == 0 && ::lchown(path.constData(), kUser, kGroup) == 0)
                mOwned.push_back({path, {st.st_uid, st.st_gid}});
            for (QString dir = QFileInfo(p).absolutePath(); !dir.isEmpty() && dir != QLatin1String("/");
                 dir = QFileInfo(dir).absolutePath()) {
                const QByteArray d = QFile::encodeName(dir);
                struct stat ds {};
                if (::stat(d.constData(), &ds) == 0 && !(ds.st_mode & S_IXOTH) &&
                    ::chmod(d.constData(), (ds.st_mode & 07777) | S_IXOTH) == 0)
                    mSearchable.push_back({d, ds.st_mode & 07777});
            }
        }
        mActive = ::syscall(SYS_setresgid, kGroup, kGroup, 0) == 0 && ::syscall(SYS_setresuid, kUser, kUser, 0) == 0;
    }
    ~AsPlainUser()
    {
        if (mActive) {
            ::syscall(SYS_setresuid, 0, 0, 0);
            ::syscall(SYS_setresgid, 0, 0, 0);
        }
        for (const auto& [path, ids] : mOwned)
            (void)::lchown(path.constData(), ids.first, ids.second);
        for (auto it = mSearchable.rbegin(); it != mSearchable.rend(); ++it)
            (void)::chmod(it->first.constData(), it->second);
    }
    AsPlainUser(const AsPlainUser&) = delete;
    AsPlainUser& operator=(const AsPlainUser&) = delete;

    // True when the calling thread is not root now (as root it switched, or
    // it never was root).
    static bool plain() { return geteuid() != 0; }

private:
    bool mActive = false;
    std::vector<std::pair<QByteArray, std::pair<uid_t, gid_t>>> mOwned;
    std::vector<std::pair<QByteArray, mode_t>> mSearchable;
};
