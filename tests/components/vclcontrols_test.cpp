// A handler's error: one error box with its text, the rest of the handler
// skipped, the caller carrying on.
#include "components/vclcontrols.h"

#include "core/errors.h"

#include "widgettest_helper.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// Replaces the message box hook with a recorder and throws from handlers, which run either
// directly through vcl::runHandler or from a signal tied with vcl::connectHandler. Each test sets
// up a Boxes before any handler runs, then compares the recorded requests with the exception's
// text and the context widget. The widgets need a QApplication, so the environment that makes it
// is registered here, during static initialisation.
[[maybe_unused]] ::testing::Environment *const appEnvironment =
    addApplicationEnvironment("vclcontrols_test");

// Records the boxes instead of showing them.
class Boxes
{
public:
    // The hook captures this, so a Boxes must stay a local that is neither copied nor moved while
    // the hook is installed.
    Boxes()
        : m_previous(vcl::setMessageBoxHook([this](const vcl::MessageBoxRequest &r) {
              shown.push_back(r);
              return 0;
          }))
    {
    }
    ~Boxes() { vcl::setMessageBoxHook(m_previous); }
    // Declared before m_previous, so the list exists by the time the hook is installed.
    std::vector<vcl::MessageBoxRequest> shown;

private:
    vcl::MessageBoxHook m_previous;
};

TEST(RunHandler, AnErrorShowsOneBoxWithItsTextAndSkipsTheRest)
{
    const QString ours = QStringLiteral("Failed to set data for 'Filter1'\r/home/\u00e4/HKCU.reg");
    struct Case
    {
        const char *what;
        std::function<void()> raise; // empty: the handler raises nothing
        QString shown;               // null: no box
    };
    const Case cases[] = {
        {"the program's own error", [&] { throw PurloxError(ours); }, ours},
        {"any other std::exception", [] { throw std::runtime_error("caf\xc3\xa9 \xe4\xb8\xad"); },
         QStringLiteral("caf\u00e9 \u4e2d")},
        {"out of memory", [] { throw std::bad_alloc(); }, QStringLiteral("std::bad_alloc")},
        {"nothing raised", {}, QString()},
    };
    QWidget context;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Boxes boxes;
        // Set only after raise() returns, so false shows that the exception left the body early.
        bool rest = false;
        const bool ran = vcl::runHandler(&context, [&] {
            if (c.raise)
                c.raise();
            rest = true;
        });
        EXPECT_EQ(ran, c.shown.isNull());
        EXPECT_EQ(rest, c.shown.isNull());
        if (c.shown.isNull()) {
            EXPECT_TRUE(boxes.shown.empty());
            continue;
        }
        // An ASSERT, since the next line takes element 0.
        ASSERT_EQ(boxes.shown.size(), 1u);
        const vcl::MessageBoxRequest &box = boxes.shown[0];
        EXPECT_EQ(box.text, c.shown);
        EXPECT_EQ(box.title, QStringLiteral("Purlox 98"));
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.parent, &context);
        EXPECT_TRUE(box.buttons.isEmpty()); // OK alone
    }
}

// A connected handler runs through the same guard: the signal's emitter
// carries on after the box.
TEST(RunHandler, ConnectedHandlersReportTheirErrorsTheSameWay)
{
    Boxes boxes;
    QWidget form;
    QObject sender;
    int runs = 0;
    vcl::connectHandler(&sender, &QObject::objectNameChanged, &form, [&] {
        ++runs;
        throw PurloxError(QStringLiteral("no"));
    });
    // Qt emits objectNameChanged only when the name changes, so two different names give two runs.
    sender.setObjectName(QStringLiteral("a"));
    sender.setObjectName(QStringLiteral("b"));
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, QStringLiteral("no"));
    EXPECT_EQ(boxes.shown[1].parent, &form);
}

} // namespace
