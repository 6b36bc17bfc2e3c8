#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

// Random access to the bytes of a file or a buffer. read() gives at most
// `size` bytes from `offset`, fewer at the end, none past it; readers of
// container formats fetch only the few pieces they need through it.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual QByteArray read(quint64 offset, qsizetype size) const = 0;
};

class BufferByteSource : public ByteSource
{
public:
    explicit BufferByteSource(QByteArray data) : m_data(std::move(data)) {}
    QByteArray read(quint64 offset, qsizetype size) const override
    {
        if (offset >= quint64(m_data.size()) || size <= 0)
            return {};
        return m_data.mid(qsizetype(offset), size);
    }

private:
    QByteArray m_data;
};
