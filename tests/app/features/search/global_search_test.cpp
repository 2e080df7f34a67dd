// The search's debounce and generations in virtual time, with a scripted
// search; the folder scope against the fake NAS.
#include "core/api/file_entry.h"
#include "features/search/global_search_controller.h"
#include "nas/nas_fixture.h"
#include "platform/async/completion.h"
#include "support/virtual_time_task.h"

#include <QStringList>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::VirtualClock;

// Goes through the JSON decoder like a real answer; the id is "id-" plus the name, and an empty
// parent leaves parent_id out, giving an entry without a parent.
FileEntry fileNamed(const QString &name, const QString &parent = QStringLiteral("p1"), bool folder = false)
{
    Json object{{"id", json::utf8("id-" + name)}, {"name", json::utf8(name)}, {"is_dir", folder}};
    if (!parent.isEmpty())
        object["parent_id"] = json::utf8(parent);
    return FileEntry::fromJson(object);
}

// Each search waits until the test answers it.
struct PendingSearch {
    QString text;
    std::optional<QString> folderId;
    // Shared, so both the suspended search coroutine and answer() hold the same completion.
    std::shared_ptr<Completion> answered = std::make_shared<Completion>();
    QList<FileEntry> results;
    // When set, the answered search throws instead of returning its results.
    bool fail = false;
};

class GlobalSearchTest : public ::testing::Test {
protected:
    // The controller gets a search function that records each request and suspends until the test
    // answers it, a callback that collects the locations it opens, and the virtual clock.
    GlobalSearchTest()
        : controller(
              [this](QString text, std::optional<QString> folderId) -> QCoro::Task<QList<FileEntry>> {
                  auto pending = std::make_shared<PendingSearch>();
                  pending->text = text;
                  pending->folderId = folderId;
                  searches.push_back(pending);
                  co_await Completion::wait(pending->answered);
                  if (pending->fail)
                      throw std::runtime_error("the NAS is away");
                  co_return pending->results;
              },
              [this](const QString &location) { locations << location; }, clock)
    {
    }

    // Settling after completing lets the controller's continuation run, so the state is up to date
    // when the test checks it.
    void answer(std::size_t index, QList<FileEntry> results, bool fail = false)
    {
        searches.at(index)->results = std::move(results);
        searches.at(index)->fail = fail;
        searches.at(index)->answered->complete();
        VirtualClock::settle();
    }
    QStringList resultNames() const
    {
        QStringList names;
        for (const FileEntry &entry : controller.state().results)
            names << entry.name;
        return names;
    }

    VirtualClock clock;
    std::vector<std::shared_ptr<PendingSearch>> searches;
    QStringList locations;
    // Declared last, so the clock, searches and locations its lambdas use are already constructed
    // when it is.
    GlobalSearchController controller;
};

TEST_F(GlobalSearchTest, TypingWaitsForAPauseAndSearchesTheTrimmedText)
{
    // Each key restarts the wait: the last key comes at 200 ms, so the search is due at 500 ms,
    // and at 499 ms none has gone out yet.
    controller.setQuery(QStringLiteral(" r"), std::nullopt);
    // Loading shows at once, before the debounce has ended.
    EXPECT_TRUE(controller.state().loading);
    clock.advance(100ms);
    controller.setQuery(QStringLiteral(" re"), std::nullopt);
    clock.advance(100ms);
    controller.setQuery(QStringLiteral(" report "), std::nullopt);
    clock.advance(299ms);
    EXPECT_TRUE(searches.empty());
    clock.advance(1ms);
    ASSERT_EQ(searches.size(), 1u) << "one search, 300 ms after the last key";
    // The search gets the trimmed text while the state keeps the field as typed.
    EXPECT_EQ(searches[0]->text, "report");
    EXPECT_EQ(controller.state().query, " report ") << "the field keeps its spaces";

    answer(0, {fileNamed("report.pdf")});
    EXPECT_EQ(resultNames(), QStringList{"report.pdf"});
    EXPECT_FALSE(controller.state().loading);
}

TEST_F(GlobalSearchTest, AnOlderAnswerNeverReplacesANewerOne)
{
    controller.setQuery(QStringLiteral("old"), std::nullopt);
    clock.advance(300ms);
    controller.setQuery(QStringLiteral("new"), std::nullopt);
    clock.advance(300ms);
    ASSERT_EQ(searches.size(), 2u) << "both requests are out";
    // The newer request is answered first; the older answer that follows is dropped, so the
    // results stay those of "new".
    answer(1, {fileNamed("new.txt")});
    answer(0, {fileNamed("old.txt")});
    EXPECT_EQ(resultNames(), QStringList{"new.txt"});

    controller.setQuery(QStringLiteral("newer"), std::nullopt);
    clock.advance(300ms);
    // A failed search ends loading and leaves the results empty.
    answer(2, {}, true);
    EXPECT_TRUE(resultNames().isEmpty()) << "a failed search shows no results";
    EXPECT_FALSE(controller.state().loading);
}

TEST_F(GlobalSearchTest, ClearingTheTextDropsTheSearchUnderWay)
{
    controller.setQuery(QStringLiteral("abc"), std::nullopt);
    clock.advance(300ms);
    // Text of spaces alone counts as empty: the state returns to its default at once and the
    // answer of request 0 is ignored.
    controller.setQuery(QStringLiteral("   "), std::nullopt);
    EXPECT_EQ(controller.state(), GlobalSearchState()) << "cleared at once";
    answer(0, {fileNamed("abc.txt")});
    EXPECT_EQ(controller.state(), GlobalSearchState());

    controller.setQuery(QStringLiteral("x"), std::nullopt);
    // Clearing before the 300 ms end cancels the wait, so even after a full second no second
    // search goes out.
    controller.setQuery(QString(), std::nullopt);
    clock.advance(1s);
    EXPECT_EQ(searches.size(), 1u) << "the pending wait was cancelled";
}

TEST_F(GlobalSearchTest, AResultOpensItsFolder)
{
    controller.setQuery(QStringLiteral("a"), std::nullopt);
    clock.advance(300ms);
    // A file in p7, a folder in p7 and an entry with no parent.
    answer(0, {fileNamed("a.txt", QStringLiteral("p7")), fileNamed("albums", QStringLiteral("p7"), true),
               fileNamed("orphan", QString())});
    controller.open(0);
    controller.open(1);
    controller.open(2);
    // Index 3 is past the three results and opens nothing; a file opens its parent folder, a
    // folder opens itself by its own id, and an entry without a parent opens the folder screen
    // with no id.
    controller.open(3);
    EXPECT_EQ(locations, (QStringList{"/files/folder?id=p7", "/files/folder?id=id-albums", "/files/folder"}));
}

class GlobalSearchOnNasTest : public testing::NasFixture {
protected:
    GlobalSearchOnNasTest() { signIn(); }
    // Read from the container each time, so the test uses the same controller the providers build
    // against the fake NAS.
    GlobalSearchController &controller() { return container.read(globalSearchControllerProvider); }
};

TEST_F(GlobalSearchOnNasTest, TheFolderScopeReachesTheNas)
{
    controller().setQuery(QStringLiteral("report"), QStringLiteral("folder-9"));
    clock->advance(300ms);
    ASSERT_TRUE(testing::waitUntil([&] { return !controller().state().loading; }));
    // An empty folder id searches the whole NAS; the trailing space is trimmed, so q stays
    // "report".
    controller().setQuery(QStringLiteral("report "), QString());
    clock->advance(300ms);
    ASSERT_TRUE(testing::waitUntil([&] { return !controller().state().loading; }));

    const auto requests = nas.seen("/api/v1/files/search");
    ASSERT_EQ(requests.size(), 2u);
    // The multimap compares every parameter, the paging ones included.
    const std::multimap<std::string, std::string> scoped{{"folder_id", "folder-9"}, {"limit", "50"}, {"offset", "0"},
                                                         {"q", "report"}};
    EXPECT_EQ(requests[0].params, scoped);
    const std::multimap<std::string, std::string> whole{{"limit", "50"}, {"offset", "0"}, {"q", "report"}};
    EXPECT_EQ(requests[1].params, whole);
}

} // namespace
} // namespace kestrova
