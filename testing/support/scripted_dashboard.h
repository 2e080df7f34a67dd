/*
 * Stands in for the dashboard's NAS list. Tests set the public fields directly, or call show and
 * select to change them and emit the change signals that watchers react to. getNasList counts each
 * fetch, then either throws when fetchFails is set or returns a copy of account, which is kept
 * apart from the displayed list. invalidate only counts its calls.
 */
#pragma once

#include "features/dashboard/dashboard_nas_list.h"
#include "support/copy_of.h"

#include <stdexcept>

namespace kestrova::testing {

// The dashboard's NAS list and selection as a test sets them.
class ScriptedDashboard final : public DashboardNasList {
public:
    QList<NasSummary> nasList() const override { return list; }
    QCoro::Task<QList<NasSummary>> getNasList() override
    {
        ++fetches;
        if (fetchFails)
            throw std::runtime_error("the account's NAS list could not be read");
        co_return copyOf(account);
    }
    std::optional<QString> selectedNasId() const override { return selected; }
    std::optional<double> selectedStorageUse() const override { return storageUse; }
    void invalidate() override { ++invalidations; }

    void show(QList<NasSummary> next)
    {
        list = std::move(next);
        emit nasListChanged();
    }
    void select(std::optional<QString> id, std::optional<double> use)
    {
        selected = std::move(id);
        storageUse = use;
        emit selectionChanged();
    }

    QList<NasSummary> list;
    QList<NasSummary> account;
    bool fetchFails = false;
    int fetches = 0;
    int invalidations = 0;
    std::optional<QString> selected;
    std::optional<double> storageUse;
};

} // namespace kestrova::testing
