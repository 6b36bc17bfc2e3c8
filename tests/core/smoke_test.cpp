#include "core/errors.h"

#include <gtest/gtest.h>

#include <exception>

// An error raised as PurloxError and caught as any std::exception (as the
// handlers' error guard and the start-up catch it) keeps its whole message:
// letters beyond ASCII, and the lone "\r" that breaks a box's line.
TEST(PurloxError, KeepsItsMessageThroughAnyCatch)
{
    const QString messages[] = {
        QStringLiteral("Invalid data type for 'IgnoreHiddenFiles'"),
        QStringLiteral("Failed to set data for 'Filter1'\r/home/\u00e4\u4e2d/HKCU.reg: No space"),
        QStringLiteral("\U0001F600"),
        QString(),
    };
    for (const QString &message : messages) {
        std::exception_ptr raised;
        try {
            throw PurloxError(message);
        } catch (const std::exception &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), message) << message.toStdString();
            raised = std::current_exception();
        }
        try {
            std::rethrow_exception(raised);
        } catch (const PurloxError &e) {
            EXPECT_EQ(e.message(), message) << message.toStdString();
            EXPECT_EQ(QByteArray(e.what()), message.toUtf8());
        }
    }
}
