/*
 * Pulls the version block out of an executable on disk. readVersionBlock opens the path, accepts
 * only a regular file and wraps the descriptor in a FileByteSource, through which the PE and ELF
 * parsers fetch the ranges they ask for. PE is tried first, then ELF; any other format gives
 * nullopt.
 */
#include "platform/system/versionfile.h"

#include "platform/posix/uniquefd.h"
#include "platform/system/bytesource.h"
#include "platform/system/elffile.h"
#include "platform/system/pefile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace versionfile {
namespace {

// Borrows the descriptor without closing it, so the UniqueFd in readVersionBlock has to outlive
// it.
class FileByteSource : public ByteSource
{
public:
    FileByteSource(int fd, quint64 size) : m_fd(fd), m_size(size) {}

    QByteArray read(quint64 offset, qsizetype size) const override
    {
        if (offset >= m_size || size <= 0)
            return {};
        // 100 bytes asked for at offset 950 of a 1000-byte file become 50. The subtraction cannot
        // wrap, as the offset was checked above.
        const qsizetype wanted = qsizetype(std::min<quint64>(quint64(size), m_size - offset));
        QByteArray bytes(wanted, Qt::Uninitialized);
        qsizetype done = 0;
        while (done < wanted) {
            const ssize_t n = ::pread(m_fd, bytes.data() + done, size_t(wanted - done),
                                      off_t(offset + quint64(done)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        // After a read error or on a file that shrank meanwhile, the caller gets the bytes read so
        // far.
        bytes.truncate(done);
        return bytes;
    }

private:
    int m_fd;
    quint64 m_size;
};

} // namespace

std::optional<QByteArray> readVersionBlock(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    // O_NONBLOCK so that opening a FIFO returns at once; it is then refused
    // as not a regular file.
    UniqueFd fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st
    {
    };
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const FileByteSource source(fd.get(), quint64(st.st_size));
    if (pefile::looksLikePe(source))
        return pefile::versionResource(source);
    if (elffile::looksLikeElf(source))
        return elffile::section(source, elffile::kVersionSection);
    return std::nullopt;
}

QString ownExecutablePath()
{
    return QStringLiteral("/proc/self/exe");
}

} // namespace versionfile
