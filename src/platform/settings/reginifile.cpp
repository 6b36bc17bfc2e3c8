/*
 * Reads and writes text settings in sections below one registry key. A missing value yields the
 * caller's default, while one of a non-text type that holds data throws. A write goes straight to
 * the registry or, between BeginUpdate and EndUpdate, into a list that EndUpdate groups by
 * section; both ways end in storeSection, which turns a registry error into an exception. Reads
 * don't consult that list, so a collected value can't be read back before EndUpdate.
 */
#include "platform/settings/reginifile.h"

#include "core/errors.h"
#include "platform/settings/hivefile.h"
#include "platform/settings/hivetree.h"

#include <limits>

namespace {

// The whole text as a signed 32-bit decimal: optional sign, digits only.
std::optional<qint32> toInt32(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return std::nullopt;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c - u'0');
        // The limit is one above the maximum so that "-2147483648" passes; "2147483648" gets
        // through here too and is turned down once the sign is applied. Checking at every digit
        // keeps the 64-bit sum from overflowing on long input.
        if (v > qint64(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(v);
}

} // namespace

TRegIniFile::TRegIniFile(const QString &keyPath)
    : TRegIniFile(std::make_shared<HiveFile>(HiveFile::defaultPath()), keyPath)
{
}

// Splitting and joining drops outer and doubled separators: "\Software\Norvale\" is kept as
// "Software\Norvale".
TRegIniFile::TRegIniFile(std::shared_ptr<Registry> registry, const QString &keyPath)
    : m_registry(std::move(registry)), m_key(HiveTree::splitPath(keyPath).join(u'\\'))
{
    // Opening creates the key and reports no failure.
    (void)m_registry->createKey(m_key, Registry::Persist::WithNextWrite);
}

QString TRegIniFile::sectionKey(const QString &section) const
{
    // An empty section stands for the key itself. With an empty m_key the section is used alone,
    // so the path gets no leading separator.
    if (section.isEmpty())
        return m_key;
    return m_key.isEmpty() ? section : m_key + u'\\' + section;
}

std::optional<QString> TRegIniFile::readText(const QString &section, const QString &name)
{
    const QString key = sectionKey(section);
    if (!m_registry->keyExists(key))
        return std::nullopt;
    const std::optional<RegValue> v = m_registry->value(key, name);
    if (!v)
        return std::nullopt;
    // Tested before the type, so a value without data reads as empty text whatever its type and
    // doesn't throw.
    if (v->data.isEmpty())
        return QString();
    if (v->type != RegType::Sz && v->type != RegType::ExpandSz) {
        QString message = QStringLiteral("Invalid data type for '%1'").arg(name);
        // Say where the value lives, so that the user can mend or remove it:
        // until then every start stops here.
        const QString file = m_registry->location();
        if (!file.isEmpty())
            message += QStringLiteral("\r%1 holds it under [%2] as another type than text; "
                                      "correct or remove it there")
                           .arg(file, HiveTree::userPath(key));
        throw PurloxError(message);
    }
    return v->textData();
}

QString TRegIniFile::ReadString(const QString &section, const QString &name, const QString &def)
{
    return readText(section, name).value_or(def);
}

bool TRegIniFile::ReadBool(const QString &section, const QString &name, bool def)
{
    const std::optional<QString> text = readText(section, name);
    if (!text)
        return def;
    // Any non-zero number is true: "1" and "-5" give true, "0" gives false. Text that isn't wholly
    // a 32-bit number, such as "yes" or "", gives the default.
    const std::optional<qint32> n = toInt32(*text);
    return n ? *n != 0 : def;
}

void TRegIniFile::fail(const QString &message, const SysError &why)
{
    throw PurloxError(why.message.isEmpty() ? message : message + u'\r' + why.message);
}

void TRegIniFile::WriteString(const QString &section, const QString &name, const QString &value)
{
    if (m_collecting) {
        m_collected.append({section, RegValue::text(name, value)});
        return;
    }
    storeSection(section, {RegValue::text(name, value)}, Registry::Persist::Now);
}

void TRegIniFile::WriteBool(const QString &section, const QString &name, bool value)
{
    WriteString(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TRegIniFile::BeginUpdate()
{
    m_collecting = true;
}

void TRegIniFile::EndUpdate()
{
    // Both members are reset before anything is stored, because storeSection can throw: the object
    // is then already back to direct writes with an empty list.
    m_collecting = false;
    const QList<std::pair<QString, RegValue>> collected = std::exchange(m_collected, {});
    // Sections in the order of their first write, each section's values in
    // the order they were written.
    QStringList sections;
    for (const auto &[section, value] : collected) {
        if (!sections.contains(section, Qt::CaseInsensitive))
            sections.append(section);
    }
    for (const QString &section : std::as_const(sections)) {
        QList<RegValue> values;
        for (const auto &[s, value] : collected) {
            if (s.compare(section, Qt::CaseInsensitive) == 0)
                values.append(value);
        }
        // The key of a new section goes to the hive with its values.
        storeSection(section, values, Registry::Persist::WithNextWrite);
    }
}

void TRegIniFile::storeSection(const QString &section, const QList<RegValue> &values,
                               Registry::Persist newKey)
{
    const QString key = sectionKey(section);
    const QString createFailed = QStringLiteral("Failed to create key %1").arg(section);
    bool created = false;
    if (!m_registry->keyExists(key)) {
        if (const SysResult made = m_registry->createKey(key, newKey); !made)
            fail(createFailed, made.error());
        // Set only for WithNextWrite: with Now the key has been stored by itself, so a later
        // failure belongs to a value.
        created = newKey == Registry::Persist::WithNextWrite;
    }
    if (!m_registry->keyExists(key))
        return;
    const SysResult stored = m_registry->setValues(key, values);
    if (stored)
        return;
    // The error names the value that could not be stored.
    qsizetype failed = 0;
    // Stops at the last index when no path matches, so values[failed] exists for any non-empty
    // list. If the second of three values was refused, failed is 1 and the message names that
    // value, even when the key was new.
    while (failed < values.size() - 1 &&
           Registry::valuePath(key, values[failed].name) != stored.error().path)
        ++failed;
    // Nothing reached the hive and the key was to go with it: creating the
    // key is what failed first.
    if (created && failed == 0)
        fail(createFailed, stored.error());
    fail(QStringLiteral("Failed to set data for '%1'").arg(values[failed].name), stored.error());
}
