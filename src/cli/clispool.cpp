/*
 * Spools found files to a temporary file that has no name left, and plays them back in order.
 * add() appends a fixed-size record followed by the raw bytes of both paths; forEach() rewinds,
 * rebuilds each entry and returns to the end, so adding can go on. The first failure is kept and
 * makes both refuse from then on.
 */
#include "cli/clispool.h"

#include "platform/posix/entrystat.h"

#include <cerrno>
#include <cstdlib>
#include <QByteArray>
#include <unistd.h>

struct MatchSpool::Record
{
    EntryStat stat;
    qint32 pattern;
    quint32 hostBytes;
    quint32 pathUnits; // UTF-16 code units of the Windows-style path
};

MatchSpool::MatchSpool()
{
    const char *dir = std::getenv("TMPDIR");
    QByteArray name = QByteArray(dir && *dir ? dir : "/tmp") + "/purlox98-cli-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        fail(errno);
        return;
    }
    ::unlink(name.constData()); // nothing is left behind, however the run ends
    m_file = ::fdopen(fd, "w+b");
    if (!m_file) {
        // Taken before close(), which may change errno.
        fail(errno);
        ::close(fd);
        return;
    }
    std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
}

MatchSpool::~MatchSpool()
{
    if (m_file)
        std::fclose(m_file);
}

bool MatchSpool::fail(int error)
{
    // Later errors don't replace the first, and a 0 becomes EIO so that the spool still counts as
    // failed.
    if (!m_error)
        m_error = error ? error : EIO;
    return false;
}

bool MatchSpool::add(const FoundEntry &entry, const QString &pattern)
{
    if (m_error)
        return false;
    auto known = m_patternIndex.constFind(pattern);
    if (known == m_patternIndex.cend()) {
        // The size before the append is the new pattern's index: 0 for the first, 1 for the
        // second.
        known = m_patternIndex.insert(pattern, int(m_patterns.size()));
        m_patterns << pattern;
    }
    const EntryStat stat{entry.dev,       entry.ino,        entry.size,   entry.mtimeSec,
                         entry.mtimeNsec, entry.attributes, entry.lifeTag};
    const Record r{stat, *known, quint32(entry.hostPath.size()), quint32(entry.path.size())};
    const size_t pathBytes = size_t(entry.path.size()) * sizeof(QChar);
    if (std::fwrite(&r, sizeof r, 1, m_file) != 1 ||
        std::fwrite(entry.hostPath.constData(), 1, r.hostBytes, m_file) != r.hostBytes ||
        std::fwrite(entry.path.constData(), 1, pathBytes, m_file) != pathBytes)
        return fail(errno);
    ++m_count;
    return true;
}

bool MatchSpool::readRecord(Record &r, FoundEntry &entry)
{
    if (std::fread(&r, sizeof r, 1, m_file) != 1)
        return false;
    entry.hostPath.resize(r.hostBytes);
    entry.path.resize(r.pathUnits);
    // The record counts UTF-16 units, not bytes: 10 units are 20 bytes to read.
    const size_t pathBytes = size_t(r.pathUnits) * sizeof(QChar);
    if (std::fread(entry.hostPath.data(), 1, r.hostBytes, m_file) != r.hostBytes ||
        std::fread(entry.path.data(), 1, pathBytes, m_file) != pathBytes)
        return false;
    setEntryStat(entry, r.stat);
    return true;
}

bool MatchSpool::forEach(const Visit &visit)
{
    if (m_error)
        return false;
    if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0)
        return fail(errno);
    // Reused for each record, so a visitor that keeps an entry must copy it.
    FoundEntry entry;
    Record r;
    for (qsizetype i = 0; i < m_count; ++i) {
        // A file that ends too early sets no errno, hence EIO.
        if (!readRecord(r, entry))
            return fail(std::ferror(m_file) ? errno : EIO);
        visit(entry, m_patterns.value(r.pattern));
    }
    // Further records go after the last one.
    if (std::fseek(m_file, 0, SEEK_END) != 0)
        return fail(errno);
    return true;
}
