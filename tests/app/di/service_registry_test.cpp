/*
 * Tests the ServiceRegistry life cycle on registries of its own. put takes ownership and runs
 * onInit when the type has one. find returns the object by exact type or null. remove runs onClose
 * and then deletes. Destroying the registry closes and deletes objects in reverse order of put.
 * Steps<N> makes distinct types that write each step into one shared Journal, and NoSteps shows
 * that a type without hooks is kept the same way.
 */
#include "di/service_registry.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tolvex {
namespace {

// Each step of each object lands in one journal, so the order across objects shows.
using Journal = std::vector<std::string>;

// The int parameter only makes Steps<1> and Steps<2> distinct types, so a registry keyed by type
// keeps them apart.
template <int N>
struct Steps {
    Steps(Journal& journal, std::string name) : journal(journal), name(std::move(name)) {}
    ~Steps() { journal.push_back(name + " deleted"); }
    void onInit() { journal.push_back(name + " set up"); }
    void onClose() { journal.push_back(name + " closed"); }
    // Held by reference so that the destructor can still write after the registry deletes the
    // object. The journal must therefore outlive every Steps that uses it.
    Journal& journal;
    std::string name;
};

struct NoSteps {
    int value = 0;
};

TEST(ServiceRegistryTest, PutSetsUpFindFindsAndRemoveClosesThenDeletes) {
    Journal journal;
    ServiceRegistry registry;
    EXPECT_EQ(registry.find<Steps<1>>(), nullptr);

    auto* put = registry.put(std::make_unique<Steps<1>>(journal, "a"));
    EXPECT_EQ(journal, Journal{"a set up"});
    EXPECT_EQ(registry.find<Steps<1>>(), put);
    // Steps<2> is another type, so it is not found even though Steps<1> is present.
    EXPECT_EQ(registry.find<Steps<2>>(), nullptr);

    registry.remove<Steps<1>>();
    EXPECT_EQ(journal, (Journal{"a set up", "a closed", "a deleted"}));
    EXPECT_EQ(registry.find<Steps<1>>(), nullptr);
    // Removing a type that is absent does nothing: the journal stays at three entries.
    registry.remove<Steps<1>>();
    EXPECT_EQ(journal.size(), 3u);
}

TEST(ServiceRegistryTest, APutOfATypeAlreadyThereKeepsTheOneThere) {
    Journal journal;
    ServiceRegistry registry;
    auto* first = registry.put(std::make_unique<Steps<1>>(journal, "first"));
    // A duplicate put returns the object already there. The new one is destroyed without onInit,
    // so it is never set up or closed.
    auto* answer = registry.put(std::make_unique<Steps<1>>(journal, "second"));

    EXPECT_EQ(answer, first);
    EXPECT_EQ(registry.find<Steps<1>>(), first);
    // The second was never set up, only let go.
    EXPECT_EQ(journal, (Journal{"first set up", "second deleted"}));
}

TEST(ServiceRegistryTest, TypesWithoutStepsAreKeptToo) {
    ServiceRegistry registry;
    registry.put(std::make_unique<NoSteps>(NoSteps{7}));
    ASSERT_NE(registry.find<NoSteps>(), nullptr);
    EXPECT_EQ(registry.find<NoSteps>()->value, 7);
    registry.remove<NoSteps>();
    EXPECT_EQ(registry.find<NoSteps>(), nullptr);
}

TEST(ServiceRegistryTest, RequireGivesWhatIsThereAndNamesTheTypeThatIsNot) {
    ServiceRegistry registry;
    try {
        registry.require<NoSteps>();
        FAIL() << "require<NoSteps>() returned from an empty registry";
    } catch (const MissingServiceError& error) {
        // The message must contain the type's name so that the missing service can be told apart
        // from others.
        EXPECT_NE(std::string(error.what()).find("NoSteps"), std::string::npos) << error.what();
    }
    registry.put(std::make_unique<NoSteps>(NoSteps{7}));
    // require returns a reference to the very object that find points at.
    EXPECT_EQ(&registry.require<NoSteps>(), registry.find<NoSteps>());
}

TEST(ServiceRegistryTest, ClearClosesTheLaterObjectsFirst) {
    Journal journal;
    {
        ServiceRegistry registry;
        registry.put(std::make_unique<Steps<1>>(journal, "service"));
        registry.put(std::make_unique<Steps<2>>(journal, "controller"));
        // Cleared so that only the entries written when the registry is destroyed at the closing
        // brace are compared.
        journal.clear();
    }
    // The controller was put last, so it goes first. Each object is closed before it is deleted,
    // and deleted before the next one is closed.
    EXPECT_EQ(journal, (Journal{"controller closed", "controller deleted", "service closed",
                                "service deleted"}));
}

}  // namespace
}  // namespace tolvex
