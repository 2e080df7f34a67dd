#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace kestrova {

class Container;

// A named factory for one object per container. Providers are defined once as
// `inline const` values; the container keys its objects by the provider's address.
template <class T>
class Provider {
public:
    using Value = T;
    using Factory = std::function<std::unique_ptr<T>(Container &)>;

    Provider(std::string name, Factory factory) : _name(std::move(name)), _factory(std::move(factory)) {}
    Provider(const Provider &) = delete;
    Provider &operator=(const Provider &) = delete;

    const std::string &name() const { return _name; }
    const Factory &factory() const { return _factory; }

private:
    std::string _name;
    Factory _factory;
};

// A provider with one object per key (for instance per NAS device id).
template <class T, class Key>
class Family {
public:
    using Value = T;
    using Factory = std::function<std::unique_ptr<T>(Container &, const Key &)>;

    Family(std::string name, Factory factory) : _name(std::move(name)), _factory(std::move(factory)) {}
    Family(const Family &) = delete;
    Family &operator=(const Family &) = delete;

    const std::string &name() const { return _name; }
    const Factory &factory() const { return _factory; }

private:
    std::string _name;
    Factory _factory;
};

} // namespace kestrova
