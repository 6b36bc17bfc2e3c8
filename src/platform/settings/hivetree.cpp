/*
 * Keeps a registry tree in memory and answers lookups by walking it from the top key, one path
 * part at a time. The Registry overrides put HKEY_CURRENT_USER in front of the caller's key and
 * then use the same walk as the full-path calls. Names match without regard to case, and a value
 * can be set only in a key that was created before.
 */
#include "platform/settings/hivetree.h"

#include <algorithm>

namespace {

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Children are held by unique_ptr, so a copy has to build new keys recursively; the two trees then
// share no key. Pointers to keys below the target dangle afterwards.
void copyKey(const HiveTree::Key &from, HiveTree::Key *to)
{
    to->name = from.name;
    to->values = from.values;
    to->children.clear();
    for (const auto &c : from.children) {
        auto copy = std::make_unique<HiveTree::Key>();
        copyKey(*c, copy.get());
        to->children.push_back(std::move(copy));
    }
}

} // namespace

HiveTree::Key *HiveTree::Key::child(QStringView n) const
{
    for (const auto &c : children) {
        if (sameName(c->name, n))
            return c.get();
    }
    return nullptr;
}

// An existing key is returned under its first spelling, so adding "software" after "Software"
// makes no second key. The pointer outlasts later additions, because a growing vector moves the
// owning pointers, not the keys.
HiveTree::Key *HiveTree::Key::addChild(const QString &n)
{
    if (Key *existing = child(n))
        return existing;
    auto k = std::make_unique<Key>();
    k->name = n;
    children.push_back(std::move(k));
    return children.back().get();
}

// The pointer leads into the vector itself, so adding or removing a value of this key can
// invalidate it.
const RegValue *HiveTree::Key::value(QStringView n) const
{
    for (const RegValue &v : values) {
        if (sameName(v.name, n))
            return &v;
    }
    return nullptr;
}

void HiveTree::Key::setValue(const RegValue &v)
{
    for (RegValue &existing : values) {
        if (sameName(existing.name, v.name)) {
            // The name is not assigned, so its first spelling stays.
            existing.type = v.type;
            existing.data = v.data;
            return;
        }
    }
    values.push_back(v);
}

bool HiveTree::Key::removeValue(QStringView n)
{
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const RegValue &v) { return sameName(v.name, n); });
    if (it == values.end())
        return false;
    values.erase(it);
    return true;
}

bool HiveTree::Key::removeChild(QStringView n)
{
    const auto it = std::find_if(children.begin(), children.end(),
                                 [&](const auto &c) { return sameName(c->name, n); });
    if (it == children.end())
        return false;
    children.erase(it);
    return true;
}

HiveTree::HiveTree() = default;

HiveTree::HiveTree(const HiveTree &other)
{
    copyKey(other.m_top, &m_top);
}

HiveTree &HiveTree::operator=(const HiveTree &other)
{
    if (this != &other)
        copyKey(other.m_top, &m_top);
    return *this;
}

HiveTree::~HiveTree() = default;

QStringList HiveTree::splitPath(const QString &path)
{
    // Skipping empty parts makes "\Software\Norvale\" and "Software\Norvale" the same two parts,
    // and an empty path no parts at all, which findFull takes as the top.
    return path.split(u'\\', Qt::SkipEmptyParts);
}

QString HiveTree::userPath(const QString &key)
{
    return currentUser.toString() + u'\\' + key;
}

HiveTree::Key *HiveTree::findFull(const QString &path) const
{
    const Key *k = &m_top;
    for (const QString &part : splitPath(path)) {
        k = k->child(part);
        if (!k)
            return nullptr;
    }
    return const_cast<Key *>(k);
}

HiveTree::Key *HiveTree::makeFull(const QString &path)
{
    Key *k = &m_top;
    for (const QString &part : splitPath(path))
        k = k->addChild(part);
    return k;
}

bool HiveTree::removeFull(const QString &path)
{
    QStringList parts = splitPath(path);
    if (parts.isEmpty())
        return false;
    const QString last = parts.takeLast();
    // For a path of one part the rest is empty and findFull gives the top, so a root key can be
    // removed too. The last part goes with its whole subtree.
    Key *parent = findFull(parts.join(u'\\'));
    return parent && parent->removeChild(last);
}

bool HiveTree::keyExists(const QString &key) const
{
    return findFull(userPath(key)) != nullptr;
}

SysResult HiveTree::createKey(const QString &key, Persist)
{
    makeFull(userPath(key));
    return {};
}

std::optional<RegValue> HiveTree::value(const QString &key, const QString &name) const
{
    const Key *k = findFull(userPath(key));
    const RegValue *v = k ? k->value(name) : nullptr;
    if (!v)
        return std::nullopt;
    return *v;
}

SysResult HiveTree::setValue(const QString &key, const RegValue &value)
{
    Key *k = findFull(userPath(key));
    // A tree in memory has no reason to give beyond the missing key.
    if (!k)
        return SysError::said(QString()).on(QStringLiteral("set"), valuePath(key, value.name));
    k->setValue(value);
    return {};
}

QStringList HiveTree::subKeys(const QString &key) const
{
    QStringList out;
    if (const Key *k = findFull(userPath(key))) {
        for (const auto &c : k->children)
            out.append(c->name);
    }
    return out;
}

QStringList HiveTree::valueNames(const QString &key) const
{
    QStringList out;
    if (const Key *k = findFull(userPath(key))) {
        for (const RegValue &v : k->values)
            out.append(v.name);
    }
    return out;
}
