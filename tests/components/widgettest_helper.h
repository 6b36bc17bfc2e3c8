#pragma once

#include <QByteArray>

#include <gtest/gtest.h>

// Registers a test environment that makes the program's QApplication before
// the first test and deletes it after the last one, so it goes before the
// program's static objects do. Call it from a namespace-scope initialiser.
::testing::Environment *addApplicationEnvironment(const char *programName);

// Points the drive map at the given PURLOX_DRIVES text, and back at the
// machine's own drives; both read the map again.
void useDriveSpec(const QByteArray &driveText);
void dropDriveSpec();
