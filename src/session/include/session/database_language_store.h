#pragma once

#include "lang/language_manager.h"
#include "store/database.h"

namespace nx::session {

// The stored language choice: the configuration row of the measurement database.
class DatabaseLanguageStore final : public lang::LanguageStore {
public:
    explicit DatabaseLanguageStore(store::Database& database) : database_(database) {}

    int readLanguage() override { return database_.readLanguage(); }
    void writeLanguage(int index) override { database_.writeLanguage(index); }

private:
    store::Database& database_;
};

}  // namespace nx::session
