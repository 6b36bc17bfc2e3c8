#pragma once

#include <QString>
#include <stdexcept>

// The error a handler raises to abandon its work. Whoever runs the handler
// (the event dispatch of the main window) shows message() in one error box and
// carries on; the rest of that handler is skipped.
class PurloxError : public std::runtime_error
{
public:
    explicit PurloxError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
