/*
 * Provides the default opener, which passes an address to openDeleteAccountPage, and a QML
 * singleton that opens the delete-account page with the opener read from the engine's container.
 */
#include "features/account/delete_account_opener.h"

#include "core/utils/web_pages.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"

#include <QQmlEngine>

namespace kestrova {

const Provider<DeleteAccountOpener> deleteAccountOpenerProvider{"deleteAccountOpener", [](Container &) {
    return std::make_unique<DeleteAccountOpener>([](QUrl address) -> QCoro::Task<bool> {
        co_return openDeleteAccountPage(address);
    });
}};

DeleteAccountPage *DeleteAccountPage::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    // The page holds a reference to the container's opener, so that opener must outlive the page.
    return new DeleteAccountPage(containerOf(qmlEngine).read(deleteAccountOpenerProvider));
}

void DeleteAccountPage::open()
{
    // The opener is passed by value into the coroutine, and its bool result is not used.
    detach([](DeleteAccountOpener opener) -> QCoro::Task<> { co_await opener(deleteAccountPageUrl()); }(_opener), this,
           QStringLiteral("DeleteAccountLink"));
}

} // namespace kestrova
