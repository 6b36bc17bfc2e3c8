#pragma once

#include "platform/system/sysinfosource.h"

#include <QObject>
#include <QString>

// One snapshot of the machine's memory, processor and operating-system
// figures, taken when the component is created and never refreshed. Every
// property can be written, so a window design may store and load it, but
// writing keeps the snapshot: the setters discard the value.
//
// Memory figures are 64-bit byte counts: a machine with 4 GiB or more shows
// its real size instead of a wrapped one.
class TSysInfoComp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint32 msMemoryLoad READ msMemoryLoad WRITE setCardinal)
    Q_PROPERTY(quint64 msTotalPhys READ msTotalPhys WRITE setMemory)
    Q_PROPERTY(quint64 msAvailPhys READ msAvailPhys WRITE setMemory)
    Q_PROPERTY(quint64 msTotalPageFile READ msTotalPageFile WRITE setMemory)
    Q_PROPERTY(quint64 msAvailPageFile READ msAvailPageFile WRITE setMemory)
    Q_PROPERTY(quint64 msTotalVirtual READ msTotalVirtual WRITE setMemory)
    Q_PROPERTY(quint64 msAvailVirtual READ msAvailVirtual WRITE setMemory)
    Q_PROPERTY(quint16 siProcessorArchitecture READ siProcessorArchitecture WRITE setWord)
    Q_PROPERTY(quint32 siPageSize READ siPageSize WRITE setCardinal)
    Q_PROPERTY(
        quint32 siMinimumApplicationAddress READ siMinimumApplicationAddress WRITE setCardinal)
    Q_PROPERTY(
        quint32 siMaximumApplicationAddress READ siMaximumApplicationAddress WRITE setCardinal)
    Q_PROPERTY(quint32 siActiveProcessorMask READ siActiveProcessorMask WRITE setCardinal)
    Q_PROPERTY(quint32 siNumberOfProcessors READ siNumberOfProcessors WRITE setCardinal)
    Q_PROPERTY(quint32 siProcessorType READ siProcessorType WRITE setCardinal)
    Q_PROPERTY(quint32 siAllocationGranularity READ siAllocationGranularity WRITE setCardinal)
    Q_PROPERTY(quint16 siProcessorLevel READ siProcessorLevel WRITE setWord)
    Q_PROPERTY(quint16 siProcessorRevision READ siProcessorRevision WRITE setWord)
    Q_PROPERTY(quint32 osMajorVersion READ osMajorVersion WRITE setCardinal)
    Q_PROPERTY(quint32 osMinorVersion READ osMinorVersion WRITE setCardinal)
    Q_PROPERTY(quint16 osBuildNumber READ osBuildNumber WRITE setWord)
    Q_PROPERTY(quint32 osPlatformId READ osPlatformId WRITE setCardinal)
    Q_PROPERTY(QString osCSDVersion READ osCSDVersion WRITE setString)

public:
    // Takes the snapshot from the running machine.
    explicit TSysInfoComp(QObject *owner = nullptr);
    // Takes the snapshot from the given source.
    TSysInfoComp(const SystemInfoSource &source, QObject *owner = nullptr);

    quint32 msMemoryLoad() const { return m_f.memoryLoad; }
    quint64 msTotalPhys() const { return m_f.totalPhys; }
    quint64 msAvailPhys() const { return m_f.availPhys; }
    quint64 msTotalPageFile() const { return m_f.totalPageFile; }
    quint64 msAvailPageFile() const { return m_f.availPageFile; }
    quint64 msTotalVirtual() const { return m_f.totalVirtual; }
    quint64 msAvailVirtual() const { return m_f.availVirtual; }
    quint16 siProcessorArchitecture() const { return m_f.processorArchitecture; }
    quint32 siPageSize() const { return m_f.pageSize; }
    quint32 siMinimumApplicationAddress() const { return m_f.minimumApplicationAddress; }
    quint32 siMaximumApplicationAddress() const { return m_f.maximumApplicationAddress; }
    quint32 siActiveProcessorMask() const { return m_f.activeProcessorMask; }
    quint32 siNumberOfProcessors() const { return m_f.numberOfProcessors; }
    quint32 siProcessorType() const { return m_f.processorType; }
    quint32 siAllocationGranularity() const { return m_f.allocationGranularity; }
    quint16 siProcessorLevel() const { return m_f.processorLevel; }
    quint16 siProcessorRevision() const { return m_f.processorRevision; }
    quint32 osMajorVersion() const { return m_f.majorVersion; }
    quint32 osMinorVersion() const { return m_f.minorVersion; }
    quint16 osBuildNumber() const { return m_f.buildNumber; }
    quint32 osPlatformId() const { return m_f.platformId; }
    // As the system gives it, blanks kept.
    QString osCSDVersion() const { return m_f.csdVersion; }

    // The setters keep the snapshot.
    void setCardinal(quint32) {}
    void setMemory(quint64) {}
    void setWord(quint16) {}
    void setString(const QString &) {}

private:
    SystemFigures m_f;
};
