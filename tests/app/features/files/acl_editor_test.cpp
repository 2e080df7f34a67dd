// The permissions of a folder: the editor's rows against the fake NAS's
// members and access lists, and the rules that keep a member's three rights
// consistent.
#include "files_screen_fixture.h"

#include "features/files/acl_member_row.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Each test starts from a folder named Shared under root and three members whose roles are Admin,
// member and Guest. The editor is only loaded after the test has stored the entries it needs.
class AclEditorTest : public testing::FilesScreenFixture {
protected:
    AclEditorTest()
    {
        folder = idOf(nas.files().addFolder("root", "Shared"));
        acl().addMember("u-admin", "Ada", "Admin");
        acl().addMember("u-bob", "Bob", "member");
        acl().addMember("u-gus", "Gus", "Guest");
    }

    testing::FakeFolderAcl &acl() { return nas.folderAcl(); }

    // Loads a QML scene whose AclEditor is bound to this folder's id through arg. A scene that
    // fails to load stops the helper and prints the screen's errors. The wait ends once the status
    // has left loading, so callers see either rows or hidden.
    void loadEditor()
    {
        ASSERT_TRUE(screen.loadText(QStringLiteral("import QtQuick\nimport Kestrova.Features\n"
                                                   "Item { width: 400; height: 800\n"
                                                   "  AclEditor { objectName: \"editor\"; width: 400; folderId: \"%1\" } }")
                                        .arg(folder)))
            << screen.errors().toStdString();
        waitFor([&] { return editorStatus() != QStringLiteral("loading"); });
    }
    QObject *controller() const
    {
        return screen.find<QObject>(QStringLiteral("acl-editor-state"));
    }
    QString editorStatus() const { return controller()->property("status").toString(); }
    // Looks a member up among the controller's rows by user id. It returns nullptr for anyone not
    // listed, such as the administrator.
    AclMemberRow *row(const QString &userId) const
    {
        for (const QVariant &row : controller()->property("rows").toList())
            if (auto *member = qobject_cast<AclMemberRow *>(row.value<QObject *>()); member && member->userId() == userId)
                return member;
        return nullptr;
    }
    // Keeps only the value key of each option map, so the tests compare the offered rights and not
    // their labels.
    static QStringList values(const QVariantList &options)
    {
        QStringList values;
        for (const QVariant &option : options)
            values << option.toMap().value(QStringLiteral("value")).toString();
        return values;
    }
    // The rights the NAS stored for a member, "read/write/manage".
    std::string stored(const std::string &userId)
    {
        const auto entry = nas.folderAcl().entry(folder.toStdString(), userId);
        // A member with no stored entry reads as none, which is distinct from
        // inherit/inherit/inherit.
        if (!entry)
            return "none";
        return (*entry)["read"].get<std::string>() + "/" + (*entry)["write"].get<std::string>() + "/"
            + (*entry)["manage"].get<std::string>();
    }
    std::string shown(const QString &userId) const
    {
        // The user must have a row, since the pointer is used without a check.
        const AclMemberRow *member = row(userId);
        return (member->read() + "/" + member->write() + "/" + member->manage()).toStdString();
    }
    void settleRequests()
    {
        // Runs twenty rounds of the fixture's settle and the screen's settle in turn, so a reply
        // that triggers a further request still reaches the rows.
        for (int round = 0; round < 20; ++round) {
            settle();
            screen.settle();
        }
    }

    QString folder;
};

TEST_F(AclEditorTest, ListsMembersButAdministratorsWithTheirStoredRights)
{
    acl().setEntry(folder.toStdString(), Json{{"user_id", "u-bob"}, {"read", "allow"}, {"write", "deny"},
                                              {"manage", "inherit"}});
    acl().setEntry(folder.toStdString(), Json{{"user_id", "u-left"}, {"read", "allow"}, {"write", "allow"},
                                              {"manage", "allow"}});
    loadEditor();
    ASSERT_EQ(editorStatus(), QStringLiteral("rows"));
    // Ada is left out as Admin, and u-left is left out as a user with an entry but no membership,
    // which leaves Bob and Gus.
    EXPECT_EQ(controller()->property("rows").toList().size(), 2) << "no administrator, no member who left";
    EXPECT_EQ(shown("u-bob"), "allow/deny/inherit");
    EXPECT_EQ(shown("u-gus"), "inherit/inherit/inherit") << "a member without an entry";
    EXPECT_NE(screen.find(QStringLiteral("acl-read-u-bob")), nullptr);
    EXPECT_NE(screen.find(QStringLiteral("acl-manage-u-gus")), nullptr);
}

TEST_F(AclEditorTest, AGuestMayViewButNeverEditOrManage)
{
    loadEditor();
    const AclMemberRow *guest = row(QStringLiteral("u-gus"));
    // A guest is offered every read choice, but allow is missing from write and manage.
    EXPECT_EQ(values(guest->readOptions()), (QStringList{"allow", "deny", "inherit"}));
    EXPECT_EQ(values(guest->writeOptions()), (QStringList{"deny", "inherit"}));
    EXPECT_EQ(values(guest->manageOptions()), (QStringList{"deny", "inherit"}));
}

TEST_F(AclEditorTest, BlockingARightClearsWhatIsAllowedBelowIt)
{
    struct Case {
        const char *start;  // read/write/manage stored
        const char *change; // "read" or "write", set to "deny"
        const char *sent;
    };
    // In the first case, read and write are allowed, and denying read also clears the allowed
    // write to inherit. The fourth case keeps manage at deny, because only allowed rights below
    // the blocked one are cleared.
    const std::vector<Case> cases = {
        {"allow/allow/inherit", "read", "deny/inherit/inherit"},
        {"allow/inherit/allow", "read", "deny/inherit/inherit"}, // no state allows managing without viewing
        {"allow/allow/allow", "write", "allow/deny/inherit"},
        {"allow/allow/deny", "read", "deny/inherit/deny"},
    };
    for (const Case &c : cases) {
        const QStringList start = QString::fromLatin1(c.start).split('/');
        acl().setEntry(folder.toStdString(), Json{{"user_id", "u-bob"}, {"read", start[0].toStdString()},
                                                  {"write", start[1].toStdString()}, {"manage", start[2].toStdString()}});
        // Reloading for each case makes it start from the entry just stored rather than from the
        // previous case's rows.
        loadEditor();
        AclMemberRow *bob = row(QStringLiteral("u-bob"));
        if (std::string(c.change) == "read")
            bob->setRead(QStringLiteral("deny"));
        else
            bob->setWrite(QStringLiteral("deny"));
        // The row changes before any reply arrives. After settling, the NAS holds the same triple,
        // written by a single request.
        EXPECT_EQ(shown(QStringLiteral("u-bob")), c.sent) << c.start << " " << c.change << ": shown at once";
        settleRequests();
        EXPECT_EQ(stored("u-bob"), c.sent) << c.start << " " << c.change << ": one request";
    }
    // A stored Edit that is no longer offered shows as the default.
    acl().setEntry(folder.toStdString(), Json{{"user_id", "u-bob"}, {"read", "deny"}, {"write", "allow"},
                                              {"manage", "inherit"}});
    loadEditor();
    // With read deny and write allow stored, write reads as inherit.
    EXPECT_EQ(row(QStringLiteral("u-bob"))->write(), QStringLiteral("inherit"));
}

TEST_F(AclEditorTest, ARefusedChangeComesBackWithTheNasMessageAndALaterSuccessStays)
{
    loadEditor();
    AclMemberRow *bob = row(QStringLiteral("u-bob"));
    bob->setRead(QStringLiteral("allow"));
    settleRequests();
    // A first accepted change gives the NAS a known state to fall back to.
    ASSERT_EQ(stored("u-bob"), "allow/inherit/inherit");

    QStringList refusals;
    QObject::connect(bob, &AclMemberRow::refused, [&](const QString &text) { refusals << text; });
    // From here the NAS refuses changes, yet both of the following changes show on the row at
    // once.
    acl().setDenyChanges(true);
    bob->setWrite(QStringLiteral("allow"));
    bob->setManage(QStringLiteral("allow")); // made on top of the refused one
    EXPECT_EQ(shown(QStringLiteral("u-bob")), "allow/allow/allow");
    settleRequests();
    EXPECT_EQ(shown(QStringLiteral("u-bob")), "allow/inherit/inherit") << "back to what the NAS stored";
    EXPECT_EQ(refusals, QStringList{QStringLiteral("You may not manage this folder.")});
    // The three requests are the load, the accepted read change and the refused write change. The
    // manage change was dropped once the write was refused.
    EXPECT_EQ(nas.seen("/api/v1/files/" + folder.toStdString() + "/acl").size(), 3u)
        << "the load and two changes; the second never went after the refusal";

    // With changes allowed again, a new change on the same row is both stored and kept on screen.
    acl().setDenyChanges(false);
    bob->setManage(QStringLiteral("deny"));
    settleRequests();
    EXPECT_EQ(stored("u-bob"), "allow/inherit/deny");
    EXPECT_EQ(shown(QStringLiteral("u-bob")), "allow/inherit/deny");
}

TEST_F(AclEditorTest, WithoutTheRightToSeeTheListTheSectionIsHidden)
{
    // When the NAS refuses to read the list, the status becomes hidden and the editor item itself
    // is not visible.
    acl().setDenyReads(true);
    loadEditor();
    EXPECT_EQ(editorStatus(), QStringLiteral("hidden"));
    EXPECT_FALSE(screen.find(QStringLiteral("editor"))->isVisible());
}

TEST_F(AclEditorTest, AnAclChangedEventForThisFolderReloadsTheRows)
{
    loadEditor();
    // Events are only sent once the screen has an event stream open to receive them.
    waitFor([&] { return nas.openEventStreams() > 0; });
    acl().setEntry(folder.toStdString(), Json{{"user_id", "u-bob"}, {"read", "deny"}, {"write", "inherit"},
                                              {"manage", "inherit"}});
    // The NAS now stores deny for Bob, but an event naming another folder leaves the rows as they
    // were loaded.
    nas.sendEvents("data: {\"type\":\"acl:changed\",\"data\":{\"folder_id\":\"other\"}}\n\n");
    settleRequests();
    EXPECT_EQ(shown(QStringLiteral("u-bob")), "inherit/inherit/inherit") << "another folder's change";
    nas.sendEvents("data: {\"type\":\"acl:changed\",\"data\":{\"folder_id\":\"" + folder.toStdString() + "\"}}\n\n");
    // The event naming this folder reloads the rows and brings in Bob's stored deny.
    waitFor([&] { return shown(QStringLiteral("u-bob")) == "deny/inherit/inherit"; });
}

} // namespace
} // namespace kestrova
