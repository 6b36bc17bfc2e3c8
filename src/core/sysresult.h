#pragma once

#include <QString>

#include <optional>
#include <utility>

// Why a call below the front ends failed, the one error type they all give:
// the errno (0 when the failure was not a call's, such as a file that does
// not parse), what was being done and on what, and the sentence for the
// user, which names both. The errno is taken right after the failing call,
// before anything that may allocate or call again and so change it. Each
// front end turns it into its own report in one place: the window into an
// error box (PurloxError), purlox98-cli into a stderr line and its status.
struct SysError
{
    SysError() = default;
    SysError(int err, QString sentence) : code(err), message(std::move(sentence)) {}

    int code = 0;
    QString message;
    // What was being done ("read", "replace", "set"), and the file, folder
    // or value it was done to; empty when the message says all there is.
    QString operation;
    QByteArray path;

    // "<what>: <the system's text for err>".
    static SysError of(int err, const QString &what);
    // A failure with no errno of its own behind it: message is the whole
    // sentence.
    static SysError said(const QString &message);
    // The same error, told what was being done and on what.
    SysError &&on(const QString &operationName, const QByteArray &target) &&;
};

// What a platform call gives back: its value, or the error that kept it from
// one. Tested like an optional (bool, *, ->).
template <typename T> class Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(SysError error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    bool has_value() const { return ok(); }
    explicit operator bool() const { return ok(); }
    const T &operator*() const & { return *m_value; }
    T &operator*() & { return *m_value; }
    T &&operator*() && { return std::move(*m_value); }
    const T *operator->() const { return &*m_value; }
    T *operator->() { return &*m_value; }
    T value_or(T fallback) const & { return m_value ? *m_value : std::move(fallback); }
    // Empty when the call succeeded.
    const SysError &error() const { return m_error; }
    std::optional<T> toOptional() const & { return m_value; }
    std::optional<T> toOptional() && { return std::move(m_value); }

private:
    std::optional<T> m_value;
    SysError m_error;
};

// The result of a call that gives nothing back but may fail.
template <> class Result<void>
{
public:
    Result() = default;
    Result(SysError error) : m_failed(true), m_error(std::move(error)) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const SysError &error() const { return m_error; }

private:
    bool m_failed = false;
    SysError m_error;
};

using SysResult = Result<void>;
