#pragma once

// A main window over a drive C: in a temporary folder, with its own hive and
// trash, and message boxes recorded instead of shown. Shared by the scan,
// delete and command-line handler tests.

#include "app/MainForm.h"
#include "components/DiskList.h"
#include "components/FileList.h"
#include "components/vclcontrols.h"
#include "platform/paths/drivemap.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

class FormFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!qApp) {
            static int argc = 1;
            static char name[] = "purlox98-test";
            static char *argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        QDir root(m_tmp.path());
        root.mkpath(QStringLiteral("c"));
        root.mkpath(QStringLiteral("home/.local/share"));
        root.mkpath(QStringLiteral("home/.config"));
        setEnv("PURLOX_DRIVES", QStringLiteral("C=") + onC(QString()));
        setEnv("PURLOX_REGISTRY", m_tmp.filePath(QStringLiteral("hive.reg")));
        setEnv("HOME", m_tmp.filePath(QStringLiteral("home")));
        setEnv("XDG_DATA_HOME", m_tmp.filePath(QStringLiteral("home/.local/share")));
        setEnv("XDG_CONFIG_HOME", m_tmp.filePath(QStringLiteral("home/.config")));
        setEnv("XDG_STATE_HOME", m_tmp.filePath(QStringLiteral("home/.local/state")));
        DriveMap::invalidate();
        m_previousHook = vcl::setMessageBoxHook([this](const vcl::MessageBoxRequest &r) {
            boxes.push_back(r);
            return 0;
        });
    }

    void TearDown() override
    {
        form.reset();
        vcl::setMessageBoxHook(m_previousHook);
        DriveMap::invalidate();
    }

    static void setEnv(const char *name, const QString &value)
    {
        qputenv(name, QFile::encodeName(value));
    }

    QString onC(const QString &rel) const
    {
        return QDir(m_tmp.filePath(QStringLiteral("c"))).absoluteFilePath(rel);
    }
    void write(const QString &rel, const QByteArray &content = "x") const
    {
        QDir().mkpath(QFileInfo(onC(rel)).absolutePath());
        QFile f(onC(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    bool exists(const QString &rel) const
    {
        struct stat st
        {
        };
        return ::lstat(QFile::encodeName(onC(rel)).constData(), &st) == 0;
    }
    void makeReadOnly(const QString &rel) const
    {
        ::chmod(QFile::encodeName(onC(rel)).constData(), 0444);
    }
    QString tmpPath(const QString &rel) const { return m_tmp.filePath(rel); }

    // A window started with these arguments (after the program's path); the
    // drive list is filled as the start timer would.
    void open(const QStringList &arguments = {})
    {
        StartupOptions options;
        options.arguments = QStringList{QStringLiteral("purlox98")} + arguments;
        form = std::make_unique<TfrmMain>(options);
        form->Timer1->stop(); // the tests call the timer's handler themselves
        form->DiskListView1->FillDrives();
    }

    // Picks the delete method as the user does, with its radio.
    void chooseDeleteMethod(bool trash) const
    {
        (trash ? form->btnUseRecycleBin : form->btnTraditionalDelete)->setChecked(true);
    }

    // Runs action once, nested inside the next event processing (the scan's
    // pump), as a click during a scan would.
    void duringNextPump(std::function<void()> action)
    {
        QTimer::singleShot(0, form.get(), std::move(action));
    }

    QStringList captions() const
    {
        QStringList list;
        for (int row = 0; row < form->FileListView1->count(); ++row)
            list << form->FileListView1->caption(row);
        return list;
    }

    std::unique_ptr<TfrmMain> form;
    std::vector<vcl::MessageBoxRequest> boxes;

private:
    QTemporaryDir m_tmp;
    vcl::MessageBoxHook m_previousHook;
};
