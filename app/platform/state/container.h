/*
 * Keys everything by the address of a Provider or Family object. _singles and the per-family maps
 * point into objects owned by _created, which holds them as shared_ptr<void> so that each is
 * destroyed by its own type's destructor. _overrides holds replacement factories as std::any, and
 * _creating holds the providers whose factories are running, to catch cycles.
 */
#pragma once

#include "platform/state/provider.h"

#include <any>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kestrova {

class ProviderCycleError : public std::logic_error {
public:
    explicit ProviderCycleError(const std::string &name) : std::logic_error("provider depends on itself: " + name) {}
};

class LateOverrideError : public std::logic_error {
public:
    explicit LateOverrideError(const std::string &name)
        : std::logic_error("provider overridden after its first read: " + name) {}
};

// Holds the application's objects: each is created on first read, kept for the
// container's life, and destroyed in the reverse order of creation. Overrides
// replace a provider's factory (tests and start-up settings) and must be set
// before the first read of that provider.
class Container {
public:
    Container() = default;
    Container(const Container &) = delete;
    Container &operator=(const Container &) = delete;
    ~Container();

    template <class T>
    T &read(const Provider<T> &provider)
    {
        if (auto found = _singles.find(&provider); found != _singles.end())
            return *static_cast<T *>(found->second);
        // An override is stored as exactly this Factory type, so the any_cast finds it; otherwise
        // the provider's own factory runs.
        const auto &factory = factoryFor<typename Provider<T>::Factory>(&provider, provider.factory());
        T &object = create<T>(&provider, provider.name(), [&] { return factory(*this); });
        // Recorded only after the factory returned, so a factory that throws leaves nothing behind
        // and the next read tries again.
        _singles.emplace(&provider, &object);
        return object;
    }

    template <class T, class Key>
    T &read(const Family<T, Key> &family, const Key &key)
    {
        // The family's slot is made before the factory runs, so even a first read that throws
        // makes a later override fail.
        auto &members = familyMembers<T, Key>(&family);
        if (auto found = members.find(key); found != members.end())
            return *found->second;
        const auto &factory = factoryFor<typename Family<T, Key>::Factory>(&family, family.factory());
        T &object = create<T>(&family, family.name(), [&] { return factory(*this, key); });
        members.emplace(key, &object);
        return object;
    }

    template <class T>
    bool contains(const Provider<T> &provider) const
    {
        return _singles.contains(&provider);
    }

    template <class T>
    void override(const Provider<T> &provider, typename Provider<T>::Factory factory)
    {
        if (contains(provider))
            throw LateOverrideError(provider.name());
        _overrides[&provider] = std::move(factory);
    }

    template <class T>
    void overrideWithValue(const Provider<T> &provider, T value)
    {
        // Each creation copies the captured value into a new object.
        override(provider, [value = std::move(value)](Container &) { return std::make_unique<T>(value); });
    }

    template <class T, class Key>
    void override(const Family<T, Key> &family, typename Family<T, Key>::Factory factory)
    {
        if (_families.contains(&family))
            throw LateOverrideError(family.name());
        _overrides[&family] = std::move(factory);
    }

    // Destroys every object now, newest first. The container stays usable.
    void dispose();

private:
    // The virtual destructor lets _families destroy each typed map through the base.
    struct FamilyMembersBase {
        virtual ~FamilyMembersBase() = default;
    };
    template <class T, class Key>
    struct FamilyMembers : FamilyMembersBase {
        std::map<Key, T *> byKey;
    };

    template <class F>
    const F &factoryFor(const void *provider, const F &fallback) const
    {
        if (auto found = _overrides.find(provider); found != _overrides.end())
            return std::any_cast<const F &>(found->second);
        return fallback;
    }

    template <class T, class Key>
    std::map<Key, T *> &familyMembers(const void *family)
    {
        auto &slot = _families[family];
        if (!slot)
            slot = std::make_unique<FamilyMembers<T, Key>>();
        // Relies on one family address always coming with the same T and Key.
        return static_cast<FamilyMembers<T, Key> &>(*slot).byKey;
    }

    template <class T, class Make>
    T &create(const void *provider, const std::string &name, Make make)
    {
        // The insert fails while this provider's factory is still running. A factory that reads
        // its own provider, directly or through another, therefore throws ProviderCycleError
        // instead of recursing.
        if (!_creating.insert(provider).second)
            throw ProviderCycleError(name);
        std::unique_ptr<T> object;
        try {
            object = make();
        } catch (...) {
            // Erased on failure too, or the next read would report a cycle.
            _creating.erase(provider);
            throw;
        }
        _creating.erase(provider);
        T &ref = *object;
        // A shared_ptr<void> built from a unique_ptr<T> keeps T's deleter, so dispose destroys the
        // real type.
        _created.push_back(std::shared_ptr<void>(std::move(object)));
        return ref;
    }

    std::vector<std::shared_ptr<void>> _created; // creation order
    // Maps a provider's address to its object; the pointers point into _created.
    std::unordered_map<const void *, void *> _singles;
    std::unordered_map<const void *, std::unique_ptr<FamilyMembersBase>> _families;
    std::unordered_map<const void *, std::any> _overrides;
    std::unordered_set<const void *> _creating;
};

} // namespace kestrova
