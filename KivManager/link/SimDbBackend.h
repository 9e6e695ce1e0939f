#pragma once

// The simulation file on disk: loads the simulator's tables from a settings
// database and writes its changes back in one transaction.

#include "Database.h"
#include "SimStore.h"

class SimDbBackend : public SimStoreBackend {
public:
    // Opens the file for exclusive use (database errors reach the caller).
    explicit SimDbBackend(const QString& path);
    ~SimDbBackend() override;

    QStringList tableNames() override;
    std::unique_ptr<SimTable> loadTable(const QString& name) override;
    void save(SimStore& store) override;
    void close() override;

    Database& database() { return mDb; }

private:
    Database mDb;
};
