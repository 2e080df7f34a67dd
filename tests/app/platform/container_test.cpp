/*
 * Checks the dependency container. Providers, and families keyed by an argument, build their
 * object on first read, and the container then keeps and returns that same object. The container
 * destroys what it built in reverse order of creation. Overrides may replace a factory only before
 * its first read, and a provider that reads itself is reported as a cycle. Named appends its name
 * to the shared disposed list when destroyed, which lets tests check the destruction order.
 */
#include "platform/state/container.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

namespace kestrova {
namespace {

// Shared by all tests, because Named's destructor appends here. Each test that inspects this list
// clears it first.
std::vector<std::string> disposed;

struct Named {
    explicit Named(std::string n) : name(std::move(n)) {}
    ~Named() { disposed.push_back(name); }
    std::string name;
};

const Provider<Named> first{"first", [](Container &) { return std::make_unique<Named>("first"); }};
const Provider<Named> second{"second", [](Container &c) {
                                 c.read(first);
                                 return std::make_unique<Named>("second");
                             }};
const Family<Named, QString> perNas{"perNas", [](Container &, const QString &id) {
                                        return std::make_unique<Named>("nas:" + id.toStdString());
                                    }};
// This factory reads its own provider while it is still being built. The container must throw
// instead of recursing.
const Provider<int> selfReading{"selfReading", [](Container &c) -> std::unique_ptr<int> {
                                    c.read(selfReading);
                                    return nullptr;
                                }};

TEST(ContainerTest, CreatesOnFirstReadAndKeepsTheObject)
{
    Container container;
    EXPECT_FALSE(container.contains(first));
    Named &a = container.read(first);
    EXPECT_EQ(&a, &container.read(first));
    EXPECT_EQ(&container.read(perNas, QStringLiteral("a")), &container.read(perNas, QStringLiteral("a")));
    EXPECT_NE(&container.read(perNas, QStringLiteral("a")), &container.read(perNas, QStringLiteral("b")));
}

TEST(ContainerTest, DisposesInReverseOrderOfCreation)
{
    disposed.clear();
    {
        Container container;
        // second's factory reads first, so first finishes before second. Reverse-order disposal
        // then destroys second before first.
        container.read(second); // creates first, then second
        container.read(perNas, QStringLiteral("x"));
    }
    // The family entry was created last, so it is destroyed first.
    EXPECT_EQ(disposed, (std::vector<std::string>{"nas:x", "second", "first"}));
}

TEST(ContainerTest, OverrideReplacesTheFactoryForProvidersAndFamilies)
{
    disposed.clear();
    Container container;
    container.override(first, [](Container &) { return std::make_unique<Named>("fake"); });
    container.override(perNas, [](Container &, const QString &id) {
        return std::make_unique<Named>("fake:" + id.toStdString());
    });
    // second reads first through the overridden factory, but second's own factory is not replaced.
    EXPECT_EQ(container.read(second).name, "second");
    EXPECT_EQ(container.read(first).name, "fake");
    EXPECT_EQ(container.read(perNas, QStringLiteral("n1")).name, "fake:n1");
}

TEST(ContainerTest, OverrideAfterFirstReadIsRefused)
{
    Container container;
    container.read(first);
    EXPECT_THROW(container.override(first, [](Container &) { return std::make_unique<Named>("late"); }),
                 LateOverrideError);
}

TEST(ContainerTest, OverrideWithValueAndCycleDetection)
{
    // A provider local to this test. After the value override, reads give 42 instead of the
    // factory's 1.
    const Provider<int> answer{"answer", [](Container &) { return std::make_unique<int>(1); }};
    Container container;
    container.overrideWithValue(answer, 42);
    EXPECT_EQ(container.read(answer), 42);
    EXPECT_THROW(container.read(selfReading), ProviderCycleError);
    // After the cycle error, no partly built entry is kept for the provider.
    EXPECT_FALSE(container.contains(selfReading));
}

} // namespace
} // namespace kestrova
